// SPDX-License-Identifier: MIT
// Reading the user's picture file.
#pragma once

#include <QImage>
#include <QString>

namespace Background {

// The picture in `file`, its format told by the contents; null when `file` is not a
// regular file, is too large for a picture (isLoadablePictureFile()) or holds no picture the
// toolkit can read.
QImage readPicture(const QString& file);

} // namespace Background
