// SPDX-License-Identifier: MIT
// Problems of the desktop layer that the user should hear of (a settings file that cannot
// be used, for example). The layer shows nothing itself: the application decides where
// such texts go. Until it says, they go to stderr.
#pragma once

#include "platform/backend.h"

#include <QString>

namespace platform {

using NoticeHandler = void (*)(const QString& text);

// Null restores stderr.
WENLO_PLATFORM_EXPORT void setNoticeHandler(NoticeHandler handler);
WENLO_PLATFORM_EXPORT void notice(const QString& text);

} // namespace platform
