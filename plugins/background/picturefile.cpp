// SPDX-License-Identifier: MIT
#include "picturefile.h"

#include "wenlowidgets/picturelimits.h"

namespace Background {

QImage readPicture(const QString& file)
{
    // Pipes, devices and files too large for a picture are not given to the readers: they
    // could keep start-up waiting or take all the memory.
    if (!isLoadablePictureFile(file))
        return QImage();
    return QImage(file);
}

} // namespace Background
