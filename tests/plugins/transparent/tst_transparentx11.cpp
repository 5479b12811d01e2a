// SPDX-License-Identifier: MIT
// The transparent plug-in in the real host on a real X server: the main window's
// _NET_WM_WINDOW_OPACITY follows its activation with the two fades, and where a
// compositing manager runs, what lies behind the inactive window shows through it.
#include "hostharness.h"
#include "contactlist.h"
#include "mainwindow.h"

#include "platform/backend.h"

#include "x11probe.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using x11probe::kDesktopWait;

using namespace Wenlo;

namespace {

constexpr quint32 Opaque = 0xFFFFFFFFu;
// Alpha 102 (60 % translucency) spread over the property's 32 bits.
constexpr quint32 Translucent = 102u * 0x01010101u;

bool activate(xcb_window_t window)
{
    return x11probe::exec(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

bool compositorRuns()
{
    xcb_connection_t* c = x11probe::connection();
    const xcb_atom_t selection = x11probe::atom("_NET_WM_CM_S0");
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

// KWin draws the screen itself, and the root of its rootless XWayland holds nothing: the
// picture comes from KWin, which lets the programs of the test's desktop take one (see
// tools/with-wayland). The image is written to a pipe once the call has been answered.
QImage kwinScreenshot()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    QDBusMessage reply;
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        call << screen.x() << screen.y() << uint(screen.width()) << uint(screen.height())
             << QVariantMap{{QStringLiteral("native-resolution"), true}}
             << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        // The message holds a copy of the write end: it must be gone before the read can
        // see the end of the image.
        reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }
    ::close(fds[1]);
    QFile in;
    if (!in.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fds[0]);
        return {};
    }
    const QByteArray data = in.readAll();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning("no screenshot from KWin: %s", qPrintable(reply.errorMessage()));
        return {};
    }
    QVariantMap results;
    reply.arguments().constFirst().value<QDBusArgument>() >> results;
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    if (width <= 0 || height <= 0 || stride < width || data.size() < qsizetype(stride) * height)
        return {};
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format)
        .copy();
}

QImage screenshot()
{
    if (qgetenv("WENLO_SESSION") == "kwin")
        return kwinScreenshot();
    QProcess p;
    p.start(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct Fade {
    qint64 ms = -1; // until the end value was on the server
    QSet<quint32> values; // every value seen on the way
};

} // namespace

class TstTransparentX11 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fadesFollowActivation();
    void blendsWithTheWindowBehind();

private:
    xcb_window_t mainId() const { return xcb_window_t(m_host->mainWindow()->winId()); }
    std::optional<quint32> opacity() const
    {
        return x11probe::cardinal(mainId(), "_NET_WM_WINDOW_OPACITY");
    }
    // Activates `window` and follows the main window's opacity until it reaches `end`.
    Fade fadeTo(xcb_window_t window, quint32 end);

    QTemporaryDir m_dir;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<x11probe::ForeignWindow> m_white;
    std::unique_ptr<x11probe::ForeignWindow> m_other;
};

void TstTransparentX11::init()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_host = std::make_unique<Host>(TestHarness::hostOptions(
        QStringLiteral("x11"), m_dir.filePath(QStringLiteral("wenlo.conf")),
        {QStringLiteral("transparent")}));
    QVERIFY(m_host->start());
    QCOMPARE(QByteArray(m_host->desktop()->name()), QByteArray("x11"));
    // Without a compositing manager the user is told that translucency cannot show.
    if (x11probe::compositorRuns()) {
        QVERIFY2(m_host->messages().isEmpty(), qPrintable(m_host->messages().join('\n')));
    } else {
        QCOMPARE(m_host->messages().size(), 1);
        QVERIFY2(m_host->messages()[0].contains(QStringLiteral("cannot show: translucency.")),
                 qPrintable(m_host->messages()[0]));
    }
    QVERIFY(QTest::qWaitForWindowExposed(m_host->mainWindow(), kDesktopWait));
    QVERIFY(
        QTest::qWaitFor([this] { return x11probe::clients().contains(mainId()); }, kDesktopWait));

    // The window manager places the main window where it likes, and the toolkit hears of
    // it a moment later (at once on openbox, after the first paint on KWin).
    QVERIFY(QTest::qWaitFor(
        [this] { return m_host->mainWindow()->geometry() == x11probe::outerRect(mainId()); },
        kDesktopWait));

    // Another program's white window behind the main window, and one beside it.
    const QRect frame = m_host->mainWindow()->frameGeometry();
    m_white = std::make_unique<x11probe::ForeignWindow>(frame.adjusted(-40, -40, 40, 40));
    m_other = std::make_unique<x11probe::ForeignWindow>(
        QRect(frame.right() + 100, frame.top(), 200, 150));
    m_white->map();
    m_other->map();
    QVERIFY(QTest::qWaitFor(
        [this] {
            const QList<xcb_window_t> list = x11probe::clients();
            return list.contains(m_white->id()) && list.contains(m_other->id());
        },
        kDesktopWait));
    // The window manager places new windows where it likes; ask for them back. It may
    // keep a window inside the screen instead (mutter does), so the request is not waited
    // out as such: the window is taken where the window manager leaves it.
    const auto place = [](xcb_window_t id, const QRect& r) {
        const QRect before = x11probe::outerRect(id);
        if (!x11probe::exec(QStringLiteral("xdotool"),
                            {QStringLiteral("windowmove"), QString::number(id),
                             QString::number(r.x()), QString::number(r.y())})
            || !x11probe::exec(QStringLiteral("xdotool"),
                               {QStringLiteral("windowsize"), QString::number(id),
                                QString::number(r.width()), QString::number(r.height())}))
            return false;
        // Moved, or a second to do so (one that keeps the window where it was never
        // moves it); then still for a few polls.
        (void)QTest::qWaitFor([&] { return x11probe::outerRect(id) != before; }, 1000);
        QRect last = x11probe::outerRect(id);
        int still = 0;
        return QTest::qWaitFor(
            [&] {
                const QRect now = x11probe::outerRect(id);
                still = now == last ? still + 1 : 0;
                last = now;
                return still >= 5;
            },
            kDesktopWait);
    };
    QVERIFY(place(m_white->id(), frame.adjusted(-40, -40, 40, 40)));
    QVERIFY(place(m_other->id(), QRect(frame.right() + 100, frame.top(), 200, 150)));
}

