// SPDX-License-Identifier: MIT
#include "platform/qt/platformlog.h"

namespace win {

Q_LOGGING_CATEGORY(lcPlatform, "wenlo.platform", QtInfoMsg)

} // namespace win
