// SPDX-License-Identifier: MIT
#include "testfiles.h"

#include "backgroundplugin.h"
#include "eventrecorder.h"
#include "pluginundertest.h"

#include "framework/framework.h"
#include "wenlocore/paint.h"
#include "wenlocore/plugin.h"
#include "wenlocore/settings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QtEndian>

#include <cstring>
#include <memory>

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Wenlo;

namespace {

// Magenta with blue at 255, while codedPicture() fixes blue at 200, so no pixel of an unscaled
// coded picture can pass for bare canvas. It is opaque, so the premultiplied canvas stores it
// unchanged.
const QRgb kUntouched = qRgb(255, 0, 255);

// Every pixel tells where it came from: red is the column, green the row, blue fixed.
QImage codedPicture(int width, int height)
{
    // RGB32 pixels read back with alpha 255, which lets them compare equal to pixels of the opaque
    // canvas. The codes wrap at 256: in a picture 500 rows high, rows 0 and 256 look alike, so a
    // shift by exactly 256 rows would go unnoticed.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 200));
    }
    return image;
}

// The reference for scaled modes. Results are compared pixel for pixel, so the plug-in has to
// scale the same source to the same size with the same smooth filter; another filter or an extra
// scaling step would fail the tests.
QImage stretched(const QImage& picture, int width, int height)
{
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What one paint event left behind: the canvas, the record with any fields the plug-in changed,
// and the result of the dispatch.
struct Paint {
    QImage image;
    PaintListBackground record;
    void* answer;
};

// Paints `area` onto a canvas of the area's size; `recordHeight` >= 0 tells the plug-in
// another height than the canvas has.
Paint paint(const QRect& area, int itemHeight, QWidget* widget, int margin = -1,
            int recordHeight = -1)
{
    // Canvas pixel (0, 0) stands for list position (area.x(), area.y()). With an area starting at
    // column 10, canvas column 0 is the list's column 10, so expected positions have to be shifted
    // by the area's corner.
    Paint result{QImage(area.size(), QImage::Format_ARGB32_Premultiplied), {}, nullptr};
    result.image.fill(kUntouched);
    QPainter painter(&result.image);
    result.record = {&painter,
                     area.x(),
                     area.y(),
                     area.width(),
                     recordHeight >= 0 ? recordHeight : area.height(),
                     itemHeight,
                     margin,
                     widget,
                     false};
    // The event carries a pointer to the record inside the result, so a margin or windowPicture
    // written by the plug-in is still there for the caller to check.
    Event e(EventPaintListBackground, &result.record);
    result.answer = e.process();
    // The painter is a local that dies on return; clearing the pointer keeps the returned record
    // from holding a dangling one.
    result.record.painter = nullptr;
    return result;
}

// Whether `target` of `out` shows `source` from `from` on, pixel for pixel.
bool shows(const QImage& out, const QRect& target, const QImage& source, QPoint from)
{
    // QRect::bottom() and right() are inclusive, hence the <=. A rectangle of height 0 has its
    // bottom above its top, so nothing is compared and the answer is true; windowLeftCenter()
    // relies on that for pictures taller than the list.
    for (int y = target.top(); y <= target.bottom(); ++y) {
        for (int x = target.left(); x <= target.right(); ++x) {
            // For a target of (0, 18, 40, 18) and `from` (0, 0), canvas pixel (5, 20) is compared
            // with source pixel (5, 2). A `from` of (10, 0) would make it (15, 2).
            const QPoint s = QPoint(x, y) - target.topLeft() + from;
            if (out.pixel(x, y) != source.pixel(s)) {
                qWarning("pixel (%d, %d) is %08x, source (%d, %d) is %08x", x, y, out.pixel(x, y),
                         s.x(), s.y(), source.pixel(s));
                return false;
            }
        }
    }
    return true;
}

// Like shows(), this holds for an empty rectangle, so callers may pass a margin strip that has
// shrunk to nothing.
bool untouched(const QImage& out, const QRect& target)
{
    for (int y = target.top(); y <= target.bottom(); ++y) {
        for (int x = target.left(); x <= target.right(); ++x) {
            if (out.pixel(x, y) != kUntouched) {
                qWarning("pixel (%d, %d) was painted", x, y);
                return false;
            }
        }
    }
    return true;
}

// Whether the toolkit has loaded any of its image-format plug-ins (the JPEG reader among
// them) into this process.
bool imageReaderLoaded()
{
    // Walks the shared objects mapped into the process. A callback that returns 1 ends the walk
    // and its value becomes the result of the call, so non-zero means that a path containing the
    // directory was found.
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return std::strstr(info->dlpi_name, "/imageformats/") ? 1 : 0;
               },
               nullptr)
        != 0;
}

