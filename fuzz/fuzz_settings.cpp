// SPDX-License-Identifier: MIT
// Settings text: whatever load_data makes of a text, save_data writes a text that reads
// back into the same record, without a line that load_data passes over. What it passes
// over in the first text is a piece of that text.
#include "fuzzcheck.h"

#include "wenlocore/settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const Wenlo::DataDef sampleTable[] = {
    {"Text", Wenlo::DataText, 1, 0},
    {"Named", Wenlo::DataText, 1, reinterpret_cast<std::uintptr_t>("default")},
    {"Number", Wenlo::DataUnsigned, 1, 60},
    {"Flag", Wenlo::DataBool, 1, 1},
    {"Other", Wenlo::DataBool, 1, 0},
    {nullptr, 0, 0, 0},
};

// Counts the rows before the closing null one. The records below have this many elements and
// load_data is given no length, so a row added to the table needs this raised with it.
constexpr int kRows = 5;

bool sameRecord(const Wenlo::Data* a, const Wenlo::Data* b)
{
    for (int i = 0; i < kRows; ++i) {
        if (sampleTable[i].type == Wenlo::DataText) {
            const char* x = a[i].ptr ? a[i].ptr : "";
            const char* y = b[i].ptr ? b[i].ptr : "";
            if (std::strcmp(x, y) != 0)
                return false;
        } else if ((sampleTable[i].type == Wenlo::DataBool
                    && (a[i].value != 0) != (b[i].value != 0))
                   || (sampleTable[i].type != Wenlo::DataBool && a[i].value != b[i].value)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string* read = &text;
    std::size_t passedOver = 0;
    Wenlo::setSettingsProblemReporter(
        [&](std::string_view key, std::string_view value, Wenlo::SettingsProblem) {
            FUZZ_CHECK(read->find(key) != std::string::npos);
            FUZZ_CHECK(read->find(value) != std::string::npos);
            ++passedOver;
        });
    Wenlo::Data first[kRows];
    Wenlo::load_data(sampleTable, first, text.c_str());
    const std::string saved = Wenlo::save_data(sampleTable, first);
    read = &saved;
    passedOver = 0;
    Wenlo::Data second[kRows];
    Wenlo::load_data(sampleTable, second, saved.c_str());
    Wenlo::setSettingsProblemReporter(nullptr);
    FUZZ_CHECK(passedOver == 0);
    if (!sameRecord(first, second) || Wenlo::save_data(sampleTable, second) != saved)
        std::abort();
    Wenlo::free_data(sampleTable, first);
    Wenlo::free_data(sampleTable, second);
    return 0;
}
