// SPDX-License-Identifier: MIT
// Settings tables and records, and the settings text that carries them.
//
// A record is an array of slots, one per table row in table order. On this 64-bit
// platform a slot is pointer-sized so that a text row can hold its pointer; numbers and
// booleans use the low 32 bits.
#pragma once

#include "wenlocore/export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Wenlo {

enum : unsigned {
    DataText = 0,
    DataUnsigned = 2,
    DataBool = 3,
};

struct DataDef {
    const char* name;
    unsigned type;
    unsigned count;
    std::uintptr_t defaultValue; // the number, 0/1, or a `const char*` default text
};

union Data {
    std::uint32_t value;
    char* ptr;
    std::uintptr_t raw;
};
static_assert(sizeof(Data) == sizeof(void*));

constexpr std::uint32_t DataTrue = 0xFFFFFFFFu;

// Fills every row: from the text where it sets the row with a readable value, otherwise
// with the row's default. Unknown keys and malformed lines are skipped. A record that
// already holds texts must be freed first. `text` may be null.
WENLOCORE_EXPORT void load_data(const DataDef* table, void* record, const char* text);
// Why load_data() passes over a line of a settings text.
enum class SettingsProblem {
    NotKeyValue, // no "=", or nothing before it
    UnknownKey,
    TextNotQuoted, // a text row's value without its double quotes
    TextMalformed, // quoted, but not closed, followed by more, or with an unknown escape
    NotBoolean,
    NotNumber, // not decimal digits, or more than 32 bits
};
// Told of every line load_data() passes over while it is set: the line's key (the whole line
// when it has none), its value and why. The host sets one while it creates a plug-in, so
// that the user learns which settings were not read; null stops it.
using SettingsProblemReporter
    = std::function<void(std::string_view key, std::string_view value, SettingsProblem why)>;
WENLOCORE_EXPORT void setSettingsProblemReporter(SettingsProblemReporter reporter);

// One "Key=value" line per row that differs from its default, in table order.
WENLOCORE_EXPORT std::string save_data(const DataDef* table, const void* record);
// Releases the texts the record owns and leaves those slots null.
WENLOCORE_EXPORT void free_data(const DataDef* table, void* record);
// The slot gets its own copy of `text` (null for null or empty); the old one is released.
WENLOCORE_EXPORT void set_str(char** slot, const char* text);

} // namespace Wenlo
