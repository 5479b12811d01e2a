// SPDX-License-Identifier: MIT
// Where a user's files may go: the per-user configuration folder, and the rules that keep
// a process running as root from writing into a user's folder or through a user's link.
#pragma once

#include "wenlocore/export.h"

#include <QString>

namespace Wenlo {

// The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config. Empty, with the reason in *problem, where there is none to use: HOME
// unset, empty, relative or not a folder, or the folder named is something else than a
// folder. A folder that does not exist yet is fine; it is made when something is saved.
WENLOCORE_EXPORT QString userConfigFolder(QString* problem = nullptr);

// Whether files may be made or replaced in `folder` (or in the folders that would have to be
// made for it). Always true for an ordinary user, whom the system itself holds to their
// own files. As root only where root owns the nearest folder that exists, so that root
// leaves no files of its own in a user's folder and a user cannot steer root's writes.
WENLOCORE_EXPORT bool mayWriteIn(const QString& folder, QString* why = nullptr);
// The same for replacing `file`: its folder, and as root no link of another user's in its
// place (the folder the link leads to must pass too).
WENLOCORE_EXPORT bool mayWriteAt(const QString& file, QString* why = nullptr);

// Creates `file` empty, or empties the regular file there, without following a link: a
// link, anything but a regular file, or a place mayWriteIn() refuses gives false with the
// reason in *why and leaves what is there as it was.
WENLOCORE_EXPORT bool makeEmptyFile(const QString& file, QString* why = nullptr);

} // namespace Wenlo