// Encodes in memory. The format has to be named because there is no file name to derive it from,
// which also lets the tests put one format's bytes under another's extension.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A real PNG whose header is changed to claim width x height (with a valid checksum).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = encoded(codedPicture(8, 8), "PNG");
    // Signature (8), chunk length (4), then "IHDR" and its 13 bytes, then the CRC.
    qToBigEndian(width, png.data() + 16);
    // The width sits at 8 + 4 + 4 = 16 and the height four bytes later, both big-endian as PNG
    // requires.
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and is
    // stored at 12 + 17 = 29. It must be computed after both sizes are written, or the reader
    // would reject the header for its checksum and never get to the claimed size.
    qToBigEndian(TestFiles::crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// A real JPEG whose frame header claims width x height.
QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QByteArray jpeg = encoded(codedPicture(16, 16), "JPEG");
    // FF C0 opens a baseline frame header. After the marker come two length bytes and one
    // precision byte, so the height is at +5 and the width at +7, height first. An encoder that
    // writes another frame type yields an empty array, which the callers check for.
    const int sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        return {};
    qToBigEndian(height, jpeg.data() + sof + 5);
    qToBigEndian(width, jpeg.data() + sof + 7);
    return jpeg;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls init() before and cleanup() after
// each test function, once per data row where there are rows. No test therefore sees the plug-in,
// files or recorded events of another, but libraries loaded into the process remain shared.
class TestBackground : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // First: it needs a process in which no image reader has been loaded yet.
    void readersLoadedForAPictureOnly();

    // The contact modes squeeze the picture to one row's height and stamp it on each row. The
    // window modes treat it as a single backdrop fixed to the list widget and set windowPicture in
    // the record.
    void contactLeftStampsEveryRow();
    void contactLeftFromColumn();
    void contactScaleStretchesToWidget();
    void contactModesNeedRows_data();
    void contactModesNeedRows();
    void windowLeftTop_data();
    void windowLeftTop();
    void windowLeftBottom();
    void windowLeftCenter_data();
    void windowLeftCenter();
    void windowScale();
    void windowModesRowByRow_data();
    void windowModesRowByRow();
    void marginAndAnswer();
    void withoutPicture();

    // These tests use cacheKey() to tell a reused image from a newly made one: the same key means
    // that nothing was converted again.
    void cacheFollowsRowHeight();
    void cacheWindowModesConvertOnce();

    void loadsByContents_data();
    void loadsByContents();
    void badPictures_data();
    void badPictures();
    void hugeFilesAreNotRead_data();
    void hugeFilesAreNotRead();
    void emptyNameAsksNoRepaint();
    void lifeCycle();
    void loadedFromFile();

private:
    std::unique_ptr<TestHarness::EventRecorder> m_recorder;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackgroundPlugin> m_plugin;
    std::unique_ptr<QWidget> m_list;

    // The plug-in with `picture` loaded in `position`; the list widget is `listSize`.
    void setUp(const QImage& picture, unsigned position, QSize listSize = QSize(150, 300));
    QString file(const QString& name) const { return m_dir->filePath(name); }
};

void TestBackground::init()
{
    // The recorder must exist before any plug-in, because a plug-in given a picture asks for a
    // repaint from its constructor and the tests count that event.
    m_recorder = std::make_unique<TestHarness::EventRecorder>(0x8000);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The list is never shown; the tests only need it as the widget named in the record, whose
    // size the plug-in goes by.
    m_list = std::make_unique<QWidget>();
}

void TestBackground::cleanup()
{
    // Undone in the reverse order of making, so the plug-in goes while the list, the picture
    // directory and the recorder still exist.
    m_plugin.reset();
    m_list.reset();
    m_dir.reset();
    m_recorder.reset();
}

void TestBackground::setUp(const QImage& picture, unsigned position, QSize listSize)
{
    const QString path = file(QStringLiteral("picture.png"));
    QVERIFY(picture.save(path, "PNG"));
    // The margin of 7 differs from what the tests put into the record beforehand (-1, -3 or 12),
    // so a 7 in the record afterwards can only have come from the settings.
    const QByteArray settings = "Background=\"" + QFile::encodeName(path)
        + "\"\nPosition=" + QByteArray::number(position) + "\nMargin=7\n";
    m_plugin = std::make_unique<BackgroundPlugin>(1, settings.constData());
    // The picture is expected to be loaded by the constructor already, and the position to be kept
    // as written, even for values such as 6 and 9 that windowLeftTop() passes.
    QCOMPARE(m_plugin->picture.size(), picture.size());
    QCOMPARE(m_plugin->data.Position.value, position);
    // Resizing after the load is fine because the widget's size matters at paint time, not when
    // the picture is read.
    m_list->resize(listSize);
}

void TestBackground::readersLoadedForAPictureOnly()
{
    // Once a reader is in the process, the check that follows could not tell who loaded it, so the
    // test is skipped instead of failing.
    if (imageReaderLoaded())
        QSKIP("an image reader was loaded before this test");
    m_plugin = std::make_unique<BackgroundPlugin>(1, "Position=2\n");
    QVERIFY(!imageReaderLoaded());
    QVERIFY(m_plugin->picture.isNull());

    // A JPEG under another name: the reader is found by the file's contents, with nothing
    // loaded beforehand.
    const QString jpeg = file(QStringLiteral("meadow.png"));
    QVERIFY(QFile::copy(QStringLiteral(WENLO_SOURCE_DIR "/app/pict/meadow.jpg"), jpeg));
    const QByteArray settings = "Background=\"" + QFile::encodeName(jpeg) + "\"\n";
    // The right-hand side is evaluated first, so the new plug-in is built before the old one is
    // destroyed and both exist for a moment.
    m_plugin = std::make_unique<BackgroundPlugin>(2, settings.constData());
    QVERIFY(!m_plugin->picture.isNull());
    QVERIFY(imageReaderLoaded());
}

