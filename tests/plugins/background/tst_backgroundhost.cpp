// SPDX-License-Identifier: MIT
// The background plug-in inside the real host: the contact list paints through it.
#include "contactlist.h"
#include "hostharness.h"
#include "mainwindow.h"

#include "wenlocore/contacts.h"
#include "wenlocore/event.h"
#include "wenlocore/host.h"
#include "wenlocore/paint.h"
#include "wenlowidgets/editfile.h"

#include "platform/backend.h"

#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Wenlo;

namespace {

// Sits behind the plug-in and keeps a copy of every paint record, as the plug-in left it.
struct PaintProbe : EventReceiver {
    PaintProbe() : EventReceiver(0x8000) {}
    void* handleEvent(Event* event) override
    {
        if (event->type == EventPaintListBackground)
            records.push_back(*static_cast<PaintListBackground*>(event->payload));
        return nullptr;
    }
    std::vector<PaintListBackground> records;
};

// Counts the list's paints and the region they covered together.
struct PaintWatch : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    int paints = 0;
    QRegion region;
};

const QColor kPicture(200, 30, 40);

} // namespace

class TestBackgroundHost : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void bundledPictures();
    void windowPictureFillsList();
    void contactRowsAndMargin();
    void noPicture();
    void scrollingKeepsWindowPicture();
    void applyRepaints();

private:
    void start(const QByteArray& settings, int contacts = 5);
    QString solidPicture(QSize size);
    ContactListWidget* list() const { return host->mainWindow()->contactList(); }
    QImage shown() const { return list()->grab().toImage(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PaintProbe> probe;
    std::unique_ptr<Host> host;
};

void TestBackgroundHost::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    probe = std::make_unique<PaintProbe>();
}

void TestBackgroundHost::cleanup()
{
    host.reset();
    probe.reset();
    dir.reset();
    getContacts()->contacts().clear();
}

void TestBackgroundHost::start(const QByteArray& settings, int contacts)
{
    std::vector<Contact>& list = getContacts()->contacts();
    list.clear();
    for (int i = 0; i < contacts; ++i)
        list.push_back({QStringLiteral("Contact %1").arg(i),
                        i < 2 ? QStringLiteral("Friends") : QStringLiteral("Work"), i % 2 == 0});
    const QString config = dir->filePath(QStringLiteral("wenlo.conf"));
    QFile f(config);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# wenlo configuration\n[background]\n" + settings);
    f.close();

    // The simulated desktop, or the one WENLO_TEST_DESKTOP names (x11 on a private X server).
    const HostOptions options = TestHarness::hostOptions(
        qEnvironmentVariable("WENLO_TEST_DESKTOP", QStringLiteral("sim")), config,
        {QStringLiteral("background")});
    host = std::make_unique<Host>(options);
    QVERIFY(host->start());
    QCOMPARE(QString::fromLatin1(host->desktop()->name()), options.desktop);
    QVERIFY2(host->messages().isEmpty(), qPrintable(host->messages().join('\n')));
    host->mainWindow()->resize(240, 400);
    QVERIFY(QTest::qWaitForWindowExposed(host->mainWindow()));
}

QString TestBackgroundHost::solidPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPicture);
    const QString path = dir->filePath(QStringLiteral("solid.png"));
    return image.save(path, "PNG") ? path : QString();
}