void TstTransparentX11::cleanup()
{
    if (m_host)
        m_host->stop();
    m_host.reset();
    m_white.reset();
    m_other.reset();
}

Fade TstTransparentX11::fadeTo(xcb_window_t window, quint32 end)
{
    Fade fade;
    QElapsedTimer clock;
    clock.start();
    if (!activate(window))
        return fade;
    // The event loop runs between the polls, so the plug-in's own timer drives the fade.
    if (QTest::qWaitFor(
            [&] {
                const std::optional<quint32> v = opacity();
                if (v)
                    fade.values.insert(*v);
                return v == end;
            },
            5000))
        fade.ms = clock.elapsed();
    return fade;
}

void TstTransparentX11::fadesFollowActivation()
{
    if (!compositorRuns())
        qInfo("no compositing manager: the opacity is set all the same");

    // The windows mapped beside it took the focus a moment ago; the toolkit may hear of
    // that only after the window manager has given the focus back, so the window is
    // followed until it is active and opaque in the toolkit's eyes as well.
    const Fade start = fadeTo(mainId(), Opaque);
    QVERIFY(start.ms >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_host->mainWindow()->isActiveWindow(), kDesktopWait);
    QTRY_COMPARE_WITH_TIMEOUT(opacity(), std::optional<quint32>(Opaque), kDesktopWait);

    // To translucent in a second, through the values between. How close a fade keeps to
    // its length is bench_transparent's to measure; on a busy desktop the window manager
    // and the polls here add their own delay, so only the lower bound is held here (and
    // the end must come within fadeTo's wait).
    const Fade out = fadeTo(m_other->id(), Translucent);
    qInfo("to translucent: %lld ms, %lld values", out.ms, qlonglong(out.values.size()));
    QVERIFY(out.ms >= 950);
    QVERIFY(out.values.size() >= 5);
    QVERIFY(!m_host->mainWindow()->isActiveWindow());

    // Back to opaque in about 300 ms.
    const Fade in = fadeTo(mainId(), Opaque);
    qInfo("to opaque: %lld ms, %lld values", in.ms, qlonglong(in.values.size()));
    QVERIFY(in.ms >= 280);
    QVERIFY(in.values.size() >= 3);

    // Without the plug-in the window is a plain opaque one again.
    m_host->loader().destroyAll();
    QCOMPARE(opacity(), std::nullopt);
}

void TstTransparentX11::blendsWithTheWindowBehind()
{
    if (!compositorRuns())
        QSKIP("no compositing manager runs, so nothing is drawn translucent");

    // A colour of the main window's own that differs from the white behind it.
    ContactListWidget* list = m_host->mainWindow()->contactList();
    QPalette palette = list->palette();
    const QColor own(0, 0, 160);
    palette.setColor(QPalette::Base, own);
    list->setPalette(palette);
    const QPoint spot = list->mapToGlobal(QPoint(list->width() / 2, list->height() - 20));
    QVERIFY(x11probe::outerRect(m_white->id()).contains(spot));

    QVERIFY(fadeTo(mainId(), Opaque).ms >= 0);
    // fluxbox gives an activated window the focus without raising it.
    if (!x11probe::isAbove(mainId(), m_white->id()))
        QVERIFY(x11probe::exec(QStringLiteral("xdotool"),
                               {QStringLiteral("windowraise"), QString::number(mainId())}));
    QTRY_VERIFY_WITH_TIMEOUT(x11probe::isAbove(mainId(), m_white->id()), kDesktopWait);
    QVERIFY(QTest::qWaitFor([&] { return near(screenshot().pixel(spot), own.rgb(), 2); }, 5000));

    QVERIFY(fadeTo(m_other->id(), Translucent).ms >= 0);
    // 40 % of the window over 60 % of white.
    const QRgb blend = qRgb(153, 153, 217);
    QRgb seen = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     seen = screenshot().pixel(spot);
                     return near(seen, blend, 3);
                 },
                 5000),
             qPrintable(QColor(seen).name()));
    QVERIFY(x11probe::isAbove(mainId(), m_white->id()));
}

QTEST_MAIN(TstTransparentX11)
#include "tst_transparentx11.moc"
