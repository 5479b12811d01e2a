// SPDX-License-Identifier: MIT
// The wenlo host with edgebar and keepabove on a real X server with openbox
// (tools/with-desktop): the main window dragged to the screen edge by its title bar, a
// restart, a full-screen window of another program, and auto-hide.
#include "x11probe.h"

#include "hostharness.h"
#include "mainwindow.h"

#include "platform/win.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using x11probe::kDesktopWait;

using namespace Wenlo;

namespace {

QRect outer(QWidget* w)
{
    win::RECT r;
    if (!win::GetWindowRect(win::hwndFromId(std::uintptr_t(w->winId())), &r))
        return QRect();
    return QRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
}

// The work area of every desktop, and of the current one.
QList<QRect> workAreas()
{
    const QList<quint32> v = x11probe::cardinals(x11probe::root(), "_NET_WORKAREA");
    QList<QRect> areas;
    for (qsizetype i = 0; i + 3 < v.size(); i += 4)
        areas.append(QRect(int(v[i]), int(v[i + 1]), int(v[i + 2]), int(v[i + 3])));
    return areas;
}

QRect workArea()
{
    const QList<QRect> areas = workAreas();
    // KWin publishes none until a strut makes one differ from the screen.
    if (areas.isEmpty())
        return QRect(0, 0, 1280, 800);
    const qsizetype current
        = qsizetype(x11probe::cardinal(x11probe::root(), "_NET_CURRENT_DESKTOP").value_or(0));
    return current < areas.size() ? areas[current] : QRect();
}

void writeConfig(const QString& path, const char* text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray("# wenlo configuration\n") + text);
}

// Another program on a connection of its own.
class OtherProgram {
public:
    OtherProgram() : m_conn(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_window = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, 0, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(m_conn);
    }
    ~OtherProgram() { xcb_disconnect(m_conn); }
    bool own(const char* selection)
    {
        const xcb_atom_t atom = x11probe::atom(selection);
        xcb_set_selection_owner(m_conn, m_window, atom, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, atom), nullptr),
            &std::free);
        return owner && owner->owner == m_window;
    }

private:
    xcb_connection_t* m_conn;
    xcb_window_t m_window;
};

// The window manager's frame around a client: what the user sees of the window.
QRect frameRect(xcb_window_t window)
{
    xcb_window_t top = window;
    for (int depth = 0; depth < 8; ++depth) {
        const xcb_window_t parent = x11probe::parentOf(top);
        if (parent == XCB_NONE || parent == x11probe::root())
            break;
        top = parent;
    }
    return x11probe::outerRect(top);
}