void TestBackground::contactLeftStampsEveryRow()
{
    const QImage picture = codedPicture(40, 100);
    setUp(picture, BackgroundPlugin::ContactLeft);
    // 54 / 18 gives three whole rows. The 40 x 100 picture is squeezed to 40 x 18 for each, which
    // leaves columns 40 to 59 bare.
    const Paint p = paint(QRect(0, 0, 60, 54), 18, m_list.get());
    const QImage squeezed = stretched(picture, 40, 18);
    for (int row = 0; row < 3; ++row)
        QVERIFY(shows(p.image, QRect(0, row * 18, 40, 18), squeezed, QPoint(0, 0)));
    // The stamps are the picture's own width; the rest of the row is the list's.
    QVERIFY(untouched(p.image, QRect(40, 0, 20, 54)));
    QVERIFY(!p.record.windowPicture);
    QCOMPARE(m_plugin->scaledPicture.size(), QSize(40, 18));
}

void TestBackground::contactLeftFromColumn()
{
    const QImage picture = codedPicture(40, 100);
    setUp(picture, BackgroundPlugin::ContactLeft);
    // The stamp is fixed to the list's left edge, not to the painted area's. From list column 10
    // on, canvas columns 0 to 29 show stamp columns 10 to 39, and the other 30 columns lie beyond
    // the stamp.
    const Paint p = paint(QRect(10, 0, 60, 54), 18, m_list.get());
    const QImage squeezed = stretched(picture, 40, 18);
    for (int row = 0; row < 3; ++row)
        QVERIFY(shows(p.image, QRect(0, row * 18, 30, 18), squeezed, QPoint(10, 0)));
    QVERIFY(untouched(p.image, QRect(30, 0, 30, 54)));
}

void TestBackground::contactScaleStretchesToWidget()
{
    const QImage picture = codedPicture(40, 100);
    setUp(picture, BackgroundPlugin::ContactScale, QSize(150, 300));
    // An area that does not end on a row boundary gets a cut last stamp.
    const Paint p = paint(QRect(0, 90, 150, 50), 18, m_list.get());
    // The stamp takes the widget's width of 150. The area begins at 90 = 5 x 18, a row boundary,
    // and its height of 50 splits into 18 + 18 + 14.
    const QImage wide = stretched(picture, 150, 18);
    QVERIFY(shows(p.image, QRect(0, 0, 150, 18), wide, QPoint(0, 0)));
    QVERIFY(shows(p.image, QRect(0, 18, 150, 18), wide, QPoint(0, 0)));
    // The last stamp is cut to its first 14 lines, not squeezed into them, so it is compared with
    // the same 18-line reference.
    QVERIFY(shows(p.image, QRect(0, 36, 150, 14), wide, QPoint(0, 0)));
    QVERIFY(!p.record.windowPicture);
    QCOMPARE(m_plugin->scaledPicture.size(), QSize(150, 18));
}

void TestBackground::contactModesNeedRows_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("itemHeight");
    QTest::newRow("row height 0") << 54 << 0;
    QTest::newRow("row height negative") << 54 << -18;
    // Only the record says 0 here. The canvas stays 54 high, so there are still pixels in which
    // stray painting would show.
    QTest::newRow("area height 0") << 0 << 18;
}

void TestBackground::contactModesNeedRows()
{
    QFETCH(int, height);
    QFETCH(int, itemHeight);
    setUp(codedPicture(40, 100), BackgroundPlugin::ContactLeft);
    const Paint p = paint(QRect(0, 0, 60, 54), itemHeight, m_list.get(), -1, height);
    QVERIFY(untouched(p.image, p.image.rect()));
    // The picture is loaded, so the margin is handed back all the same.
    QCOMPARE(p.record.margin, 7);
    QCOMPARE(p.answer, nullptr);
}

void TestBackground::windowLeftTop_data()
{
    QTest::addColumn<unsigned>("position");
    QTest::newRow("mode 2") << 2u;
    // 6 and 9 lie above 5, the highest position the other tests use; both have to behave exactly
    // like mode 2.
    QTest::newRow("position 9") << 9u;
    QTest::newRow("position 6") << 6u;
}

void TestBackground::windowLeftTop()
{
    QFETCH(unsigned, position);
    const QImage picture = codedPicture(40, 100);
    setUp(picture, position, QSize(150, 300));
    // The area covers list columns 5 to 64 and rows 60 to 139, the picture columns 0 to 39 and
    // rows 0 to 99. They share 35 columns and 40 rows, starting at picture pixel (5, 60); the two
    // bare rectangles below make up the rest of the canvas.
    const Paint p = paint(QRect(5, 60, 60, 80), 18, m_list.get());
    QVERIFY(shows(p.image, QRect(0, 0, 35, 40), picture, QPoint(5, 60)));
    QVERIFY(untouched(p.image, QRect(35, 0, 25, 80)));
    QVERIFY(untouched(p.image, QRect(0, 40, 60, 40)));
    QVERIFY(p.record.windowPicture);
    // The cached image keeps the picture's own size, as this mode does not scale.
    QCOMPARE(m_plugin->scaledPicture.size(), QSize(40, 100));
}

