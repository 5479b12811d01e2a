// SPDX-License-Identifier: MIT
#include "wenlowidgets/picturelimits.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// The allocation limit bounds only the picture a reader builds, not what it reads to get
// there: a file that starts like a JPEG and then holds nothing is walked to its end.
constexpr qint64 TextPictureLimit = 32 * 1024 * 1024;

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

bool isLoadablePictureFile(const QString& file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile())
        return false;
    const qint64 size = info.size();
    if (size > pictureFileLimit())
        return false;
    if (size > TextPictureLimit) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || startsLikeText(f.read(16)))
            return false;
    }
    return true;
}
