// SPDX-License-Identifier: MIT
#pragma once

#if defined(WENLOWIDGETS_LIBRARY)
// Keeps marked classes and functions visible outside the shared library.
#define WENLOWIDGETS_EXPORT __attribute__((visibility("default")))
#else
#define WENLOWIDGETS_EXPORT __attribute__((visibility("default")))
#endif