void TestBackground::windowLeftBottom()
{
    const QImage picture = codedPicture(40, 200);
    setUp(picture, BackgroundPlugin::WindowLeftBottom, QSize(150, 300));
    // A picture 200 high in a list 300 high starts at row 300 - 200 = 100.
    const Paint p = paint(QRect(0, 0, 40, 300), 18, m_list.get());
    QVERIFY(untouched(p.image, QRect(0, 0, 40, 100)));
    QVERIFY(shows(p.image, QRect(0, 100, 40, 200), picture, QPoint(0, 0)));
    QVERIFY(p.record.windowPicture);

    // A part of the list: the picture stays anchored to the list's bottom.
    const Paint part = paint(QRect(0, 250, 40, 50), 18, m_list.get());
    // List row 250 is picture row 250 - 100 = 150, so the part painted is the picture's last 50
    // rows.
    QVERIFY(shows(part.image, QRect(0, 0, 40, 50), picture, QPoint(0, 150)));
}

void TestBackground::windowLeftCenter_data()
{
    QTest::addColumn<int>("pictureHeight");
    QTest::addColumn<int>("listHeight");
    QTest::addColumn<int>("firstRow");
    // The first row is half the height left over: (300 - 200) / 2 = 50. For the picture taller
    // than the list it is (200 - 300) / 2 = -50, which cuts 50 rows off at the top and at the
    // bottom.
    QTest::newRow("200 in 300") << 200 << 300 << 50;
    // (ih - gh) / 2 = -1 / 2 truncates to 0: the picture starts at the top, not one row down.
    QTest::newRow("201 in 202") << 201 << 202 << 0;
    QTest::newRow("taller than the list") << 300 << 200 << -50;
}

void TestBackground::windowLeftCenter()
{
    QFETCH(int, pictureHeight);
    QFETCH(int, listHeight);
    QFETCH(int, firstRow);
    const QImage picture = codedPicture(40, pictureHeight);
    setUp(picture, BackgroundPlugin::WindowLeftCenter, QSize(150, listHeight));
    const Paint p = paint(QRect(0, 0, 40, listHeight), 18, m_list.get());
    // Clamps the picture to the list. With 300 in 200, top is 0 and bottom is min(-50 + 300, 200)
    // = 200, so the picture shows from its row 0 - (-50) = 50 and both bare strips are empty. With
    // 200 in 300 they are 50 rows each.
    const int top = qMax(firstRow, 0);
    const int bottom = qMin(firstRow + pictureHeight, listHeight);
    QVERIFY(untouched(p.image, QRect(0, 0, 40, top)));
    QVERIFY(shows(p.image, QRect(0, top, 40, bottom - top), picture, QPoint(0, top - firstRow)));
    QVERIFY(untouched(p.image, QRect(0, bottom, 40, listHeight - bottom)));
    QVERIFY(p.record.windowPicture);
}

void TestBackground::windowScale()
{
    const QImage picture = codedPicture(40, 100);
    setUp(picture, BackgroundPlugin::WindowScale, QSize(150, 300));
    const Paint p = paint(QRect(20, 30, 50, 40), 18, m_list.get());
    // The picture is stretched to the whole list, 150 x 300, and the area shows the piece at its
    // own place; it is not stretched to the area.
    QVERIFY(shows(p.image, QRect(0, 0, 50, 40), stretched(picture, 150, 300), QPoint(20, 30)));
    QVERIFY(p.record.windowPicture);
    QCOMPARE(m_plugin->scaledPicture.size(), QSize(150, 300));
}

// The list paints one row at a time. Rows the picture does not reach stay the list's own,
// the others show the picture's part, and every row is told a window picture lies behind.
void TestBackground::windowModesRowByRow_data()
{
    QTest::addColumn<unsigned>("position");
    QTest::addColumn<int>("pictureHeight");
    QTest::addColumn<int>("left");
    for (unsigned position : {2u, 3u, 4u}) {
        // One height is less than the list's 300 rows and one is more, so the first row gets both
        // signs. Of the start columns, 0 shows the picture's full width, 25 its last 15 columns,
        // 40 begins just past its right edge and 60 well beyond it.
        for (int height : {100, 500}) {
            for (int left : {0, 25, 40, 60}) {
                QTest::addRow("mode %u, picture %d high, from column %d", position, height, left)
                    << position << height << left;
            }
        }
    }
}

