// SPDX-License-Identifier: MIT
#include "wenlocore/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace Wenlo {

namespace {

SettingsProblemReporter& problemReporter()
{
    static SettingsProblemReporter reporter;
    return reporter;
}

void tell(std::string_view key, std::string_view value, SettingsProblem why)
{
    if (problemReporter())
        problemReporter()(key, value, why);
}

// Turns settings text into records and back, with a table describing both. load_data() first puts
// every row's default in its slot, then feeds the text line by line to applyLine(), which
// overwrites a slot only when the value parses. save_data() writes just the rows that differ from
// their defaults, quoting texts so that parseText() can read them back. Table loops stop at a row
// whose name is null, and row i of the table belongs to slot i of the record.
Data* slots(void* record)
{
    return static_cast<Data*>(record);
}

const Data* slots(const void* record)
{
    return static_cast<const Data*>(record);
}

// Null and empty text both become a null slot, so readers of a slot must treat null as the empty
// text. The copy comes from new[], which is why slots are released with delete[].
char* copyText(const char* text)
{
    if (!text || !*text)
        return nullptr;
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

void setDefault(const DataDef& def, Data& slot)
{
    // Clears the whole slot first, since the number cases below write only 32 bits of it.
    slot.raw = 0;
    if (def.type == DataText)
        slot.ptr = copyText(reinterpret_cast<const char*>(def.defaultValue));
    else if (def.type == DataBool)
        slot.value = def.defaultValue ? DataTrue : 0;
    else
        slot.value = std::uint32_t(def.defaultValue);
}

bool parseUnsigned(std::string_view s, std::uint32_t* out)
{
    // Ten digits are enough for the largest 32-bit number and cannot overflow the 64-bit sum:
    // 4294967295 passes, 4294967296 fails the range check below, and eleven characters are refused
    // even with leading zeros.
    if (s.empty() || s.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + std::uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return false;
    *out = std::uint32_t(v);
    return true;
}

bool parseBool(std::string_view s, std::uint32_t* out)
{
    if (s == "true" || s == "1") {
        *out = DataTrue;
        return true;
    }
    if (s == "false" || s == "0") {
        *out = 0;
        return true;
    }
    return false;
}

// A double-quoted text with \\, \" and \n escapes, and nothing after the closing quote.
bool parseText(std::string_view s, std::string* out)
{
    if (s.size() < 2 || s.front() != '"')
        return false;
    out->clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        // An unescaped quote must be the last character: "a" is accepted, "a"b is refused.
        if (c == '"')
            return i + 1 == s.size();
        if (c == '\\') {
            if (++i >= s.size())
                return false;
            switch (s[i]) {
            case '\\':
                *out += '\\';
                break;
            case '"':
                *out += '"';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            default:
                return false;
            }
        } else {
            *out += c;
        }
    }
    return false; // no closing quote
}

void quote(const char* text, std::string* out)
{
    *out += '"';
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '\\':
            *out += "\\\\";
            break;
        case '"':
            *out += "\\\"";
            break;
        // A raw newline would split the entry in two, because load_data() cuts the text at
        // newlines before anything is unquoted.
        case '\n':
            *out += "\\n";
            break;
        case '\r':
            *out += "\\r";
            break;
        default:
            *out += *p;
        }
    }
    *out += '"';
}

void applyLine(const DataDef* table, Data* record, std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty())
        return;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        tell(line, {}, SettingsProblem::NotKeyValue);
        return;
    }
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    for (std::size_t i = 0; table[i].name; ++i) {
        if (key != table[i].name)
            continue;
        Data& slot = record[i];
        if (table[i].type == DataText) {
            std::string text;
            if (parseText(value, &text)) {
                delete[] slot.ptr;
                slot.raw = 0;
                slot.ptr = copyText(text.c_str());
            } else {
                tell(key, value,
                     value.empty() || value.front() != '"' ? SettingsProblem::TextNotQuoted
                                                           : SettingsProblem::TextMalformed);
            }
        } else if (table[i].type == DataBool) {
            std::uint32_t v;
            if (parseBool(value, &v))
                slot.value = v;
            else
                tell(key, value, SettingsProblem::NotBoolean);
        } else if (table[i].type == DataUnsigned) {
            std::uint32_t v;
            if (parseUnsigned(value, &v))
                slot.value = v;
            else
                tell(key, value, SettingsProblem::NotNumber);
        }
        return;
    }
    tell(key, value, SettingsProblem::UnknownKey);
}

} // namespace

void setSettingsProblemReporter(SettingsProblemReporter reporter)
{
    problemReporter() = std::move(reporter);
}

void load_data(const DataDef* table, void* record, const char* text)
{
    Data* rec = slots(record);
    for (std::size_t i = 0; table[i].name; ++i)
        setDefault(table[i], rec[i]);
    if (!text)
        return;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        // Without a newline nl is npos and substr() takes the rest, so the last line needs no line
        // end.
        applyLine(table, rec, rest.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
}

std::string save_data(const DataDef* table, const void* record)
{
    const Data* rec = slots(record);
    std::string out;
    for (std::size_t i = 0; table[i].name; ++i) {
        const DataDef& def = table[i];
        const Data& slot = rec[i];
        if (def.type == DataText) {
            const char* value = slot.ptr ? slot.ptr : "";
            const char* dflt = reinterpret_cast<const char*>(def.defaultValue);
            // Null and empty compare equal. A row with default "x" whose slot is now null is saved
            // as Key="", which loads as null again instead of falling back to "x".
            if (std::strcmp(value, dflt ? dflt : "") == 0)
                continue;
            out += def.name;
            out += '=';
            quote(value, &out);
        } else if (def.type == DataBool) {
            const bool value = slot.value != 0;
            if (value == (def.defaultValue != 0))
                continue;
            out += def.name;
            out += value ? "=true" : "=false";
        } else {
            if (slot.value == std::uint32_t(def.defaultValue))
                continue;
            out += def.name;
            out += '=';
            out += std::to_string(slot.value);
        }
        out += '\n';
    }
    return out;
}

void free_data(const DataDef* table, void* record)
{
    Data* rec = slots(record);
    for (std::size_t i = 0; table[i].name; ++i) {
        if (table[i].type == DataText) {
            delete[] rec[i].ptr;
            rec[i].raw = 0;
        }
    }
}

void set_str(char** slot, const char* text)
{
    if (!slot)
        return;
    // Copies before deleting, so `text` may point into the slot's old value.
    char* copy = copyText(text);
    delete[] * slot;
    *slot = copy;
}

} // namespace Wenlo
