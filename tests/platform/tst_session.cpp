// SPDX-License-Identifier: MIT
// wenlo in a headless Wayland session with XWayland (tools/with-wayland weston|kwin|mutter,
// which names the compositor in WENLO_SESSION): the platform the executable picks, what
// the X11 desktop finds it can show there and what it then does with real windows, the
// one notice about what it cannot, the settings kept, and the idle time of the session.
#include "configfile.h"
#include "hostharness.h"
#include "host.h"
#include "mainwindow.h"
#include "x11probe.h"

#include "platform/backend.h"
#include "x11backend.h"
#include "platform/win.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace Wenlo;

namespace {

using x11probe::kDesktopWait;

struct Expected {
    bool onTop;
    bool translucency;
    bool docking;
    const char* idleSource;
};

// As measured on Debian 12: weston 10, KWin 5.27, mutter 43.
const std::map<QString, Expected> kSessions = {
    {QStringLiteral("weston"), {false, false, false, "pointer movement only"}},
    {QStringLiteral("kwin"), {true, true, true, "ext_idle_notifier_v1"}},
    {QStringLiteral("mutter"), {true, true, false, "org.gnome.Mutter.IdleMonitor"}},
};

const QString wenlo = QStringLiteral(WENLO_BIN_DIR "/wenlo");

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// The environment a user's session gives: no platform chosen.
QProcessEnvironment sessionEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

QRect outer(QWidget* w)
{
    win::RECT r;
    if (!win::GetWindowRect(win::hwndFromId(std::uintptr_t(w->winId())), &r))
        return QRect();
    return QRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
}

QString toString(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect workArea()
{
    const QList<quint32> v = x11probe::cardinals(x11probe::root(), "_NET_WORKAREA");
    // KWin publishes none until a strut makes it differ from the screen.
    return v.size() >= 4 ? QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]))
                         : QRect(0, 0, 1280, 800);
}