void TestBackground::windowModesRowByRow()
{
    QFETCH(unsigned, position);
    QFETCH(int, pictureHeight);
    QFETCH(int, left);
    const int listHeight = 300;
    const int rowHeight = 18;
    const QImage picture = codedPicture(40, pictureHeight);
    setUp(picture, position, QSize(150, listHeight));
    // With 100 rows in 300 the picture starts at 0, 200 or 100 for top, bottom and centre; with
    // 500 rows it starts at 0, -200 or -100.
    int firstRow = 0; // where the picture's first row lies in the list
    if (position == BackgroundPlugin::WindowLeftBottom)
        firstRow = listHeight - pictureHeight;
    else if (position == BackgroundPlugin::WindowLeftCenter)
        firstRow = (listHeight - pictureHeight) / 2;
    const int width = 60;
    for (int y = 0; y < listHeight; y += rowHeight) {
        // 300 is 16 x 18 + 12, so the last row painted is only 12 high.
        const int h = qMin(rowHeight, listHeight - y);
        const Paint p = paint(QRect(left, y, width, h), rowHeight, m_list.get());
        QVERIFY(p.record.windowPicture);
        // The part of the row the picture covers, in the row's own coordinates.
        const QRect covered = QRect(left, y, width, h)
                                  .intersected(QRect(0, firstRow, picture.width(), pictureHeight))
                                  .translated(-left, -y);
        // Bottom mode, 100 high, from column 25, row at y = 198: the picture starts at 200, so the
        // row shares columns 25 to 39 and rows 200 to 215 with it. In row coordinates `covered` is
        // (0, 2, 15, 16), and pixel (0, 2) expects picture pixel (25, 0). A row that misses the
        // picture gives an empty rectangle, and no picture pixel is looked up.
        for (int ry = 0; ry < h; ++ry) {
            for (int rx = 0; rx < width; ++rx) {
                const QRgb expected = covered.contains(rx, ry)
                    ? picture.pixel(rx + left, ry + y - firstRow)
                    : kUntouched;
                if (p.image.pixel(rx, ry) != expected)
                    QFAIL(qPrintable(QStringLiteral("row at %1: pixel (%2, %3) is %4, not %5")
                                         .arg(y)
                                         .arg(rx)
                                         .arg(ry)
                                         .arg(p.image.pixel(rx, ry), 8, 16)
                                         .arg(expected, 8, 16)));
            }
        }
    }
}

void TestBackground::marginAndAnswer()
{
    setUp(codedPicture(40, 100), BackgroundPlugin::ContactLeft);
    for (unsigned position : {0u, 1u, 2u, 3u, 4u, 5u}) {
        // The position is changed in place without loading again, so it has to be read at each
        // paint.
        m_plugin->data.Position.value = position;
        // Cleared on each pass, so the count of 1 below refers to this paint alone.
        m_recorder->clear();
        const Paint p = paint(QRect(0, 0, 60, 36), 18, m_list.get(), -3);
        QCOMPARE(p.record.margin, 7);
        // Null, so the receivers after the plug-in see the event too.
        QCOMPARE(p.answer, nullptr);
        QCOMPARE(m_recorder->count(EventPaintListBackground), 1);
    }
    // Zero is a margin like any other: it replaces the 12 in the record and does not mean "not
    // set".
    m_plugin->data.Margin.value = 0;
    QCOMPARE(paint(QRect(0, 0, 60, 36), 18, m_list.get(), 12).record.margin, 0);
}

void TestBackground::withoutPicture()
{
    m_plugin = std::make_unique<BackgroundPlugin>(1, "Position=2\nMargin=7\n");
    QVERIFY(m_plugin->picture.isNull());
    m_list->resize(150, 300);
    Paint p = paint(QRect(0, 0, 60, 54), 18, m_list.get(), 3);
    // Without a picture the configured margin of 7 is not applied and the record's own 3 stays.
    // The recorder still sees the event, so the plug-in lets it through.
    QCOMPARE(p.record.margin, 3);
    QVERIFY(!p.record.windowPicture);
    QCOMPARE(p.answer, nullptr);
    QVERIFY(untouched(p.image, p.image.rect()));
    QCOMPARE(m_recorder->count(EventPaintListBackground), 1);

    // A picture that could not be read is the same as none.
    QVERIFY(TestFiles::write(file(QStringLiteral("broken.png")), "not a picture"));
    set_str(&m_plugin->data.Background.ptr, QFile::encodeName(file(QStringLiteral("broken.png"))));
    // Changing the setting does not read the file by itself; loadPicture() has to follow.
    m_plugin->loadPicture();
    p = paint(QRect(0, 0, 60, 54), 18, m_list.get(), 3);
    QCOMPARE(p.record.margin, 3);
    QVERIFY(!p.record.windowPicture);
    QVERIFY(untouched(p.image, p.image.rect()));

    // Other events pass unchanged, and a paint without a painter is not an error.
    Event other(EventRepaintList);
    QCOMPARE(other.process(), nullptr);
    // With no painter there is nothing to draw on, and below even the record is missing; in both
    // cases the event must pass with a null answer.
    PaintListBackground noPainter{nullptr, 0, 0, 10, 10, 18, 5, m_list.get(), false};
    Event e(EventPaintListBackground, &noPainter);
    QCOMPARE(e.process(), nullptr);
    Event nullPayload(EventPaintListBackground, nullptr);
    QCOMPARE(nullPayload.process(), nullptr);
}

