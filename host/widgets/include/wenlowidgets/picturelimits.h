// SPDX-License-Identifier: MIT
// Which files may be given to the toolkit's picture readers.
#pragma once

#include "wenlowidgets/export.h"

#include <QString>

// Whether the toolkit's picture readers may be given `file` without taking more than a moment
// or more than their allocation limit: a regular file (a pipe or a device could keep a reader
// waiting for ever) no larger than the largest picture they would build, and no larger than
// 32 MiB when it starts like text (XPM, XBM, plain PBM/PGM/PPM, SVG), since the readers of
// text formats scan the whole file before they know the picture.
WENLOWIDGETS_EXPORT bool isLoadablePictureFile(const QString& file);