// The session's own idle time, asked with the bus's command-line client.
bool mutterIdleTime(quint64* ms)
{
    QProcess p;
    p.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.gnome.Mutter.IdleMonitor"),
             QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
             QStringLiteral("org.gnome.Mutter.IdleMonitor.GetIdletime")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return false;
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("uint64 ");
    if (at < 0)
        return false;
    bool ok = false;
    *ms = out.mid(at + 7).trimmed().toULongLong(&ok);
    return ok;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

    QString m_session;
    Expected m_expected{};

private slots:
    void initTestCase()
    {
        m_session = qEnvironmentVariable("WENLO_SESSION");
        const auto it = kSessions.find(m_session);
        QVERIFY2(it != kSessions.end(), "run under tools/with-wayland weston|kwin|mutter");
        m_expected = it->second;
        QVERIFY(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The executable as a user starts it: Qt's xcb platform through XWayland, and a
    // desktop that says honestly what it offers.
    void executablePicksXcbAndTellsWhatTheDesktopOffers()
    {
        QProcess p;
        p.setProcessEnvironment(sessionEnvironment());
        p.start(wenlo, {QStringLiteral("--about-desktop")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString expected
            = QStringLiteral("platform: xcb\ndesktop: x11\non top: %1\ntranslucency: %2\n"
                             "docking: %3\nidle source: %4\n")
                  .arg(yesNo(m_expected.onTop), yesNo(m_expected.translucency),
                       yesNo(m_expected.docking), QLatin1String(m_expected.idleSource));
        QCOMPARE(out, expected);
    }

    // Without any X server the host stays on Qt's Wayland platform, without desktop
    // effects and never on the simulated desktop, and says so.
    void withoutAnXServerItRunsOnWaylandAndSaysSo()
    {
        QProcessEnvironment env = sessionEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(wenlo, {QStringLiteral("--about-desktop")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QVERIFY2(out.startsWith(QStringLiteral("platform: wayland\ndesktop: toolkit\n"
                                               "on top: no\ntranslucency: no\ndocking: no\n")),
                 qPrintable(out));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(err.count(QStringLiteral("no desktop effects")), 1);
        // The session's idle time needs no X server either.
        const QString source = m_session == QLatin1String("weston")
            ? QStringLiteral("pointer movement over wenlo's windows only")
            : QLatin1String(m_expected.idleSource);
        QVERIFY2(out.endsWith(QStringLiteral("idle source: %1\n").arg(source)), qPrintable(out));
    }

    // Every plug-in with an effect, docked on the left: what shows is what the desktop can
    // do, what cannot is named in one notice, and every setting is written back as it was.
    void pluginsDoWhatTheDesktopCanAndKeepTheirSettings()
    {
        QTemporaryDir dir;
        ConfigFile::Sections initial;
        initial["edgebar"] = "State=0\n";
        initial["transparent"] = "Transparency=40\n";
        initial["keepabove"] = "InTask=true\nContainerKeepAbove=true\n";
        initial["idlewatch"] = "AwayTime=1\nNATime=2\n";
        HostOptions options;
        QString error;
        QVERIFY2(TestHarness::effectHostIn(dir, initial, &options, &error), qPrintable(error));
        const QString config = options.configPath;
        auto host = std::make_unique<Host>(options);
        QVERIFY(host->start());
        QCOMPARE(host->desktop()->name(), "x11");
        MainWindow* main = host->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main, kDesktopWait));
        const xcb_window_t id = xcb_window_t(main->winId());
        // Taken on by the window manager (weston keeps no stacking list).
        QTRY_VERIFY_WITH_TIMEOUT(x11probe::parentOf(id) != x11probe::root(), kDesktopWait);

        // One notice, naming exactly what cannot show.
        QStringList missing;
        if (!m_expected.onTop)
            missing << QStringLiteral("always on top");
        if (!m_expected.translucency)
            missing << QStringLiteral("translucency");
        if (!m_expected.docking)
            missing << QStringLiteral("docking to a screen edge");
        if (QLatin1String(m_expected.idleSource) == QLatin1String("pointer movement only"))
            missing << QStringLiteral("idle time from keyboard and mouse");
        const QStringList told = host->messages();
        if (missing.isEmpty()) {
            QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(told.size(), 1);
            for (const QString& m : missing)
                QVERIFY2(told[0].contains(m), qPrintable(m + QStringLiteral(" not in ") + told[0]));
            QCOMPARE(told[0].count(QLatin1Char(',')), int(missing.size()) - 1);
        }

        // On top: the window manager holds the state where it supports it.
        if (m_expected.onTop) {
            QTRY_VERIFY_WITH_TIMEOUT(x11probe::wmState(id).contains("_NET_WM_STATE_ABOVE"),
                                     kDesktopWait);
        } else {
            QVERIFY(!win::SetWindowPos(win::hwndFromId(id), win::HWND_TOPMOST, 0, 0, 0, 0,
                                       win::SWP_NOMOVE | win::SWP_NOSIZE));
        }

        // Translucency: the property is there for a compositor; success only where one
        // shows it.
        const win::HWND hwnd = win::hwndFromId(id);
        win::SetWindowLongW(hwnd, win::GWL_EXSTYLE,
                            win::GetWindowLongW(hwnd, win::GWL_EXSTYLE) | win::WS_EX_LAYERED);
        QCOMPARE(bool(win::SetLayeredWindowAttributes(hwnd, 0, 128, win::LWA_ALPHA)),
                 m_expected.translucency);
        QCOMPARE(x11probe::cardinal(id, "_NET_WM_WINDOW_OPACITY"), quint32(0x80808080));

        // Docking: inside its own strip with its width, the work area without it; or not
        // at all, with no strut left behind.
        if (m_expected.docking) {
            const auto docked = [&] {
                const QRect r = outer(main);
                return r.x() == 0 && r.width() > 1 && workArea().x() == r.width()
                    && int(x11probe::cardinals(id, "_NET_WM_STRUT_PARTIAL").value(0)) == r.width();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(
                docked(),
                qPrintable(QStringLiteral("window %1, work area %2, strut %3")
                               .arg(toString(outer(main)), toString(workArea()))
                               .arg(x11probe::cardinals(id, "_NET_WM_STRUT_PARTIAL").value(0))),
                kDesktopWait);
            const int width = outer(main).width();
            // It stays there and keeps its width.
            QTest::qWait(500);
            QCOMPARE(outer(main).x(), 0);
            QCOMPARE(outer(main).width(), width);
            QCOMPARE(workArea().x(), width);
        } else {
            QTest::qWait(500);
            QVERIFY(x11probe::cardinals(id, "_NET_WM_STRUT_PARTIAL").isEmpty());
            QCOMPARE(workArea().x(), 0);
        }
        // A docked window has no task-bar button; one the desktop left floating has the
        // button its settings give it.
        QTRY_COMPARE_WITH_TIMEOUT(
            x11probe::wmState(id).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
            m_expected.docking, kDesktopWait);

        host->stop();
        host.reset();
        ConfigFile::Sections after;
        QVERIFY2(ConfigFile::read(config, &after, &error), qPrintable(error));
        for (const auto& [name, text] : initial)
            QCOMPARE(after[name], text);
    }

    // The session's idle time: mutter's IdleMonitor, read as the session's own client reads
    // it, and KWin's ext_idle_notifier_v1. Keyboard and mouse input from XTEST does not
    // reach them; under KWin input comes from its own seat instead, under mutter the
    // reading and its mapping are what is checked, not a user's idleness.
    void idleTimeComesFromTheSession()
    {
        auto backend = platform::X11Backend::create();
        QVERIFY(backend);
        platform::setBackend(backend.get());
        if (m_session == QLatin1String("kwin")) {
            // The Wayland protocol tells only when a timeout has passed without input: from
            // then on the idle time grows with the clock.
            const auto fn
                = reinterpret_cast<win::PFN_GetLastInputInfo>(reinterpret_cast<void (*)()>(
                    win::GetProcAddress(win::GetModuleHandleA("user32"), "GetLastInputInfo")));
            QVERIFY(fn);
            const auto idle = [fn] {
                win::LASTINPUTINFO lii;
                lii.cbSize = 8;
                return fn(&lii) ? win::GetTickCount() - lii.dwTime : win::DWORD(-1);
            };
            QTRY_VERIFY_WITH_TIMEOUT(idle() >= 2000 && idle() < 60000, kDesktopWait);
            const win::DWORD first = idle();
            QTest::qWait(1000);
            const win::DWORD second = idle();
            QVERIFY2(second >= first + 900 && second <= first + 2000,
                     qPrintable(QStringLiteral("%1 then %2").arg(first).arg(second)));
#ifdef WENLO_SEAT_INPUT
            // Input from KWin's own seat, as a user's reaches it: the mouse and the
            // keyboard each end the idle time (a shift key, which types nothing).
            for (const QString& steps :
                 {QStringLiteral("move 700 500"), QStringLiteral("key 42 1 key 42 0")}) {
                const QStringList input = steps.split(QLatin1Char(' '));
                QTRY_VERIFY_WITH_TIMEOUT(idle() >= 2000 && idle() < 60000, kDesktopWait);
                QVERIFY2(QProcess::execute(QStringLiteral(WENLO_SEAT_INPUT), input) == 0,
                         qPrintable(steps));
                QTRY_VERIFY2_WITH_TIMEOUT(idle() < 1000, qPrintable(steps), kDesktopWait);
            }
#else
            qWarning("no input from KWin's seat was built (wenlo-seat-input): only the clock "
                     "was checked");
#endif
            platform::setBackend(nullptr);
            return;
        }
        if (m_session != QLatin1String("mutter")) {
            // No source but the pointer (XWayland has no MIT-SCREEN-SAVER): GetLastInputInfo
            // is reported missing.
            QVERIFY(!win::GetProcAddress(win::GetModuleHandleA("user32"), "GetLastInputInfo"));
            platform::setBackend(nullptr);
            return;
        }
        const auto fn = reinterpret_cast<win::PFN_GetLastInputInfo>(reinterpret_cast<void (*)()>(
            win::GetProcAddress(win::GetModuleHandleA("user32"), "GetLastInputInfo")));
        QVERIFY(fn);
        // Nobody touches this session, so its idle time only grows and ours lies between
        // two readings of the session's own client. Mutter may count a window of the
        // test going away as activity: a bracket broken that way is tried again.
        QString last;
        bool bracketed = false;
        for (int attempt = 0; attempt < 5 && !bracketed; ++attempt) {
            quint64 before = 0;
            quint64 after = 0;
            QVERIFY(mutterIdleTime(&before));
            win::LASTINPUTINFO lii;
            lii.cbSize = 8;
            QVERIFY(fn(&lii));
            const win::DWORD idle = win::GetTickCount() - lii.dwTime;
            QVERIFY(mutterIdleTime(&after));
            bracketed = before <= after && idle + 20 >= before && idle <= after + 20;
            last = QStringLiteral("%1 <= %2 <= %3").arg(before).arg(idle).arg(after);
        }
        platform::setBackend(nullptr);
        QVERIFY2(bracketed, qPrintable(last));
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
