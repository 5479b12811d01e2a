// SPDX-License-Identifier: MIT
#pragma once

// The library is built with hidden visibility: only what this marks is its interface. An
// ELF program that uses the library needs the same mark on the declarations it sees.
#define WENLOCORE_EXPORT __attribute__((visibility("default")))
