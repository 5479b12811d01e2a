// SPDX-License-Identifier: MIT
// The platform layer's log, "wenlo.platform": which desktop and which idle source were
// chosen, and why the candidates before them were not. Its debug messages are off unless
// asked for (QT_LOGGING_RULES=wenlo.platform.debug=true); what the user must know is told
// through notice() and --about-desktop instead.
#pragma once

#include "platform/winapi.h"

#include <QLoggingCategory>

namespace platform {

WENLO_PLATFORM_EXPORT const QLoggingCategory& lcPlatform();

} // namespace platform
