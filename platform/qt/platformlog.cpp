// SPDX-License-Identifier: MIT
#include "platform/qt/platformlog.h"

namespace platform {

Q_LOGGING_CATEGORY(lcPlatform, "wenlo.platform", QtInfoMsg)

} // namespace platform