void TestBackgroundHost::bundledPictures()
{
    start({});
    const QDir pict(QFile::decodeName(QByteArray::fromStdString(app_file("pict/"))));
    const QStringList files = pict.entryList(QDir::Files);
    QVERIFY2(files.contains("dawn.png") && files.contains("meadow.jpg")
                 && files.contains("ribbon.png"),
             qPrintable(pict.path() + ": " + files.join(' ')));
    for (const QString& name : files) {
        // What the plug-in would load: the toolkit recognises each by its contents.
        const QImage image(pict.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY(image.width() <= 400 && image.height() <= 600);
    }
}

void TestBackgroundHost::windowPictureFillsList()
{
    const QString path = solidPicture(QSize(10, 10));
    start("Background=\"" + QFile::encodeName(path) + "\"\nPosition=5\n");
    const QImage image = shown();
    const int h = list()->rowHeight();
    // Empty rows, the right end of a group row (no band of its own) and of a contact row.
    QCOMPARE(image.pixelColor(image.width() - 3, image.height() - 3), kPicture);
    QCOMPARE(image.pixelColor(image.width() - 3, h / 2), kPicture);
    QCOMPARE(image.pixelColor(image.width() - 3, h + h / 2), kPicture);

    // Each row was its own area, in the coordinates of the visible part of the list.
    QVERIFY(!probe->records.empty());
    QWidget* viewport = list()->parentWidget();
    QVERIFY(qobject_cast<QScrollArea*>(viewport->parentWidget()));
    for (const PaintListBackground& r : probe->records) {
        QCOMPARE(r.widget, viewport);
        QCOMPARE(r.itemHeight, h);
        QCOMPARE(r.height, h);
        QCOMPARE(r.y % h, 0);
        QCOMPARE(r.width, list()->width());
        QVERIFY(r.windowPicture);
    }
}

void TestBackgroundHost::contactRowsAndMargin()
{
    const QString path = solidPicture(QSize(20, 5));
    start("Background=\"" + QFile::encodeName(path) + "\"\nPosition=0\nMargin=10\n");
    const QImage image = shown();
    const int h = list()->rowHeight();
    const QColor base = list()->palette().base().color();
    // A contact row (the second row): the stamp is 20 wide and the row's full height.
    QCOMPARE(image.pixelColor(2, h + 1), kPicture);
    QCOMPARE(image.pixelColor(2, 2 * h - 1), kPicture);
    QCOMPARE(image.pixelColor(60, h + 1), base);
    // Below the contacts the rows go on.
    QCOMPARE(image.pixelColor(2, image.height() - 2), kPicture);
    QCOMPARE(image.pixelColor(60, image.height() - 2), base);
    // The status icon moved right by the margin: centred at 4 + 10 + 6.
    const QColor online(0x2e, 0xa0, 0x43);
    QCOMPARE(image.pixelColor(20, h + h / 2 + 1), online);
    QVERIFY(image.pixelColor(10, h + h / 2 + 1) != online);
    for (const PaintListBackground& r : probe->records) {
        QCOMPARE(r.margin, 10);
        QVERIFY(!r.windowPicture);
    }
}

void TestBackgroundHost::noPicture()
{
    start({});
    const QImage image = shown();
    const int h = list()->rowHeight();
    const QColor base = list()->palette().base().color();
    QCOMPARE(image.pixelColor(image.width() - 3, image.height() - 3), base);
    // Group rows have a band of their own, contact rows the list's colour.
    QCOMPARE(image.pixelColor(image.width() - 3, h / 2), list()->palette().alternateBase().color());
    QCOMPARE(image.pixelColor(image.width() - 3, h + h / 2), base);
    // Icons at the list's own indent.
    QCOMPARE(image.pixelColor(10, h + h / 2 + 1), QColor(0x2e, 0xa0, 0x43));
    for (const PaintListBackground& r : probe->records)
        QCOMPARE(r.margin, 0);
}

void TestBackgroundHost::scrollingKeepsWindowPicture()
{
    const QString path = solidPicture(QSize(30, 60));
    start("Background=\"" + QFile::encodeName(path) + "\"\nPosition=3\n", 200);
    QWidget* viewport = list()->parentWidget();
    auto* scroll = qobject_cast<QScrollArea*>(viewport->parentWidget());
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCoreApplication::processEvents();

    PaintWatch watch;
    list()->installEventFilter(&watch);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + 7);
    // The whole visible part is painted again, not only the strip scrolled in.
    const QRect visible(list()->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    QTRY_VERIFY(watch.paints > 0 && (QRegion(visible) - watch.region).isEmpty());

    // The picture stays on the bottom of what shows.
    probe->records.clear();
    const QImage image = viewport->grab().toImage();
    QCOMPARE(image.pixelColor(2, image.height() - 2), kPicture);
    QCOMPARE(image.pixelColor(2, image.height() - 58), kPicture);
    QVERIFY(image.pixelColor(2, image.height() - 64) != kPicture);
}

void TestBackgroundHost::applyRepaints()
{
    start({});
    PaintWatch watch;
    list()->installEventFilter(&watch);
    QWidget parent;
    QWidget* page = host->loader().find("background")->record.plugin->createConfigWindow(&parent);
    QVERIFY(page);
    auto* edit = page->findChild<EditFile*>(QStringLiteral("edtPicture"));
    QVERIFY(edit);
    edit->setText(solidPicture(QSize(10, 10)));
    QVERIFY(QMetaObject::invokeMethod(page, "apply"));
    // The plug-in asked for a repaint and the list shows the picture.
    QTRY_VERIFY(watch.paints > 0);
    QCOMPARE(shown().pixelColor(2, shown().height() - 2), kPicture);
}

QTEST_MAIN(TestBackgroundHost)
#include "tst_backgroundhost.moc"
