// SPDX-License-Identifier: MIT
// The platform layer's own code (namespace platform: the desktops, their services, the
// window bridge) is written in the terms of the Win32 face the plug-ins call (namespace
// win): its types, constants and functions are seen there unqualified. Namespace win
// itself holds nothing else.
#pragma once

#include "platform/win.h"

namespace platform {
using namespace win;
} // namespace platform