// Whether a collapsed auto-hide bar's frame stands on its strip: flush with its edge, as
// high as the screen, the strip's width or, where the window manager keeps a part of every
// frame as wide as its title bar on the screen (xfwm4), that wide.
bool onItsStrip(const QRect& frame, bool right, int strip, int titleBar)
{
    return frame.y() == 0 && frame.height() == 800
        && (right ? frame.right() == 1279 : frame.x() == 0) && frame.width() >= strip
        && frame.width() <= std::max(strip, titleBar);
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Processor time a process has used so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in brackets and may hold spaces.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

// A wenlo process of its own, with its own home directory, and its main window.
class WenloProcess {
public:
    WenloProcess(const QString& home, const char* settings,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : m_home(home)
    {
        QDir().mkpath(home);
        writeConfig(home + QStringLiteral("/wenlo.conf"), settings);
        QStringList args;
        for (const char* name : {"__storeroot.so", "edgebar.so", "keepabove.so"})
            args << QStringLiteral("--load")
                 << QStringLiteral(WENLO_PLUGIN_DIR "/") + QLatin1String(name);
        args << QStringLiteral("-b:") + home;
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(WENLO_BIN_DIR "/wenlo"), args);
    }
    ~WenloProcess() { stop(); }
    // Ends it as a session end does; it saves its configuration.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    QByteArray config() const
    {
        QFile file(m_home + QStringLiteral("/wenlo.conf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    qint64 pid() const { return m_process.processId(); }
    // The managed window of this process, or none yet.
    xcb_window_t window() const
    {
        for (xcb_window_t w : x11probe::clients()) {
            if (x11probe::cardinal(w, "_NET_WM_PID") == quint32(pid()))
                return w;
        }
        return XCB_NONE;
    }
    // How far its reservation reaches in from the right edge of the screen.
    int rightStrut() const
    {
        const QList<quint32> strut = x11probe::cardinals(window(), "_NET_WM_STRUT_PARTIAL");
        return strut.size() == 12 ? int(strut[1]) : -1;
    }

private:
    QString m_home;
    QProcess m_process;
};

bool activate(xcb_window_t window)
{
    return x11probe::runAsync(QStringLiteral("xdotool windowactivate --sync %1").arg(window));
}

} // namespace

class TestEdgeBarX11 : public QObject {
    Q_OBJECT

    // The task-bar rules while docked are the plug-ins' only where a tray can bring the
    // window back.
    x11probe::XEmbedTray m_tray;
    QTemporaryDir m_dir;
    std::unique_ptr<Host> m_host;

    MainWindow* main() const { return m_host->mainWindow(); }
    xcb_window_t mainId() const { return xcb_window_t(main()->winId()); }

    unsigned autoHideCommand() const
    {
        for (const auto& [id, c] : m_host->commands()) {
            if (c.text == "AutoHide")
                return id;
        }
        return 0;
    }

    std::string edgeBarConfig() const
    {
        LoadedPlugin* p = m_host->loader().find("edgebar");
        return p && p->record.plugin ? p->record.plugin->getConfig() : std::string();
    }

    bool startHost()
    {
        HostOptions options;
        options.pluginDir = m_dir.filePath(QStringLiteral("plugins"));
        options.desktop = QStringLiteral("x11");
        options.configPath = m_dir.filePath(QStringLiteral("wenlo.conf"));
        m_host = std::make_unique<Host>(options);
        if (!m_host->start() || !main()) {
            qWarning("the host did not start: %s", qPrintable(m_host->messages().join('\n')));
            return false;
        }
        if (!QTest::qWaitForWindowExposed(main(), kDesktopWait)) {
            // Its properties tell where the window manager put it (which desktop, say).
            const QString properties = x11probe::run(
                QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(mainId())});
            qWarning("the main window was not shown:\n%s", qPrintable(properties));
            return false;
        }
        if (!QTest::qWaitFor([this] { return x11probe::clients().contains(mainId()); },
                             kDesktopWait)) {
            qWarning("the window manager did not take the main window on");
            return false;
        }
        return true;
    }

    // Started docked from the settings on the right or left edge: the docked width, or 0
    // where it did not dock.
    int startDocked(bool right)
    {
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")),
                    right ? "[edgebar]\nState=2\n" : "[edgebar]\nState=0\n");
        if (!startHost()
            || !QTest::qWaitFor([] { return workArea() != QRect(0, 0, 1280, 800); }, kDesktopWait))
            return 0;
        return outer(main()).width();
    }

    void stopHost()
    {
        if (m_host)
            m_host->stop();
        m_host.reset();
    }

    // Docked on the left: the work area starts at the window's width, the window is as
    // high as the work area and has no task-bar button.
    bool dockedLeft()
    {
        const bool docked = QTest::qWaitFor(
            [this] {
                const QRect r = outer(main());
                const QRect area = workArea();
                return r.x() == 0 && area.x() == r.width() && r.y() == area.y()
                    && r.height() == area.height()
                    && x11probe::wmState(mainId()).contains("_NET_WM_STATE_SKIP_TASKBAR");
            },
            5000);
        if (!docked) {
            const QRect r = outer(main());
            const QRect area = workArea();
            qWarning("not docked: window %d,%d %dx%d, work area %d,%d %dx%d, state %s", r.x(),
                     r.y(), r.width(), r.height(), area.x(), area.y(), area.width(), area.height(),
                     qPrintable(x11probe::wmState(mainId()).join(QLatin1Char(' '))));
        }
        return docked;
    }

    // Drags the main window by its title bar, in steps, from (x, y) to (toX, toY). Under
    // KWin from KWin's own seat, as XTEST input stays inside XWayland.
    static bool dragTitleBar(int x, int y, int toX, int toY, int steps = 10, int holdMs = 200)
    {
        return dragAlong({QPoint(x, y), QPoint(toX, toY)}, steps, holdMs);
    }

    // The same along a path: pressed at its first point, `steps` moves to each next one.
    static bool dragAlong(const QList<QPoint>& path, int steps = 10, int holdMs = 200)
    {
        const bool seat = qgetenv("WENLO_SESSION") == "kwin";
        QStringList args;
        const auto moveTo = [&](const QPoint& p) {
            if (seat)
                args << QStringLiteral("move") << QString::number(p.x()) << QString::number(p.y())
                     << QStringLiteral("sleep") << QStringLiteral("50");
            else
                args << QStringLiteral("xdotool mousemove %1 %2 && sleep 0.05")
                            .arg(p.x())
                            .arg(p.y());
        };
        if (seat)
            args << QStringLiteral("move") << QString::number(path[0].x())
                 << QString::number(path[0].y()) << QStringLiteral("sleep 200 down sleep 100");
        else
            args << QStringLiteral("xdotool mousemove %1 %2 && sleep 0.2 && "
                                   "xdotool mousedown 1 && sleep 0.1")
                        .arg(path[0].x())
                        .arg(path[0].y());
        for (qsizetype leg = 1; leg < path.size(); ++leg) {
            const QPoint from = path[leg - 1];
            const QPoint to = path[leg];
            for (int step = 1; step <= steps; ++step)
                moveTo(from + (to - from) * step / steps);
        }
        if (seat) {
#ifdef WENLO_SEAT_INPUT
            args << QStringLiteral("sleep") << QString::number(holdMs) << QStringLiteral("up");
            return x11probe::runAsync(QStringLiteral(WENLO_SEAT_INPUT " ")
                                      + args.join(QLatin1Char(' ')));
#else
            qWarning("no input from KWin's seat was built (wenlo-seat-input)");
            return false;
#endif
        }
        args << QStringLiteral("sleep %1 && xdotool mouseup 1").arg(holdMs / 1000.0);
        return x11probe::runAsync(args.join(QStringLiteral(" && ")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_tray.start());
        TestHarness::useConfigHomeIn(m_dir);
        QDir().mkpath(m_dir.filePath(QStringLiteral("plugins")));
        for (const char* name : {"edgebar.so", "keepabove.so"}) {
            QVERIFY(QFile::link(QStringLiteral(WENLO_PLUGIN_DIR "/") + QLatin1String(name),
                                m_dir.filePath(QStringLiteral("plugins/") + QLatin1String(name))));
        }
    }

    void cleanup()
    {
        stopHost();
    }

    void dragToTheLeftEdgeDocksAndStaysDockedAfterARestart()
    {
        QVERIFY(startHost());
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        const QRect client = x11probe::outerRect(mainId());
        QVERIFY(client.x() > 100);
        // By the title bar, just above the client area, until the frame passes the left
        // edge. The pointer itself stays off the screen's edge, where the window manager
        // would switch desktops.
        QVERIFY(dragTitleBar(client.x() + 60, client.y() - 8, 20, client.y() - 8));

        QVERIFY(dockedLeft());
        QVERIFY(edgeBarConfig().find("State=0\n") != std::string::npos);
        QCOMPARE(x11probe::cardinal(mainId(), "_NET_WM_DESKTOP").value_or(0), 0xFFFFFFFFu);
        const QList<quint32> strut = x11probe::cardinals(mainId(), "_NET_WM_STRUT_PARTIAL");
        QCOMPARE(strut.size(), 12);
        QCOMPARE(int(strut[0]), outer(main()).width());

        stopHost();
        // The strut went with the plug-in.
        QTRY_COMPARE_WITH_TIMEOUT(workArea(), QRect(0, 0, 1280, 800), kDesktopWait);
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("wenlo.conf"))));
        QVERIFY(startHost());
        QVERIFY(dockedLeft());
        // On every desktop.
        const int width = outer(main()).width();
        const auto everywhere = [width] {
            const QList<QRect> areas = workAreas();
            return !areas.isEmpty()
                && std::all_of(areas.begin(), areas.end(),
                               [width](const QRect& a) { return a.x() == width; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(everywhere(), kDesktopWait);
    }

    void dockedAtEveryScaleMatchesItsStrut_data()
    {
        QTest::addColumn<QByteArray>("scale");
        QTest::addColumn<bool>("right");
        for (const char* scale : {"1", "1.5", "2", "Xft.dpi 192"}) {
            for (bool right : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(
                    QLatin1String(scale),
                    right ? QStringLiteral("right") : QStringLiteral("left"))))
                    << QByteArray(scale) << right;
        }
    }

    void dockedAtEveryScaleMatchesItsStrut()
    {
        // Docked from the settings, dragged off and dragged back: each time the frame, its
        // strut and the work area agree in the server's pixels, and the width stays.
        QFETCH(QByteArray, scale);
        QFETCH(bool, right);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        const bool xft = scale.startsWith("Xft.dpi");
        if (xft)
            QVERIFY(x11probe::runAsync(QStringLiteral("echo 'Xft.dpi: 192' | xrdb -merge")));
        else
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        const auto forgetDpi = qScopeGuard([xft] {
            if (xft)
                x11probe::runAsync(QStringLiteral("xrdb -load /dev/null"));
        });
        const QString home = m_dir.filePath(QStringLiteral("scaled-") + QString::fromLatin1(scale)
                                            + (right ? QStringLiteral("-right") : QString()));
        WenloProcess wenlo(
            home, right ? "[edgebar]\nState=2\nHeight=400\n" : "[edgebar]\nState=0\nHeight=400\n",
            env);
        QTRY_VERIFY_WITH_TIMEOUT(wenlo.window() != XCB_NONE, kDesktopWait);
        const xcb_window_t window = wenlo.window();
        const auto agrees = [window, right](QString* why) {
            const QRect frame = frameRect(window);
            const QList<quint32> strut = x11probe::cardinals(window, "_NET_WM_STRUT_PARTIAL");
            const QRect area = workArea();
            *why = QStringLiteral("frame %1,%2 %3x%4, work area %5,%6 %7x%8, strut %9")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(area.x())
                       .arg(area.y())
                       .arg(area.width())
                       .arg(area.height())
                       .arg(strut.size() == 12 ? QString::number(strut[right ? 1 : 0])
                                               : QStringLiteral("none"));
            if (strut.size() != 12 || frame.y() != 0 || frame.height() != 800 || area.y() != 0
                || area.height() != 800)
                return false;
            const int start = int(strut[right ? 6 : 4]);
            const int end = int(strut[right ? 7 : 5]);
            if (start != 0 || end != 799)
                return false;
            return right
                ? frame.right() == 1279 && int(strut[1]) == frame.width()
                    && area.right() + 1 == frame.x()
                : frame.x() == 0 && int(strut[0]) == frame.width() && area.x() == frame.width();
        };
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(agrees(&why), qPrintable(why), kDesktopWait);
        QTest::qWait(500);
        QVERIFY2(agrees(&why), qPrintable(why));
        const int width = frameRect(window).width();

        // Off the edge by the title bar, and back: docked by the drag as from the settings,
        // and no wider.
        QRect client = x11probe::outerRect(window);
        QVERIFY(dragTitleBar(client.x() + 60, client.y() - 8, 640, 300));
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::cardinals(window, "_NET_WM_STRUT_PARTIAL").isEmpty()
                                     && workArea() == QRect(0, 0, 1280, 800),
                                 kDesktopWait);
        QTRY_VERIFY_WITH_TIMEOUT(frameRect(window).x() > 100 && frameRect(window).right() < 1180,
                                 kDesktopWait);
        QCOMPARE(frameRect(window).width(), width);
        client = x11probe::outerRect(window);
        const int to = right ? 1260 : 20;
        QVERIFY(dragTitleBar(client.x() + 60, client.y() - 8, to, client.y() - 8));
        QTRY_VERIFY2_WITH_TIMEOUT(agrees(&why), qPrintable(why), kDesktopWait);
        QTest::qWait(500);
        QVERIFY2(agrees(&why), qPrintable(why));
        QCOMPARE(frameRect(window).width(), width);
        // Under KWin a bar dragged along its edge comes loose at every scale, 1 included:
        // a matter of KWin's drags, not of the scale, left out here.
        if (!right && qgetenv("WENLO_SESSION") != "kwin") {
            // Dragged along its edge it stays docked, as at scale 1.
            client = x11probe::outerRect(window);
            QVERIFY(
                dragTitleBar(client.x() + 60, client.y() - 8, client.x() + 60, client.y() + 22, 4));
            QTest::qWait(1000);
            QTRY_VERIFY2_WITH_TIMEOUT(agrees(&why), qPrintable(why), kDesktopWait);
        }
        wenlo.stop();
        QVERIFY2(wenlo.config().contains(right ? "State=2\n" : "State=0\n"),
                 wenlo.config().constData());
    }

    // Docked at `edge` of a screen `screen` wide, `depth` deep into it from the edge and
    // as high as `rows`: frame, strut and work area agree.
    bool dockedAs(bool right, int screen, int depth, const QPair<int, int>& rows, QString* why)
    {
        const QRect frame = frameRect(mainId());
        const QList<quint32> strut = x11probe::cardinals(mainId(), "_NET_WM_STRUT_PARTIAL");
        const QRect area = workArea();
        *why = QStringLiteral("frame %1,%2 %3x%4, work area %5,%6 %7x%8, strut %9")
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(area.x())
                   .arg(area.y())
                   .arg(area.width())
                   .arg(area.height())
                   .arg(strut.size() == 12 ? QString::number(strut[right ? 1 : 0])
                                + QLatin1Char(' ') + QString::number(strut[right ? 6 : 4])
                                + QLatin1Char('-') + QString::number(strut[right ? 7 : 5])
                                           : QStringLiteral("none"));
        if (strut.size() != 12 || frame.width() != depth || frame.y() != rows.first
            || frame.bottom() != rows.second || int(strut[right ? 6 : 4]) != rows.first
            || int(strut[right ? 7 : 5]) != rows.second)
            return false;
        if (right)
            return frame.right() == screen - 1 && int(strut[1]) == depth
                && area.right() + 1 <= frame.x();
        return frame.x() == 0 && int(strut[0]) == depth && area.x() >= depth;
    }

    void screenChangeDocksTheBarAgain_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("autoHide");
        QTest::newRow("right") << true << false;
        QTest::newRow("left") << false << false;
        QTest::newRow("right, auto-hidden") << true << true;
    }

    void screenChangeDocksTheBarAgain()
    {
        // A mode switch while docked, as when a laptop's screen changes resolution.
        QFETCH(bool, right);
        QFETCH(bool, autoHide);
        if (x11probe::outerRect(x11probe::root()).size() != QSize(1600, 1000))
            QSKIP("for a screen of 1600x1000 (WENLO_SCREEN)");
        if (autoHide && qgetenv("WENLO_WM") == "xfwm4")
            QSKIP("xfwm4 keeps the collapsed strip off the right edge, apart from any resize");
        x11probe::runAsync(
            QStringLiteral("xrandr --newmode m1280 60 1280 1300 1320 1340 800 810 820 830"));
        x11probe::runAsync(QStringLiteral("xrandr --addmode screen m1280"));
        const auto fullSize = qScopeGuard(
            [] { x11probe::runAsync(QStringLiteral("xrandr --output screen --mode 1600x1000")); });
        QByteArray settings = right ? "[edgebar]\nState=2\n" : "[edgebar]\nState=0\n";
        if (autoHide)
            settings += "AutoHide=true\n";
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), settings.constData());
        QVERIFY(startHost());
        QString why;
        QTRY_VERIFY_WITH_TIMEOUT(frameRect(mainId()).height() == 1000, kDesktopWait);
        int depth = frameRect(mainId()).width();
        if (autoHide) {
            // Onto its strip: another window takes the focus.
            QVERIFY(x11probe::runAsync(QStringLiteral("xdotool mousemove 700 500")));
            auto other = std::make_unique<x11probe::ForeignWindow>(QRect(600, 300, 200, 150));
            other->map();
            QTRY_VERIFY_WITH_TIMEOUT(x11probe::clients().contains(other->id()), kDesktopWait);
            QVERIFY(activate(other->id()));
            QTRY_VERIFY_WITH_TIMEOUT(frameRect(mainId()).width() < 40, kDesktopWait);
            depth = frameRect(mainId()).width();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(dockedAs(right, 1600, depth, {0, 999}, &why), qPrintable(why),
                                  kDesktopWait);

        QVERIFY(x11probe::runAsync(QStringLiteral("xrandr --output screen --mode m1280")));
        QTRY_VERIFY2_WITH_TIMEOUT(dockedAs(right, 1280, depth, {0, 799}, &why), qPrintable(why),
                                  kDesktopWait);
        QTest::qWait(500);
        QVERIFY2(dockedAs(right, 1280, depth, {0, 799}, &why), qPrintable(why));

        QVERIFY(x11probe::runAsync(QStringLiteral("xrandr --output screen --mode 1600x1000")));
        QTRY_VERIFY2_WITH_TIMEOUT(dockedAs(right, 1600, depth, {0, 999}, &why), qPrintable(why),
                                  kDesktopWait);
        if (autoHide) {
            // The pointer against the new edge brings it out.
            QVERIFY(x11probe::runAsync(QStringLiteral("xdotool mousemove 1599 500")));
            QTRY_VERIFY_WITH_TIMEOUT(frameRect(mainId()).width() > 100, kDesktopWait);
        }
    }

    void monitorsOfDifferentHeights_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left, the taller monitor") << false;
        QTest::newRow("right, the shorter monitor") << true;
    }

    void monitorsOfDifferentHeights()
    {
        // Two monitors side by side, 1024 and 800 high: the bar fits the monitor at the
        // outer edge it docks on, and its strut covers only that monitor's rows.
        QFETCH(bool, right);
        if (x11probe::outerRect(x11probe::root()).size() != QSize(2560, 1024))
            QSKIP("for a screen of 2560x1024 (WENLO_SCREEN)");
        // Set once for all rows; a second time the output is taken.
        x11probe::runAsync(QStringLiteral("xrandr --setmonitor L 1280/340x1024/270+0+0 screen"));
        x11probe::runAsync(QStringLiteral("xrandr --setmonitor R 1280/340x800/210+1280+0 none"));
        const QString monitors
            = x11probe::run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
        QVERIFY2(monitors.startsWith(QStringLiteral("Monitors: 2"))
                     && monitors.contains(QStringLiteral(" L 1280/340x1024/270+0+0"))
                     && monitors.contains(QStringLiteral(" R 1280/340x800/210+1280+0")),
                 qPrintable(monitors));
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")),
                    right ? "[edgebar]\nState=2\n" : "[edgebar]\nState=0\n");
        QVERIFY(startHost());
        const int rows = right ? 800 : 1024;
        QTRY_VERIFY_WITH_TIMEOUT(
            x11probe::cardinals(mainId(), "_NET_WM_STRUT_PARTIAL").size() == 12, kDesktopWait);
        QString why;
        const auto docked = [&] {
            return dockedAs(right, 2560, frameRect(mainId()).width(), {0, rows - 1}, &why)
                && frameRect(mainId()).width() > 100;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(docked(), qPrintable(why), kDesktopWait);
        QTest::qWait(500);
        QVERIFY2(docked(), qPrintable(why));
    }

    void topAndBottomEdgesReserveOnlyTheBar_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("top") << 1;
        QTest::newRow("bottom") << 3;
    }

    void topAndBottomEdgesReserveOnlyTheBar()
    {
        // Edges only a hand-edited file holds: docked there, across the screen, but the
        // strip reserved is only as deep as the window.
        QFETCH(int, state);
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")),
                    qPrintable(QStringLiteral("[edgebar]\nState=%1\n").arg(state)));
        QVERIFY(startHost());
        // openbox reserves at most half the screen: a window lower than that, placed anew
        // when it is shown again.
        QTRY_VERIFY_WITH_TIMEOUT(
            x11probe::cardinals(mainId(), "_NET_WM_STRUT_PARTIAL").size() == 12, kDesktopWait);
        main()->hide();
        main()->resize(main()->width(), 300);
        main()->show();
        const bool top = state == 1;
        QString why;
        const auto reserved = [&] {
            const QRect frame = frameRect(mainId());
            const QList<quint32> strut = x11probe::cardinals(mainId(), "_NET_WM_STRUT_PARTIAL");
            const QRect area = workArea();
            why = QStringLiteral("frame %1,%2 %3x%4, work area %5,%6 %7x%8, %9 strut values")
                      .arg(frame.x())
                      .arg(frame.y())
                      .arg(frame.width())
                      .arg(frame.height())
                      .arg(area.x())
                      .arg(area.y())
                      .arg(area.width())
                      .arg(area.height())
                      .arg(strut.size());
            if (strut.size() != 12 || frame.height() < 100 || frame.height() > 700 || frame.x() != 0
                || frame.width() != 1280)
                return false;
            if (top)
                return frame.y() == 0 && int(strut[2]) == frame.height() && strut[8] == 0
                    && strut[9] == 1279
                    && area == QRect(0, frame.height(), 1280, 800 - frame.height());
            return frame.bottom() == 799 && int(strut[3]) == frame.height() && strut[10] == 0
                && strut[11] == 1279 && area == QRect(0, 0, 1280, 800 - frame.height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reserved(), qPrintable(why), kDesktopWait);
        QTest::qWait(300);
        QVERIFY2(reserved(), qPrintable(why));
    }

    void waylandPanelOnTheEdgeIsGivenWay()
    {
        // Plasma's panel is a Wayland surface: no X strut, only the work area leaves it out.
        if (qgetenv("WENLO_SESSION") != "kwin")
            QSKIP("for the KWin session, where Plasma's panel runs");
        QProcessEnvironment wayland = QProcessEnvironment::systemEnvironment();
        wayland.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // plasmashell aborts without the activity manager.
        QProcess activities;
        activities.setProcessEnvironment(wayland);
        activities.start(QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"), {});
        QVERIFY2(activities.waitForStarted(5000), "kactivitymanagerd (tools/install-deps)");
        QTest::qWait(500);
        QProcess shell;
        shell.setProcessEnvironment(wayland);
        shell.start(QStringLiteral("plasmashell"), {QStringLiteral("--no-respawn")});
        QVERIFY2(shell.waitForStarted(5000), "plasmashell (tools/install-deps)");
        const auto stop = qScopeGuard([&] {
            for (QProcess* p : {&shell, &activities}) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(1000);
            }
        });
        // Its panel at the bottom first, then moved to the left edge by its own script.
        QTRY_VERIFY_WITH_TIMEOUT(workArea().height() < 800, 30000);
        QVERIFY(x11probe::runAsync(QStringLiteral(
            "dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell "
            "org.kde.PlasmaShell.evaluateScript "
            "'string:panels().forEach(function(p){p.location=\"left\"})'")));
        QTRY_VERIFY_WITH_TIMEOUT(workArea().x() > 0 && workArea().height() == 800, 10000);
        const int panel = workArea().x();

        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "[edgebar]\nState=0\n");
        QVERIFY(startHost());
        const auto besidePanel = [&] {
            const QRect r = outer(main());
            const QList<quint32> strut = x11probe::cardinals(mainId(), "_NET_WM_STRUT_PARTIAL");
            return r.x() == panel && r.height() == 800 && strut.size() == 12
                && int(strut[0]) == panel + r.width() && workArea().x() == panel + r.width();
        };
        QTRY_VERIFY_WITH_TIMEOUT(besidePanel(), kDesktopWait);
        QTest::qWait(500);
        QVERIFY(besidePanel());

        // Its auto-hide strip beside the panel too, where the pointer reaches it.
        QVERIFY(m_host->runCommand(autoHideCommand()));
        auto other = std::make_unique<x11probe::ForeignWindow>(QRect(600, 300, 200, 150));
        other->map();
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::clients().contains(other->id()), kDesktopWait);
        QVERIFY(activate(other->id()));
        QTRY_VERIFY_WITH_TIMEOUT(outer(main()).width() < 40, kDesktopWait);
        QCOMPARE(outer(main()).x(), panel);
    }

    void heldStillAtTheEdgeBeforeTheDropDocks()
    {
        // The window manager may still be dragging when the window stops moving.
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "");
        QVERIFY(startHost());
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        const QRect client = x11probe::outerRect(mainId());
        QVERIFY(dragTitleBar(client.x() + 60, client.y() - 8, 20, client.y() - 8, 10, 1500));
        QVERIFY(dockedLeft());
        QVERIFY(edgeBarConfig().find("State=0\n") != std::string::npos);
    }

    void droppedAtTheTopEdgeStaysFloating()
    {
        // Not docked there, whatever the window manager does with a window dropped at the
        // top: KWin maximises it, and then it touches the left edge.
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "");
        QVERIFY(startHost());
        const QRect start = outer(main());
        const QRect client = x11probe::outerRect(mainId());
        QVERIFY(dragTitleBar(client.x() + 60, client.y() - 8, client.x() + 60, 2));
        QTRY_VERIFY_WITH_TIMEOUT(outer(main()).y() < start.y() - 50, kDesktopWait);
        QTest::qWait(1500);
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        QCOMPARE(edgeBarConfig().find("State="), std::string::npos);
    }

    void draggedOffTheEdgeTakesBackItsHeight_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("client");
        QTest::newRow("stored") << QByteArray("[edgebar]\nState=0\nHeight=400\n") << 400 << false;
        // None stored: the host's own size, its client 480 high, as before it docked.
        QTest::newRow("none stored") << QByteArray("[edgebar]\nState=0\n") << 480 << true;
    }

    void draggedOffTheEdgeTakesBackItsHeight()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, height);
        QFETCH(bool, client);
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), settings.constData());
        QVERIFY(startHost());
        QVERIFY(dockedLeft());
        const QRect inner = x11probe::outerRect(mainId());
        const auto measured = [this, client] {
            return client ? x11probe::outerRect(mainId()).height() : outer(main()).height();
        };
        // Off the edge in many small steps: every step after the first one that leaves the
        // edge must keep the height given back, not the docked frame's.
        QVERIFY(dragTitleBar(inner.x() + 60, inner.y() - 8, 560, 200, 12));
        QTRY_COMPARE_WITH_TIMEOUT(measured(), height, kDesktopWait);
        QTest::qWait(300);
        QCOMPARE(measured(), height);
        QVERIFY(outer(main()).x() > 300);
        QTRY_COMPARE_WITH_TIMEOUT(workArea(), QRect(0, 0, 1280, 800), kDesktopWait);
        QCOMPARE(edgeBarConfig().find("State="), std::string::npos);
        const std::string saved = "Height=" + std::to_string(outer(main()).height()) + "\n";
        if (!client)
            QVERIFY(edgeBarConfig().find(saved) != std::string::npos);

        // Docked again, the height saved is the floating one.
        const QRect moved = x11probe::outerRect(mainId());
        QVERIFY(dragTitleBar(moved.x() + 60, moved.y() - 8, 20, moved.y() - 8));
        QVERIFY(dockedLeft());
        QVERIFY(edgeBarConfig().find(saved) != std::string::npos);
    }

    void draggedPastTheEdgeAndBackEndsUnderThePointer()
    {
        // Snapped to the docked shape on the way and back off the edge, the window goes on
        // under the pointer where it was grabbed, as high as it was.
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "");
        QVERIFY(startHost());
        const QRect start = outer(main());
        const QRect client = x11probe::outerRect(mainId());
        const QPoint grip(client.x() + 60, client.y() - 8);
        QVERIFY(dragAlong({grip, grip + QPoint(600, 0), grip}, 12));
        const auto where = [this, start] {
            const QRect r = outer(main());
            return QStringLiteral("window %1,%2 %3x%4, from %5,%6 %7x%8")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(start.x())
                .arg(start.y())
                .arg(start.width())
                .arg(start.height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(outer(main()) == start, qPrintable(where()), kDesktopWait);
        QTest::qWait(500);
        QVERIFY2(outer(main()) == start, qPrintable(where()));
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        QCOMPARE(edgeBarConfig().find("State="), std::string::npos);
    }

    void ownMovesToTheEdgeLeaveTheWindowFloating_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }

    void ownMovesToTheEdgeLeaveTheWindowFloating()
    {
        // The program moving its own window in steps until it touches an edge, as quickly
        // as a drag goes, is no drag: only the user docks the window.
        QFETCH(bool, right);
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "");
        QVERIFY(startHost());
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        const QRect start = outer(main());
        const win::HWND hwnd = win::hwndFromId(mainId());
        // The window manager may still change the width by a pixel as it takes the
        // window on: the right edge is reached with the width the window has then.
        const auto target = [this, right] { return right ? 1280 - outer(main()).width() : 0; };
        for (int step = 1; step <= 8; ++step) {
            QVERIFY(win::SetWindowPos(hwnd, nullptr, start.x() + step * (target() - start.x()) / 8,
                                      start.y(), 0, 0,
                                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE));
            QTest::qWait(50);
        }
        const auto where = [this, start] {
            const QRect r = outer(main());
            return QStringLiteral("window %1,%2 %3x%4, from %5,%6")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(start.x())
                .arg(start.y());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(outer(main()).x() == target(), qPrintable(where()), kDesktopWait);
        QTest::qWait(1500);
        QVERIFY2(outer(main()).x() == target() && outer(main()).y() == start.y()
                     && outer(main()).height() == start.height(),
                 qPrintable(where()));
        QCOMPARE(workArea(), QRect(0, 0, 1280, 800));
        QCOMPARE(edgeBarConfig().find("State="), std::string::npos);
    }

    void minimisedAndRestoredKeepsItsDockedWidth_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("left") << QByteArray("[edgebar]\nState=0\n");
        QTest::newRow("right") << QByteArray("[edgebar]\nState=2\n");
    }

    void minimisedAndRestoredKeepsItsDockedWidth()
    {
        QFETCH(QByteArray, settings);
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), settings.constData());
        QVERIFY(startHost());
        // Docked: flush with its edge, as high as the work area, the rest of the screen left
        // to the others.
        const auto isDocked = [this] {
            const QRect r = outer(main());
            const QRect area = workArea();
            return r.width() > 100 && r.y() == 0 && r.height() == 800
                && ((r.x() == 0 && area.x() == r.width())
                    || (r.right() == 1279 && area.right() + 1 == r.x()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(isDocked(), kDesktopWait);
        const QRect docked = outer(main());
        const QRect reserved = workArea();
        for (int round = 0; round < 2; ++round) {
            QVERIFY(x11probe::runAsync(
                QStringLiteral("xdotool windowminimize --sync %1").arg(mainId())));
            QTRY_VERIFY_WITH_TIMEOUT(x11probe::wmState(mainId()).contains("_NET_WM_STATE_HIDDEN"),
                                     kDesktopWait);
            QTest::qWait(300);
            QVERIFY(activate(mainId()));
            QTRY_VERIFY_WITH_TIMEOUT(!x11probe::wmState(mainId()).contains("_NET_WM_STATE_HIDDEN"),
                                     kDesktopWait);
            QTRY_COMPARE_WITH_TIMEOUT(outer(main()), docked, kDesktopWait);
            QTest::qWait(500);
            QCOMPARE(outer(main()), docked);
            QCOMPARE(workArea(), reserved);
        }
    }

    void popupsOpenAtTheirButtonsWhileDocked_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("left") << QByteArray("[edgebar]\nState=0\n");
        QTest::newRow("right") << QByteArray("[edgebar]\nState=2\n");
    }

    void popupsOpenAtTheirButtonsWhileDocked()
    {
        // The toolkit places menus and lists from where it thinks the window is.
        QFETCH(QByteArray, settings);
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), settings.constData());
        QVERIFY(startHost());
        QTRY_VERIFY_WITH_TIMEOUT(workArea() != QRect(0, 0, 1280, 800), kDesktopWait);
        const auto inStep = [this] {
            return main()->geometry().topLeft() == x11probe::outerRect(mainId()).topLeft()
                && outer(main()).height() == 800;
        };
        QTRY_VERIFY_WITH_TIMEOUT(inStep(), kDesktopWait);
        QTest::qWait(300);
        QCOMPARE(main()->geometry().topLeft(), x11probe::outerRect(mainId()).topLeft());

        // The status list opens over its box.
        QComboBox* status = main()->statusBox();
        const QPoint at = x11probe::outerRect(mainId()).topLeft()
            + status->mapTo(main(), QPoint(status->width() / 2, status->height() / 2));
        QVERIFY(x11probe::runAsync(
            QStringLiteral("xdotool mousemove %1 %2 click 1").arg(at.x()).arg(at.y())));
        QTRY_VERIFY_WITH_TIMEOUT(status->view()->isVisible(), kDesktopWait);
        QWidget* list = status->view()->window();
        QTRY_VERIFY_WITH_TIMEOUT(list->winId() != 0, kDesktopWait);
        const QRect shown = x11probe::outerRect(xcb_window_t(list->winId()));
        QVERIFY2(std::abs(shown.x() - (at.x() - status->width() / 2)) < 20,
                 qPrintable(QStringLiteral("list at %1, box at %2").arg(shown.x()).arg(at.x())));
        status->hidePopup();

        // The main menu opens under its title.
        QMenuBar* bar = main()->menuBar();
        QMenu* menu = main()->mainMenu();
        const QRect title = bar->actionGeometry(menu->menuAction());
        const QPoint titleAt
            = x11probe::outerRect(mainId()).topLeft() + bar->mapTo(main(), title.center());
        QVERIFY(x11probe::runAsync(
            QStringLiteral("xdotool mousemove %1 %2 click 1").arg(titleAt.x()).arg(titleAt.y())));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kDesktopWait);
        const QRect opened = x11probe::outerRect(xcb_window_t(menu->winId()));
        const int titleLeft = titleAt.x() - title.width() / 2;
        QVERIFY2(
            std::abs(opened.x() - titleLeft) < 20,
            qPrintable(QStringLiteral("menu at %1, title at %2").arg(opened.x()).arg(titleLeft)));
        menu->hide();
    }

    void movedOffItsStripGoesBackWhenTheReservationsChange()
    {
        // Another program moves the window docked on the right into the work area; a
        // panel that reserves nothing, new to the edge bar, makes it place itself again,
        // back on its strip, where the toolkit knows it is.
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "[edgebar]\nState=2\n");
        QVERIFY(startHost());
        const auto dockedRight = [this] {
            const QRect r = outer(main());
            const QRect area = workArea();
            return r.right() == 1279 && area.right() + 1 == r.x() && r.y() == area.y()
                && r.height() == area.height()
                && main()->geometry().topLeft() == x11probe::outerRect(mainId()).topLeft();
        };
        QTRY_VERIFY_WITH_TIMEOUT(dockedRight(), kDesktopWait);
        const QRect docked = outer(main());
        QVERIFY(
            x11probe::runAsync(QStringLiteral("wmctrl -i -r %1 -e 0,500,-1,-1,-1").arg(mainId())));
        // openbox and xfwm4 leave the docked window where it is.
        if (!QTest::qWaitFor([this] { return outer(main()).x() == 500; }, 3000))
            QSKIP("The window manager does not let another program move the docked window");
        QTRY_COMPARE_WITH_TIMEOUT(main()->geometry().topLeft(),
                                  x11probe::outerRect(mainId()).topLeft(), kDesktopWait);

        x11probe::ForeignWindow panel(QRect(0, 0, 40, 800));
        panel.setCardinals("_NET_WM_STRUT_PARTIAL", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        panel.map();
        QTRY_VERIFY_WITH_TIMEOUT(dockedRight(), kDesktopWait);
        QTest::qWait(500);
        QVERIFY(dockedRight());
        QCOMPARE(outer(main()), docked);
    }

    void twoInstancesOnOneEdgeSettleSideBySide()
    {
        // The later one stands inside the earlier one; neither gives way to the other's
        // strut, which covers its own strip as well.
        const char* settings = "[edgebar]\nState=2\n";
        auto owned
            = std::make_unique<WenloProcess>(m_dir.filePath(QStringLiteral("first")), settings);
        WenloProcess& first = *owned;
        QTRY_VERIFY_WITH_TIMEOUT(first.rightStrut() > 0, kDesktopWait);
        const int w1 = first.rightStrut();
        QTRY_COMPARE_WITH_TIMEOUT(workArea().right() + 1, 1280 - w1, kDesktopWait);
        WenloProcess second(m_dir.filePath(QStringLiteral("second")), settings);
        QTRY_VERIFY_WITH_TIMEOUT(second.rightStrut() > w1, kDesktopWait);
        QTRY_COMPARE_WITH_TIMEOUT(frameRect(second.window()).right() + 1 + w1, 1280, kDesktopWait);
        const int both = second.rightStrut();
        const int w2 = both - w1;
        QVERIFY2(w2 > 100 && w2 < 400, qPrintable(QString::number(w2)));
        QTRY_COMPARE_WITH_TIMEOUT(workArea(), QRect(0, 0, 1280 - both, 800), kDesktopWait);

        // And they stay so, without keeping the processor busy.
        const qint64 before = cpuTicks(first.pid()) + cpuTicks(second.pid());
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(250);
            QCOMPARE(first.rightStrut(), w1);
            QCOMPARE(second.rightStrut(), both);
            QCOMPARE(workArea(), QRect(0, 0, 1280 - both, 800));
            QCOMPARE(frameRect(first.window()).x(), 1280 - w1);
            QCOMPARE(frameRect(second.window()).x(), 1280 - both);
        }
        const qint64 used = cpuTicks(first.pid()) + cpuTicks(second.pid()) - before;
        // 1.5 s of two busy processes would be 300 ticks at 100 a second.
        QVERIFY2(used < 75, qPrintable(QString::number(used)));

        // The earlier one going, the later one takes the edge.
        owned.reset();
        QTRY_COMPARE_WITH_TIMEOUT(second.rightStrut(), w2, kDesktopWait);
        QTRY_COMPARE_WITH_TIMEOUT(frameRect(second.window()).x(), 1280 - w2, kDesktopWait);
        QTRY_COMPARE_WITH_TIMEOUT(workArea(), QRect(0, 0, 1280 - w2, 800), kDesktopWait);
    }

    void fullScreenWindowPutsTheMainWindowBelow()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("wenlo.conf")));
        QVERIFY(startHost());
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::wmState(mainId()).contains("_NET_WM_STATE_ABOVE"),
                                 kDesktopWait);
        auto other = std::make_unique<x11probe::ForeignWindow>(QRect(500, 200, 300, 200));
        other->map();
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::clients().contains(other->id()), kDesktopWait);
        QVERIFY(x11probe::runAsync(
            QStringLiteral("wmctrl -i -r %1 -b add,fullscreen").arg(other->id())));
        QVERIFY(activate(other->id()));
        QTRY_VERIFY_WITH_TIMEOUT(
            x11probe::wmState(other->id()).contains("_NET_WM_STATE_FULLSCREEN"), kDesktopWait);
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::wmState(mainId()).contains("_NET_WM_STATE_BELOW"),
                                 kDesktopWait);
        QVERIFY(!x11probe::wmState(mainId()).contains("_NET_WM_STATE_ABOVE"));
        QVERIFY(x11probe::isAbove(other->id(), mainId()));

        // Closing it gives the main window its place above the others again.
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::wmState(mainId()).contains("_NET_WM_STATE_ABOVE"),
                                 kDesktopWait);
        QVERIFY(!x11probe::wmState(mainId()).contains("_NET_WM_STATE_BELOW"));
    }

    void undockedGivesTheStripBack()
    {
        // Hidden or dragged off its edge, the bar gives its strip back under every window
        // manager, also one that reads only the older strut property and keeps the
        // reservation of a deleted one while the window stays (fluxbox).
        const QRect free = workArea();
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "[edgebar]\nState=0\n");
        QVERIFY(startHost());
        QTRY_VERIFY_WITH_TIMEOUT(workArea().x() > 100, kDesktopWait);
        const int reserved = workArea().x();
        QCOMPARE(x11probe::cardinals(mainId(), "_NET_WM_STRUT").value(0), quint32(reserved));
        main()->hide();
        QTRY_COMPARE_WITH_TIMEOUT(workArea(), free, kDesktopWait);
        main()->show();
        QTRY_COMPARE_WITH_TIMEOUT(workArea().x(), reserved, kDesktopWait);

        QTRY_COMPARE_WITH_TIMEOUT(outer(main()).x(), 0, kDesktopWait);
        const QRect client = x11probe::outerRect(mainId());
        QVERIFY(dragTitleBar(client.x() + 60, client.y() - 8, 560, 200));
        QTRY_VERIFY_WITH_TIMEOUT(outer(main()).x() > 300, kDesktopWait);
        QTRY_COMPARE_WITH_TIMEOUT(workArea(), free, kDesktopWait);
        QCOMPARE(edgeBarConfig().find("State="), std::string::npos);
    }

    void anotherProgramsPanelMovesTheDockedWindow()
    {
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "[edgebar]\nState=0\n");
        QVERIFY(startHost());
        QVERIFY(dockedLeft());
        const int width = outer(main()).width();
        auto panel = std::make_unique<x11probe::ForeignWindow>(QRect(0, 0, 40, 800));
        panel->setCardinals("_NET_WM_STRUT_PARTIAL", {40, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0});
        panel->map();
        QTRY_COMPARE_WITH_TIMEOUT(outer(main()).x(), 40, kDesktopWait);
        QTRY_COMPARE_WITH_TIMEOUT(workArea().x(), 40 + width, kDesktopWait);
        QCOMPARE(outer(main()).width(), width);

        panel.reset();
        QTRY_COMPARE_WITH_TIMEOUT(outer(main()).x(), 0, kDesktopWait);
        QTRY_COMPARE_WITH_TIMEOUT(workArea().x(), width, kDesktopWait);
    }

    void autoHideEdgeHeldByAnotherProgramIsRefused()
    {
        writeConfig(m_dir.filePath(QStringLiteral("wenlo.conf")), "[edgebar]\nState=0\n");
        OtherProgram other;
        QVERIFY(other.own("_WENLO_AUTOHIDE_BAR_S0_LEFT"));
        QVERIFY(startHost());
        QVERIFY(dockedLeft());
        QString text;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(20);
        QVERIFY(m_host->runCommand(autoHideCommand()));
        poll.stop();
        QVERIFY(text.startsWith(QStringLiteral("Error|There is already an auto hidden window")));
        QCOMPARE(edgeBarConfig().find("AutoHide"), std::string::npos);
        QVERIFY(dockedLeft());
        QVERIFY(workArea().x() > 4);
    }

    void autoHideFromTheSettingsFirstCollapsesOntoItsStrip_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }

    void autoHideFromTheSettingsFirstCollapsesOntoItsStrip()
    {
        // The real program, started expanded from its settings: its first collapse is the
        // first resize in place after the window manager framed the window.
        QFETCH(bool, right);
        WenloProcess wenlo(m_dir.filePath(QStringLiteral("collapse")),
                           right ? "[edgebar]\nState=2\nAutoHide=true\n"
                                 : "[edgebar]\nState=0\nAutoHide=true\n");
        QTRY_VERIFY_WITH_TIMEOUT(wenlo.window() != XCB_NONE, kDesktopWait);
        const xcb_window_t window = wenlo.window();
        QTRY_COMPARE_WITH_TIMEOUT(x11probe::cardinals(window, "_NET_FRAME_EXTENTS").size(), 4,
                                  kDesktopWait);
        const QList<quint32> frame = x11probe::cardinals(window, "_NET_FRAME_EXTENTS");
        const int strip = 4 * std::max({1, int(frame[0]), int(frame[1])});
        QTRY_VERIFY_WITH_TIMEOUT(frameRect(window).width() > 100 && frameRect(window).y() == 0,
                                 kDesktopWait);
        QTRY_COMPARE_WITH_TIMEOUT(workArea().width(), 1280 - strip, kDesktopWait);
        // Settled, as a user finds it.
        QTest::qWait(1500);

        QVERIFY(x11probe::runAsync(QStringLiteral("xdotool mousemove 640 500")));
        x11probe::ForeignWindow other(QRect(500, 300, 200, 150));
        other.map();
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::clients().contains(other.id()), kDesktopWait);
        QVERIFY(activate(other.id()));
        const auto collapsed
            = [&] { return onItsStrip(frameRect(window), right, strip, int(frame[2])); };
        QTRY_VERIFY2_WITH_TIMEOUT(collapsed(), qPrintable(describe(frameRect(window))), 5000);
        QTest::qWait(300);
        QVERIFY2(collapsed(), qPrintable(describe(frameRect(window))));
    }

    void autoHideCollapsesToAStripAndComesOutUnderThePointer_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }

    void autoHideCollapsesToAStripAndComesOutUnderThePointer()
    {
        QFETCH(bool, right);
        const int full = startDocked(right);
        QVERIFY(full > 0);
        // Four borders wide, and the window manager's frame has borders of its own width
        // (openbox 1 pixel, xfwm4 5): the strip holds the whole frame.
        const QList<quint32> frame = x11probe::cardinals(mainId(), "_NET_FRAME_EXTENTS");
        QCOMPARE(frame.size(), 4);
        const int strip = 4 * std::max({1, int(frame[0]), int(frame[1])});
        QVERIFY(m_host->runCommand(autoHideCommand()));
        QVERIFY(edgeBarConfig().find("AutoHide=true\n") != std::string::npos);
        const QRect reserved
            = right ? QRect(0, 0, 1280 - strip, 800) : QRect(strip, 0, 1280 - strip, 800);
        QTRY_COMPARE_WITH_TIMEOUT(workArea(), reserved, kDesktopWait);
        // Flush with its edge, as high as the work area: what the user sees of it.
        const auto collapsed = [&] {
            return onItsStrip(frameRect(mainId()), right, strip, int(frame[2]))
                && onItsStrip(outer(main()), right, strip, int(frame[2]));
        };
        const auto where = [this] {
            return QStringLiteral("frame %1, rectangle %2")
                .arg(describe(frameRect(mainId())), describe(outer(main())));
        };

        // Another window taking the focus sends it onto its strip at once.
        QVERIFY(x11probe::runAsync(QStringLiteral("xdotool mousemove 640 500")));
        auto other = std::make_unique<x11probe::ForeignWindow>(QRect(500, 300, 200, 150));
        other->map();
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::clients().contains(other->id()), kDesktopWait);
        QVERIFY(activate(other->id()));
        QTRY_VERIFY2_WITH_TIMEOUT(collapsed(), qPrintable(where()), 5000);
        QTest::qWait(300);
        QVERIFY2(collapsed(), qPrintable(where()));

        // The pointer on the strip brings it out; pushed against the edge, it is on the strip.
        const int edgeX = right ? 1279 : 0;
        QVERIFY(x11probe::runAsync(QStringLiteral("xdotool mousemove %1 400").arg(edgeX)));
        QTRY_COMPARE_WITH_TIMEOUT(outer(main()).width(), full, kDesktopWait);
        QCOMPARE(workArea(), reserved);

        // Left alone, it goes back on the next tick of its timer, to the same place.
        QVERIFY(x11probe::runAsync(QStringLiteral("xdotool mousemove 640 500")));
        QTRY_VERIFY2_WITH_TIMEOUT(collapsed(), qPrintable(where()), 3000);
    }

    void autoHideCollapsesOnceThePointerIsOverAWaylandWindow_data()
    {
        QTest::addColumn<bool>("right");
        // Moves over the expanded bar before leaving it, after which XWayland keeps the
        // pointer on the bar for every X client: only the compositor knows it left.
        QTest::addColumn<bool>("acrossBar");
        QTest::newRow("left, from the strip") << false << false;
        QTest::newRow("right, from the strip") << true << false;
        QTest::newRow("left, across the bar") << false << true;
        QTest::newRow("right, across the bar") << true << true;
    }

    void autoHideCollapsesOnceThePointerIsOverAWaylandWindow()
    {
        // XWayland follows the pointer only over X windows; from the seat it goes on to a
        // native Wayland window, which the X server never sees.
        if (qgetenv("WENLO_SESSION") != "kwin")
            QSKIP("for the KWin session, whose own seat moves the pointer");
#ifndef WENLO_SEAT_INPUT
        QSKIP("no input from KWin's seat was built (wenlo-seat-input)");
#else
        QFETCH(bool, right);
        QFETCH(bool, acrossBar);
        const int full = startDocked(right);
        QVERIFY(full > 0);
        QVERIFY(m_host->runCommand(autoHideCommand()));

        // The Wayland window takes the focus, and the bar goes onto its strip.
        QProcess terminal;
        terminal.start(QStringLiteral("weston-terminal"), {QStringLiteral("--maximized")});
        QVERIFY2(terminal.waitForStarted(5000), "weston-terminal (tools/install-deps)");
        const auto stop = qScopeGuard([&] {
            terminal.kill();
            terminal.waitForFinished(1000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(outer(main()).width() < 40, kDesktopWait);

        // The pointer on the strip brings it out; over the Wayland window beside it, the
        // bar goes back on the next tick of its timer. One seat process for both moves, as
        // the compositor's pointer device lives as long as it does.
        const int edgeX = right ? 1279 : 0;
        QStringList steps{QStringLiteral("move"), QString::number(edgeX), QStringLiteral("400"),
                          QStringLiteral("wait")};
        if (acrossBar) {
            for (const int in : {full / 4, full / 2, full * 3 / 4})
                steps << QStringLiteral("move") << QString::number(right ? edgeX - in : edgeX + in)
                      << QString::number(400 + in / 4) << QStringLiteral("sleep")
                      << QStringLiteral("50");
        }
        steps << QStringLiteral("move") << QStringLiteral("640") << QStringLiteral("500")
              << QStringLiteral("wait");
        QProcess seat;
        seat.start(QStringLiteral(WENLO_SEAT_INPUT), steps);
        QVERIFY(seat.waitForStarted(5000));
        const auto endSeat = qScopeGuard([&] {
            seat.closeWriteChannel();
            if (!seat.waitForFinished(5000))
                seat.kill();
        });
        QTRY_COMPARE_WITH_TIMEOUT(outer(main()).width(), full, kDesktopWait);
        seat.write("\n");
        QTRY_VERIFY_WITH_TIMEOUT(outer(main()).width() < 40, 2500);
        seat.write("\n");
        QVERIFY(seat.waitForFinished(5000));
        QCOMPARE(seat.exitCode(), 0);
#endif
    }
};

QTEST_MAIN(TestEdgeBarX11)
#include "tst_edgebarx11.moc"
