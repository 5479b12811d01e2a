// SPDX-License-Identifier: MIT
// Settings tables and records, and the settings text that carries them.
//
// A record is an array of slots, one per table row in table order. On this 64-bit
// platform a slot is pointer-sized so that a text row can hold its pointer; numbers and
// booleans use the low 32 bits.
#pragma once

#include "wenlocore/export.h"

#include <cstdint>
#include <string>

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
// One "Key=value" line per row that differs from its default, in table order.
WENLOCORE_EXPORT std::string save_data(const DataDef* table, const void* record);
// Releases the texts the record owns and leaves those slots null.
WENLOCORE_EXPORT void free_data(const DataDef* table, void* record);
// The slot gets its own copy of `text` (null for null or empty); the old one is released.
WENLOCORE_EXPORT void set_str(char** slot, const char* text);

} // namespace Wenlo
