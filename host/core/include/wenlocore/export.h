// SPDX-License-Identifier: MIT
#pragma once

#if defined(WENLOCORE_LIBRARY)
// Keeps marked symbols exported even under -fvisibility=hidden.
#define WENLOCORE_EXPORT __attribute__((visibility("default")))
#else
#define WENLOCORE_EXPORT __attribute__((visibility("default")))
#endif
