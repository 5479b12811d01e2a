// SPDX-License-Identifier: MIT
// What the real desktops of this program share, whatever reaches their windows (the X11
// desktop, or the toolkit alone): the metrics of the toolkit's settings, the user's
// configuration folder as the application-data folder, and the registry as an INI file
// there (settingsregistry.h), so a setting made on one desktop holds on the other.
#pragma once

#include "platform/services.h"

#include <memory>

namespace platform {

// The per-user registry: one object for every desktop that uses it at the same time.
WENLO_PLATFORM_EXPORT std::shared_ptr<Registry> userRegistry();

// The user's configuration folder, made when `create` asks; false where the user's home
// is unusable.
WENLO_PLATFORM_EXPORT bool userAppDataFolder(std::u16string* folder, bool create);

// The metrics that do not depend on the screen (border, double-click distance); 0 for
// the others.
WENLO_PLATFORM_EXPORT int toolkitMetric(int index);

} // namespace platform