void TestBackground::cacheFollowsRowHeight()
{
    setUp(codedPicture(40, 100), BackgroundPlugin::ContactLeft);
    // Loading leaves the cache empty; the first paint fills it.
    QVERIFY(m_plugin->scaledPicture.isNull());
    paint(QRect(0, 0, 60, 54), 18, m_list.get());
    const qint64 first = m_plugin->scaledPicture.cacheKey();
    QVERIFY(!m_plugin->scaledPicture.isNull());
    // Another area with the same row height needs the same stamp, so the key must not change.
    paint(QRect(0, 54, 60, 90), 18, m_list.get());
    QCOMPARE(m_plugin->scaledPicture.cacheKey(), first);

    // Going from 18 to 20 lines makes a new 40 x 20 stamp, which is then reused in turn.
    paint(QRect(0, 0, 60, 40), 20, m_list.get());
    const qint64 second = m_plugin->scaledPicture.cacheKey();
    QVERIFY(second != first);
    QCOMPARE(m_plugin->scaledPicture.size(), QSize(40, 20));
    paint(QRect(0, 0, 60, 40), 20, m_list.get());
    QCOMPARE(m_plugin->scaledPicture.cacheKey(), second);

    // Contact - scale follows the list's width as well.
    m_plugin->data.Position.value = BackgroundPlugin::ContactScale;
    paint(QRect(0, 0, 150, 40), 20, m_list.get());
    const qint64 third = m_plugin->scaledPicture.cacheKey();
    QVERIFY(third != second);
    paint(QRect(0, 0, 150, 40), 20, m_list.get());
    QCOMPARE(m_plugin->scaledPicture.cacheKey(), third);
    // The widget's width is part of what the wide stamp depends on: 150 x 20 no longer fits and
    // 180 x 20 is made.
    m_list->resize(180, 300);
    paint(QRect(0, 0, 180, 40), 20, m_list.get());
    QVERIFY(m_plugin->scaledPicture.cacheKey() != third);
    QCOMPARE(m_plugin->scaledPicture.size(), QSize(180, 20));
}

void TestBackground::cacheWindowModesConvertOnce()
{
    setUp(codedPicture(40, 100), BackgroundPlugin::WindowLeftTop);
    paint(QRect(0, 0, 60, 54), 18, m_list.get());
    const qint64 key = m_plugin->scaledPicture.cacheKey();
    QCOMPARE(m_plugin->scaledPicture.size(), QSize(40, 100));
    // The unscaled window modes share one converted image. Each pass also changes the list's size
    // and the row height, for position 4 to 154 x 296 and 22, and neither may cause a new
    // conversion. The walk back to 2 shows that returning to a mode costs nothing either.
    for (unsigned position : {2u, 3u, 4u, 3u, 2u}) {
        m_plugin->data.Position.value = position;
        m_list->resize(150 + int(position), 300 - int(position));
        paint(QRect(0, 0, 60, 54), 18 + int(position), m_list.get());
        QCOMPARE(m_plugin->scaledPicture.cacheKey(), key);
    }
    // Loading again drops the cache.
    m_plugin->loadPicture();
    QVERIFY(m_plugin->scaledPicture.isNull());
}

void TestBackground::loadsByContents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "a.png" << QByteArray("PNG");
    QTest::newRow("jpeg") << "a.jpg" << QByteArray("JPEG");
    QTest::newRow("jpeg named .png") << "jpeg.png" << QByteArray("JPEG");
    QTest::newRow("png without extension") << "picture" << QByteArray("PNG");
    QTest::newRow("bmp named .dat") << "bmp.dat" << QByteArray("BMP");
    QTest::newRow("xpm named .png") << "xpm.png" << QByteArray("XPM");
    QTest::newRow("xbm") << "a.xbm" << QByteArray("XBM");
    QTest::newRow("plain ppm") << "a.ppm" << QByteArray("PPM");
}

void TestBackground::loadsByContents()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QVERIFY(TestFiles::write(file(name), encoded(codedPicture(30, 20), format.constData())));
    // Starts without settings and sets the name afterwards, so this covers loadPicture() called on
    // a living plug-in and not just the load in the constructor.
    m_plugin = std::make_unique<BackgroundPlugin>(1, nullptr);
    m_recorder->clear();
    set_str(&m_plugin->data.Background.ptr, QFile::encodeName(file(name)).constData());
    m_plugin->loadPicture();
    // Only the size is compared, because JPEG does not keep exact colours and XBM has just two.
    QCOMPARE(m_plugin->picture.size(), QSize(30, 20));
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
}

