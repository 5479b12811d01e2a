#include "picturefile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace Background {

namespace {

// The readers of text formats (XPM, XBM, the plain PBM, PGM and PPM, SVG) take in or scan the
// whole file before they know the picture, and a file that starts like a JPEG and then holds
// nothing is walked to its end. The allocation limit bounds only the picture they build, so
// the file's size is bounded before any reader looks at it.
constexpr qint64 TextPictureLimit = 32 * 1024 * 1024;

// No file needs to be larger than the largest picture the readers may build.
qint64 pictureFileLimit()
{
    const int mib = QImageReader::allocationLimit();
    return qint64(mib > 0 ? mib : 256) * 1024 * 1024;
}

// Binary formats have a byte outside printable ASCII among their first sixteen; text formats
// start with text. The raw PBM, PGM and PPM start with a text header but are read by the
// size it declares.
bool startsLikeText(const QByteArray& head)
{
    if (head.size() >= 2 && head[0] == 'P' && head[1] >= '4' && head[1] <= '6')
        return false;
    for (char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x7f || (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f'))
            return false;
    }
    return true;
}

} // namespace

QImage readPicture(const QString& file)
{
    // Only regular files: opening a pipe or a device for reading could wait forever.
    const QFileInfo info(file);
    if (!info.isFile())
        return QImage();
    const qint64 size = info.size();
    if (size > pictureFileLimit())
        return QImage();
    if (size > TextPictureLimit) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || startsLikeText(f.read(16)))
            return QImage();
    }
    return QImage(file);
}

} // namespace Background
