#include "picturefile.h"

#include <QFileInfo>

namespace Background {

QImage readPicture(const QString& file)
{
    // Only regular files: opening a pipe or a device for reading could wait forever. The
    // toolkit's reader keeps its allocation limit, so a header that claims a huge size is
    // refused before any memory is taken for it.
    if (!QFileInfo(file).isFile())
        return QImage();
    return QImage(file);
}

} // namespace Background
