// SPDX-License-Identifier: MIT
// What the user is told at start when the configuration has no folder to live in, or one
// that cannot take the run's changes.
#pragma once

#include <QString>

namespace Wenlo {

// Why there is no home directory (no usable home, or a default folder that cannot be
// used), that its settings were not read, and that the run keeps its changes in memory.
QString noHomeFolderNotice();
// For a configuration file whose folder exists but cannot be written (read-only, or a
// user's while running as root): that the settings were read and the run's changes cannot
// be saved there. Empty when the folder is fine.
QString readOnlyFolderNotice(const QString& configFile);

} // namespace Wenlo