void TestBackground::badPictures_data()
{
    // What the toolkit makes of the file is what the list shows: a JPEG whose scan data
    // breaks off is read to its full size, the missing part filled in.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    // The text is both the row's name and the key badPictures() branches on. A default QSize is
    // invalid and counts as empty, which stands for "no picture expected".
    for (const char* kind :
         {"missing", "empty", "truncated", "text", "directory", "enormous png", "enormous jpeg",
          "fifo", "png claiming 65535 x 65535", "jpeg claiming 65535 x 65535",
          "png without picture data", "jpeg cut in its headers", "unreadable"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << QSize();
    QTest::newRow("jpeg cut in its picture data")
        << QStringLiteral("jpeg cut in its picture data") << QSize(64, 64);
}

void TestBackground::badPictures()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    const QString path = file(QStringLiteral("bad.png"));
    const QByteArray jpeg = encoded(codedPicture(64, 64), "JPEG");
    // FF DA starts the scan, the point where a JPEG's headers end and its picture data follows.
    const qsizetype scan = jpeg.indexOf(QByteArray("\xff\xda", 2));
    QVERIFY(scan > 0);
    // "missing" has no branch: no file is made, and the path simply leads nowhere.
    if (kind == QLatin1String("empty")) {
        QVERIFY(TestFiles::write(path, {}));
    } else if (kind == QLatin1String("truncated")) {
        // The first 33 bytes are the signature and the complete header chunk, so 60 bytes give a
        // readable size and then break off in what follows.
        QVERIFY(TestFiles::write(path, encoded(codedPicture(64, 64), "PNG").left(60)));
    } else if (kind == QLatin1String("text")) {
        QVERIFY(TestFiles::write(path, "Background=just words\n"));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("bad.png")));
    } else if (kind == QLatin1String("enormous png")) {
        // At four bytes a pixel this claims 160,000,000,000 bytes, from a file that really holds 8
        // x 8 pixels.
        QVERIFY(TestFiles::write(path, pngClaiming(200000, 200000)));
    } else if (kind == QLatin1String("enormous jpeg")) {
        const QByteArray claim = jpegClaiming(65000, 65000);
        QVERIFY(!claim.isEmpty());
        QVERIFY(TestFiles::write(path, claim));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading normally blocks until someone opens it for writing, and
        // nobody does here; a plug-in that simply opened the path would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("png claiming 65535 x 65535")) {
        // 65535 x 65535 is 4,294,836,225 pixels, which just fits into 32 unsigned bits, while four
        // bytes for each do not. It is also the largest size a JPEG header can state.
        QVERIFY(TestFiles::write(path, pngClaiming(65535, 65535)));
    } else if (kind == QLatin1String("jpeg claiming 65535 x 65535")) {
        const QByteArray claim = jpegClaiming(65535, 65535);
        QVERIFY(!claim.isEmpty());
        QVERIFY(TestFiles::write(path, claim));
    } else if (kind == QLatin1String("png without picture data")) {
        // The signature and the header chunk, nothing after them.
        QVERIFY(TestFiles::write(path, encoded(codedPicture(64, 64), "PNG").left(33)));
    } else if (kind == QLatin1String("jpeg cut in its headers")) {
        QVERIFY(TestFiles::write(path, jpeg.left(scan)));
    } else if (kind == QLatin1String("jpeg cut in its picture data")) {
        // The marker takes 2 bytes and the scan header of a three-component picture 12, so the
        // file ends right after them, before any picture data.
        QVERIFY(TestFiles::write(path, jpeg.left(scan + 14)));
    } else if (kind == QLatin1String("unreadable")) {
        // Permission bits do not stop root from reading, so the file would load and the case would
        // prove nothing.
        if (::geteuid() == 0)
            QSKIP("root reads a file without read permission");
        QVERIFY(codedPicture(64, 64).save(path, "PNG"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    const QByteArray settings = "Background=\"" + QFile::encodeName(path) + "\"\nMargin=4\n";
    m_plugin = std::make_unique<BackgroundPlugin>(1, settings.constData());
    // The list is still told to repaint.
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
    m_list->resize(100, 100);
    const Paint p = paint(QRect(0, 0, 40, 40), 18, m_list.get(), 0);
    if (size.isEmpty()) {
        // No picture: the list paints as if there were no plug-in.
        QVERIFY(m_plugin->picture.isNull());
        QVERIFY(untouched(p.image, p.image.rect()));
        QCOMPARE(p.record.margin, 0);
    } else {
        QCOMPARE(m_plugin->picture.size(), size);
        // What fills the missing part is up to the reader, so the test asks only that something
        // was painted, not which colour.
        QVERIFY(p.image.pixel(0, 0) != kUntouched);
        QCOMPARE(p.record.margin, 4);
    }
}

void TestBackground::hugeFilesAreNotRead_data()
{
    // Files that start like a picture and then hold nothing (sparse: they take no room on
    // the disk). The readers would scan or take in all of them.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    const qint64 mib = 1024 * 1024;
    QTest::newRow("xpm, 64 MiB") << QByteArray("/* XPM */\nstatic char *x[] = {\n\"") << 64 * mib;
    QTest::newRow("xbm, 64 MiB") << QByteArray(
        "#define x_width 16\n#define x_height 16\nstatic char x_bits[] = {\n")
                                 << 64 * mib;
    // 2048 MiB is 2,147,483,648 bytes, one more than a signed 32-bit number can hold.
    QTest::newRow("jpeg, 2 GiB") << encoded(codedPicture(16, 16), "JPEG").left(20) << 2048 * mib;
}

void TestBackground::hugeFilesAreNotRead()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    const QString path = file(QStringLiteral("huge.png"));
    QVERIFY(TestFiles::writeSparse(path, head, size));
    const QByteArray settings = "Background=\"" + QFile::encodeName(path) + "\"\n";
    // The counter runs on, so the reading is taken right before and right after construction and
    // the difference is what loading cost. The limit of 1 MiB below is far under the smallest
    // file's 64 MiB.
    const qint64 before = TestFiles::bytesRead();
    QVERIFY(before >= 0);
    m_plugin = std::make_unique<BackgroundPlugin>(1, settings.constData());
    const qint64 read = TestFiles::bytesRead() - before;
    QVERIFY(m_plugin->picture.isNull());
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
    // A look at the start at most, never the whole file.
    QVERIFY2(read < 1024 * 1024, QByteArray::number(read));
}

void TestBackground::emptyNameAsksNoRepaint()
{
    // An empty name and no settings at all both mean that no picture was asked for, and no repaint
    // follows. A name that cannot be read is different: badPictures() expects one repaint for it.
    m_plugin = std::make_unique<BackgroundPlugin>(1, "Background=\"\"\nPosition=3\n");
    QCOMPARE(m_recorder->count(EventRepaintList), 0);
    m_plugin = std::make_unique<BackgroundPlugin>(1, nullptr);
    QCOMPARE(m_recorder->count(EventRepaintList), 0);

    // A picture shown before is dropped without a repaint.
    const QString path = file(QStringLiteral("a.png"));
    QVERIFY(codedPicture(10, 10).save(path));
    set_str(&m_plugin->data.Background.ptr, QFile::encodeName(path).constData());
    m_plugin->loadPicture();
    QVERIFY(!m_plugin->picture.isNull());
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
    set_str(&m_plugin->data.Background.ptr, "");
    m_plugin->loadPicture();
    QVERIFY(m_plugin->picture.isNull());
    QVERIFY(m_plugin->scaledPicture.isNull());
    // Still 1, from the load above: dropping the picture added no event.
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
}

void TestBackground::lifeCycle()
{
    const QString path = file(QStringLiteral("a.png"));
    QVERIFY(codedPicture(10, 10).save(path));
    const QByteArray settings = "Background=\"" + QFile::encodeName(path) + "\"\nPosition=5\n";
    m_plugin = std::make_unique<BackgroundPlugin>(1, settings.constData());
    QCOMPARE(m_plugin->base(), 1u);
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
    QCOMPARE(m_plugin->priority(), 4096u);
    // The settings come back as the same text. Margin was not given and does not appear in it.
    QCOMPARE(m_plugin->getConfig(), settings.toStdString());

    m_list->resize(50, 50);
    QVERIFY(paint(QRect(0, 0, 50, 50), 18, m_list.get()).record.windowPicture);
    // Forgets the repaint from construction, so the count below covers the destruction alone.
    m_recorder->clear();
    m_plugin.reset();
    // Gone: no repaint asked for, and the list paints on its own from now on.
    QCOMPARE(m_recorder->count(EventRepaintList), 0);
    const Paint p = paint(QRect(0, 0, 50, 50), 18, m_list.get());
    QVERIFY(!p.record.windowPicture);
    QVERIFY(untouched(p.image, p.image.rect()));
}

void TestBackground::loadedFromFile()
{
    // Goes through the built library and its descriptor instead of the class linked into the test.
    // Declared first, it is destroyed last, after the plug-in objects and pages whose code lives
    // in the library.
    TestHarness::PluginUnderTest library(QStringLiteral("background"));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    const PluginDescriptor* d = library.info();
    QVERIFY(d && d == library.info());
    QCOMPARE(d->title, "Background");
    QCOMPARE(d->description, "Plugin provides background pictures for user list");
    QCOMPARE(d->version, "0.9.1");
    QCOMPARE(d->flags, 0x04u);
    QVERIFY(d->create);

    const QString path = file(QStringLiteral("a.png"));
    QVERIFY(codedPicture(40, 100).save(path));
    const QByteArray settings = "Background=\"" + QFile::encodeName(path) + "\"\nPosition=2\n";
    std::unique_ptr<Plugin> plugin = library.create(settings.constData(), 7, 0xDEADBEEF);
    QVERIFY(plugin);
    QCOMPARE(plugin->base(), 7u);
    QCOMPARE(m_recorder->count(EventRepaintList), 1);
    QCOMPARE(plugin->getConfig(), settings.toStdString());
    // The settings text round-trips through a second object.
    std::unique_ptr<Plugin> again = library.create(plugin->getConfig().c_str(), 8);
    QCOMPARE(again->getConfig(), settings.toStdString());
    // Two plug-ins with the same picture would both receive the paint event below; dropping the
    // second leaves the result to the first.
    again.reset();

    m_list->resize(100, 200);
    const Paint p = paint(QRect(0, 0, 40, 100), 18, m_list.get());
    QVERIFY(p.record.windowPicture);
    QVERIFY(shows(p.image, QRect(0, 0, 40, 100), codedPicture(40, 100), QPoint(0, 0)));

    QWidget parent;
    QWidget* page = plugin->createConfigWindow(&parent);
    QVERIFY(page);
    QCOMPARE(page->parent(), &parent);
    // Checked by class name, since the page is known here only as a QWidget.
    QVERIFY(page->inherits("BkgndCfg"));
    QVERIFY(isSettingsPage(page));
    // Each call builds a new page, so an open page is not handed out twice.
    QWidget* second = plugin->createConfigWindow(&parent);
    QVERIFY(second && second != page);
    // The plug-in goes before its pages, which belong to `parent` and are deleted with it at the
    // end of the function, so a page must be able to outlive the plug-in that made it.
    plugin.reset();
}

// The tests create widgets, so the main function made here has to set up a QApplication before
// they run.
QTEST_MAIN(TestBackground)
#include "tst_background.moc"
