// SPDX-License-Identifier: MIT
// The background plug-in's picture loading over arbitrary bytes in a file: the picture is
// null or has a positive size within the toolkit's allocation limit, every byte of it can
// be read, and it scales to the size the list asks for.
#include "fuzzcheck.h"
#include "picturefile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdint>

#include <sys/stat.h>

namespace {

QTemporaryDir* g_dir = nullptr;
QString g_file;
// Keeps the compiler from dropping the reads.
volatile unsigned g_sink = 0;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What cannot come from the bytes of one file: a missing file, a directory and a pipe
// give no picture, and the JPEG reader is there (or half the formats would go untested).
void checkOnce()
{
    const QString missing = g_dir->filePath(QStringLiteral("missing.png"));
    FUZZ_CHECK(Background::readPicture(missing).isNull());
    const QString dir = g_dir->filePath(QStringLiteral("folder.png"));
    FUZZ_CHECK(QDir().mkdir(dir));
    FUZZ_CHECK(Background::readPicture(dir).isNull());
    const QString fifo = g_dir->filePath(QStringLiteral("fifo.png"));
    FUZZ_CHECK(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QElapsedTimer timer;
    timer.start();
    FUZZ_CHECK(Background::readPicture(fifo).isNull());
    FUZZ_CHECK(timer.elapsed() < 5000);

    FUZZ_CHECK(QImageReader::supportedImageFormats().contains("jpeg"));
    QImage sample(16, 8, QImage::Format_RGB32);
    sample.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    FUZZ_CHECK(buffer.open(QIODevice::WriteOnly) && sample.save(&buffer, "JPEG"));
    FUZZ_CHECK(writeFile(g_file, jpeg));
    FUZZ_CHECK(Background::readPicture(g_file).size() == sample.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The readers complain about every damaged file; millions of lines would only slow the
    // run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    g_dir = new QTemporaryDir;
    FUZZ_CHECK(g_dir->isValid());
    g_file = g_dir->filePath(QStringLiteral("picture"));
    // As the plug-in does at construction: the image-format plug-ins are loaded up front.
    QImageReader::supportedImageFormats();
    checkOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FUZZ_CHECK(writeFile(g_file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    const QImage picture = Background::readPicture(g_file);
    if (picture.isNull())
        return 0;

    FUZZ_CHECK(picture.width() > 0 && picture.height() > 0);
    const qsizetype limit = qsizetype(QImageReader::allocationLimit()) * 1024 * 1024;
    FUZZ_CHECK(limit <= 0 || picture.sizeInBytes() <= limit);
    FUZZ_CHECK(qsizetype(picture.bytesPerLine()) * picture.height() <= picture.sizeInBytes());
    FUZZ_CHECK(picture.bytesPerLine() * 8 >= qsizetype(picture.width()) * picture.depth());
    // Every row is readable to its end: a short buffer shows up here under the sanitizer.
    unsigned sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* line = picture.constScanLine(y);
        for (qsizetype x = 0; x < picture.bytesPerLine(); ++x)
            sum += line[x];
    }
    g_sink = sum;

    // The plug-in draws the picture squeezed to a row or stretched over the list.
    const QImage row
        = picture.scaled(picture.width(), 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FUZZ_CHECK(row.size() == QSize(picture.width(), 18));
    const QImage list = picture.scaled(150, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FUZZ_CHECK(list.size() == QSize(150, 300));
    return 0;
}
