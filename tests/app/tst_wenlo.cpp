// SPDX-License-Identifier: MIT
// The wenlo executable as a user runs it: options, start and stop with every plug-in,
// and a configuration that survives being killed in the middle of a save.
#include "configfile.h"
#include "wenloconfig.h"

#include "privatedesktop.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Wenlo;

namespace {

using TestFiles::contents;

const QString wenlo = QStringLiteral(WENLO_BIN_DIR "/wenlo");
// The same program with the simulated desktop as well ("--desktop sim"), which the
// product's build does not have.
const QString wenloSim = QStringLiteral(WENLO_BIN_DIR "/wenlo-sim");

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// As on a text console or over ssh without X forwarding.
QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs wenlo (or `program`) to its end; a host that keeps running is stopped after `ms`
// milliseconds.
Run runWenlo(const QStringList& arguments, const QProcessEnvironment& env, int ms = 20000,
             const QString& program = wenlo)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(ms)) {
        ::kill(pid_t(p.processId()), SIGTERM);
        p.waitForFinished(10000);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Starts wenlo, lets it run a moment, ends it with SIGTERM as a desktop session does; false
// when it did not end (it is killed then).
bool runAndTerminate(QProcess& p, const QStringList& arguments)
{
    p.setProcessEnvironment(offscreen());
#if !defined(__SANITIZE_ADDRESS__)
    // A build that reads an endless device fails here instead of taking the machine's memory.
    p.setChildProcessModifier([] {
        const rlimit limit = {rlim_t(4) << 30, rlim_t(4) << 30};
        ::setrlimit(RLIMIT_AS, &limit);
    });
#endif
    p.start(wenlo, arguments);
    if (!p.waitForStarted(10000))
        return false;
    QTest::qWait(1500);
    ::kill(pid_t(p.processId()), SIGTERM);
    if (p.waitForFinished(15000))
        return true;
    p.kill();
    p.waitForFinished(5000);
    return false;
}

// Changes with every complete write: the file is replaced, never written in place.
ino_t fileId(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Chooses "Always on top" in the main window's menu, by the keyboard as a user does, until
// the window's stacking shows the new state (`above`).
bool chooseAlwaysOnTop(const TestHarness::PrivateDesktop& desktop, const QByteArray& window,
                       bool above)
{
    const auto isAbove = [&] {
        QByteArray state;
        desktop.run(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::fromLatin1(window), QStringLiteral("_NET_WM_STATE")},
            &state);
        return state.contains("_NET_WM_STATE_ABOVE");
    };
    // Again when a busy desktop opened the menu too late for the keys that followed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        desktop.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                         QString::fromLatin1(window)});
        desktop.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                         QStringLiteral("Escape"), QStringLiteral("alt+m")});
        QTest::qWait(300);
        // Settings..., New message..., Always on top.
        desktop.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                         QStringLiteral("Return")});
        for (int i = 0; i < 20; ++i) {
            if (isAbove() == above)
                return true;
            QTest::qWait(100);
        }
    }
    return false;
}

} // namespace

class TestWenlo : public QObject {
    Q_OBJECT
private slots:
    void helpListsOptions()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo, {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput();
        for (const char* option : {"--plugins", "--load", "--no-plugins", "--desktop", "--config",
                                   "--list-plugins", "--autosave", "--help-all"})
            QVERIFY2(out.contains(option), option);
        QVERIFY2(out.contains("2  a usage error"), out.constData());
        QVERIFY(!out.contains("--platform <"));

        // Qt's own options, and then the rest of the help.
        p.start(wenlo, {QStringLiteral("--help-all")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray all = p.readAllStandardOutput();
        for (const char* option : {"--plugins", "--platform <", "--qwindowgeometry <"})
            QVERIFY2(all.contains(option), option);
        QVERIFY2(all.contains("2  a usage error"), all.constData());
    }

    void listsBuiltPlugins()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo,
                {QStringLiteral("--list-plugins"), QStringLiteral("--plugins"),
                 QStringLiteral(WENLO_PLUGIN_DIR)});
        QVERIFY(p.waitForFinished(20000));
        const QByteArray out = p.readAllStandardOutput();
        QCOMPARE(p.exitCode(), 0);
        const QStringList files = QDir(QStringLiteral(WENLO_PLUGIN_DIR))
                                      .entryList({QStringLiteral("*.so")}, QDir::Files);
        for (const QString& f : files)
            QVERIFY2(out.contains(QFileInfo(f).completeBaseName().toUtf8() + ": "),
                     out.constData());
    }

    void loadsOneFile()
    {
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo,
                {QStringLiteral("--list-plugins"), QStringLiteral("--load"),
                 QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("fixture: Fixture 0.9.1\n"));
    }

    // No display at all, or one that is named but does not answer (a stale DISPLAY, a
    // compositor that has ended): the same as on a text console, never Qt's abort.
    void withoutDisplay_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out"); // contained in the output
        QTest::addColumn<QByteArray>("err"); // the whole error output, or empty: any
        const QString plugins = QStringLiteral(WENLO_PLUGIN_DIR);
        const QStringList list{QStringLiteral("--list-plugins"), QStringLiteral("--plugins"),
                               plugins};
        const QByteArray gone = ":65123";
        const QByteArray goneWayland = "wenlo-no-compositor";
        QTest::newRow("help") << QByteArray() << QByteArray()
                              << QStringList{QStringLiteral("--help")} << 0
                              << QByteArray("--list-plugins") << QByteArray();
        QTest::newRow("help with plug-in options")
            << QByteArray() << QByteArray()
            << QStringList{QStringLiteral("-h"), QStringLiteral("--plugins"), plugins} << 0
            << QByteArray("-b:<value>") << QByteArray();
        QTest::newRow("version") << QByteArray() << QByteArray()
                                 << QStringList{QStringLiteral("--version")} << 0
                                 << QByteArray("wenlo " WENLO_VERSION "\n") << QByteArray();
        QTest::newRow("list") << QByteArray() << QByteArray() << list << 0
                              << QByteArray("keepabove: ") << QByteArray();
        QTest::newRow("list, X server gone")
            << gone << goneWayland << list << 0 << QByteArray("keepabove: ") << QByteArray();
        const QByteArray noDisplayLine
            = "wenlo: no display to start on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
        QTest::newRow("start") << QByteArray() << QByteArray()
                               << QStringList{QStringLiteral("--no-plugins")} << 1 << QByteArray()
                               << noDisplayLine;
        QTest::newRow("start on the simulated desktop")
            << QByteArray() << QByteArray()
            << QStringList{QStringLiteral("--desktop"), QStringLiteral("sim"),
                           QStringLiteral("--plugins"), plugins}
            << 1 << QByteArray() << noDisplayLine;
        QTest::newRow("an unknown option")
            << QByteArray() << QByteArray()
            << QStringList{QStringLiteral("--no-plugins"), QStringLiteral("--bogus")} << 2
            << QByteArray() << QByteArray("wenlo: unknown option 'bogus' (see --help)\n");
        QTest::newRow("start, X server gone")
            << gone << QByteArray() << QStringList{QStringLiteral("--no-plugins")} << 1
            << QByteArray()
            << QByteArray("wenlo: no display to start on (nothing answers at DISPLAY "
                          "\":65123\")\n");
        QTest::newRow("start, X server and compositor gone")
            << gone << goneWayland << QStringList{QStringLiteral("--plugins"), plugins} << 1
            << QByteArray()
            << QByteArray("wenlo: no display to start on (nothing answers at DISPLAY "
                          "\":65123\" or WAYLAND_DISPLAY \"wenlo-no-compositor\")\n");
    }
    void withoutDisplay()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir dir;
        QProcessEnvironment env = noDisplay();
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        if (!wayland.isEmpty())
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(wayland));
        const bool sim = arguments.contains(QStringLiteral("sim"));
        const Run r = runWenlo(
            arguments
                + QStringList{QStringLiteral("--config"), dir.filePath(QStringLiteral("w.conf"))},
            env, 10000, sim ? wenloSim : wenlo);
        QVERIFY2(r.exitCode == exitCode, r.err.constData());
        QVERIFY2(r.out.contains(out), r.out.constData());
        if (!err.isEmpty())
            QCOMPARE(r.err, err);
    }

    // Arguments that would change nothing are refused with a message saying why, before
    // anything starts.
    void refusesArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown desktop")
            << QStringList{QStringLiteral("--desktop"), QStringLiteral("foo")}
            << QByteArray("wenlo: --desktop wants x11 or toolkit, not \"foo\"\n");
        // The simulated desktop is the tests' own.
        QTest::newRow("simulated desktop")
            << QStringList{QStringLiteral("--desktop"), QStringLiteral("sim")}
            << QByteArray("wenlo: --desktop wants x11 or toolkit, not \"sim\"\n");
        QTest::newRow("plug-in option value after a space")
            << QStringList{QStringLiteral("-b:"), QStringLiteral("/tmp/home")}
            << QByteArray("wenlo: -b: takes its value joined to it (-b:/tmp/home), not after a "
                          "space\n");
        QTest::newRow("stray argument")
            << QStringList{QStringLiteral("-b:/tmp/home"), QStringLiteral("extra")}
            << QByteArray("wenlo: unexpected argument \"extra\" (see --help)\n");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus")}
            << QByteArray("wenlo: unknown option 'bogus' (see --help)\n");
        // Values that would switch the periodic save off, or never end a timer.
        for (const char* seconds : {"abc", "-1", "0", "0.0004", "nan", "inf", "1e-300", "1e10"})
            QTest::newRow(qPrintable(QStringLiteral("--autosave %1").arg(QLatin1String(seconds))))
                << QStringList{QStringLiteral("--autosave"), QLatin1String(seconds)}
                << "wenlo: --autosave wants a number of seconds from 0.001 to 2147483, not \""
                    + QByteArray(seconds) + "\"\n";
    }
    void refusesArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("w.conf"));
        // The home-directory plug-in too, which makes its folder and .lock when it starts.
        QProcessEnvironment env = offscreen();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
        const Run r = runWenlo(arguments
                                   + QStringList{QStringLiteral("--load"),
                                                 QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so"),
                                                 QStringLiteral("--load"),
                                                 QStringLiteral(WENLO_PLUGIN_DIR "/__storeroot.so"),
                                                 QStringLiteral("--config"), config},
                               env, 10000);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.endsWith(message), r.err.constData());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Said at start, while the host runs on: the texts stay English.
    void reportsUnknownLanguage()
    {
        QTemporaryDir dir;
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo,
                {QStringLiteral("--lang"), QStringLiteral("xx"), QStringLiteral("--no-plugins"),
                 QStringLiteral("--config"), dir.filePath(QStringLiteral("w.conf"))});
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError())
                                     .contains("no translation for "
                                               "\"xx\""),
                                 10000);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }

    // A folder with no plug-in is named, by the listing and by a starting host.
    void namesFolderWithoutPlugins()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath(QStringLiteral("plugins"));
        QVERIFY(QDir().mkpath(empty));
        const QByteArray line = "no plug-ins found in " + QFile::encodeName(empty) + '\n';
        const Run list = runWenlo(
            {QStringLiteral("--list-plugins"), QStringLiteral("--plugins"), empty}, offscreen());
        QCOMPARE(list.exitCode, 1);
        QCOMPARE(list.out, QByteArray());
        QVERIFY2(list.err.endsWith("wenlo: " + line), list.err.constData());

        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(wenlo,
                {QStringLiteral("--plugins"), empty, QStringLiteral("--config"),
                 dir.filePath(QStringLiteral("w.conf"))});
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("wenlo: " + line),
                                 10000);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
    }

    void startsAndStopsWithEveryPlugin()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        QProcess p;
        QProcessEnvironment env = offscreen();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
        p.setProcessEnvironment(env);
        p.start(wenlo,
                {QStringLiteral("--plugins"), QStringLiteral(WENLO_PLUGIN_DIR),
                 QStringLiteral("--config"), config});
        QVERIFY(p.waitForStarted(10000));
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
        QVERIFY(sections.count("_core"));
    }

    // A change made from the menu reaches the disk whichever way the session ends: a
    // shutdown (SIGTERM), the terminal or login session closing (SIGHUP), the X server going
    // away, or a kill that leaves no time at all, once the save that follows a change came.
    void menuChangeSurvivesTheEnd_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("exitCode"); // -1: killed
        QTest::newRow("SIGTERM") << "TERM" << 0;
        QTest::newRow("SIGHUP") << "HUP" << 0;
        QTest::newRow("the X server killed") << "X" << 1;
        QTest::newRow("SIGKILL after the save") << "KILL" << -1;
    }
    void menuChangeSurvivesTheEnd()
    {
        QFETCH(QString, end);
        QFETCH(int, exitCode);
        TestHarness::PrivateDesktop desktop;
        QVERIFY2(desktop.isUp(), "no private desktop");
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        const QByteArray off = "KeepAbove=false\n";
        QVERIFY(TestFiles::write(config, "# wenlo configuration\n[keepabove]\n" + off));
        QProcess p;
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
        // Without its display Qt ends the process from inside the event loop: what lives then
        // is never freed, which a leak check of the sanitizer build would take for leaks.
        if (end == QLatin1String("X"))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS"))
                           + QStringLiteral(":detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.start(wenlo,
                {QStringLiteral("--load"), QStringLiteral(WENLO_PLUGIN_DIR "/keepabove.so"),
                 QStringLiteral("--config"), config});
        QVERIFY(p.waitForStarted(10000));
        const auto stop = qScopeGuard([&p] {
            p.kill();
            p.waitForFinished(10000);
        });
        const QByteArray window = desktop.waitForWindow(QStringLiteral("Wenlo"), p);
        QVERIFY2(!window.isEmpty(), "the main window did not show");

        // On, saved soon after; then off again within the second that keeps a second save
        // from following at once: only the end of the session saves that one.
        QVERIFY(chooseAlwaysOnTop(desktop, window, true));
        QTRY_VERIFY_WITH_TIMEOUT(!contents(config).contains(off), 5000);
        QVERIFY(chooseAlwaysOnTop(desktop, window, false));
        if (end == QLatin1String("X")) {
            QVERIFY(desktop.killXServer());
        } else if (end == QLatin1String("KILL")) {
            QTRY_VERIFY_WITH_TIMEOUT(contents(config).contains(off), 5000);
            p.kill();
        } else {
            ::kill(pid_t(p.processId()), end == QLatin1String("HUP") ? SIGHUP : SIGTERM);
        }
        QVERIFY(p.waitForFinished(15000));
        const QByteArray err = p.readAllStandardError();
        QVERIFY2((p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1) == exitCode,
                 err.constData());
        QVERIFY2(contents(config).contains("[keepabove]\n" + off), contents(config).constData());
        if (end == QLatin1String("X"))
            QVERIFY2(err.contains("wenlo: the display went away; the configuration was saved in "
                                  + QFile::encodeName(config) + '\n'),
                     err.constData());
    }

    // One wenlo per configuration folder. A second start there hands over to the running
    // one (its window, minimised, comes back to the front) and ends at once without
    // writing, so the first one's changes are what stays; a start after the first ended,
    // even killed, runs; another folder runs beside it.
    void oneInstancePerFolder_data()
    {
        QTest::addColumn<QString>("first"); // how the first one ends before the second start
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("handsOver");
        QTest::newRow("second start while the first runs") << "runs" << true << true;
        QTest::newRow("start after the first quit") << "TERM" << true << false;
        QTest::newRow("start after the first was killed") << "KILL" << true << false;
        QTest::newRow("another folder") << "runs" << false << false;
        // Holds the folder but cannot answer: the second does not run beside it.
        QTest::newRow("first one stopped") << "STOP" << true << false;
    }
    void oneInstancePerFolder()
    {
        QFETCH(QString, first);
        QFETCH(bool, sameFolder);
        QFETCH(bool, handsOver);
        TestHarness::PrivateDesktop desktop;
        QVERIFY2(desktop.isUp(), "no private desktop");
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString other = dir.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(other));
        const QString config = home + QStringLiteral("/wenlo.conf");
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
        const auto start = [&](QProcess& p, const QString& folder) {
            p.setProcessEnvironment(env);
            p.start(wenlo,
                    {QStringLiteral("-b:") + folder, QStringLiteral("--load"),
                     QStringLiteral(WENLO_PLUGIN_DIR "/__storeroot.so"), QStringLiteral("--load"),
                     QStringLiteral(WENLO_PLUGIN_DIR "/keepabove.so")});
            return p.waitForStarted(10000);
        };
        QProcess a;
        QProcess b;
        const auto stop = qScopeGuard([&] {
            for (QProcess* p : {&a, &b}) {
                p->kill();
                p->waitForFinished(10000);
            }
        });
        QVERIFY(start(a, home));
        const QByteArray window = desktop.waitForWindow(QStringLiteral("Wenlo"), a);
        QVERIFY2(!window.isEmpty(), "the first main window did not show");
        if (first == QLatin1String("runs")) {
            QVERIFY(desktop.xdotool(
                {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
        } else if (first == QLatin1String("STOP")) {
            ::kill(pid_t(a.processId()), SIGSTOP);
        } else {
            if (first == QLatin1String("KILL"))
                a.kill();
            else
                ::kill(pid_t(a.processId()), SIGTERM);
            QVERIFY(a.waitForFinished(15000));
        }
        const ino_t before = fileId(config);

        QVERIFY(start(b, sameFolder ? home : other));
        if (first == QLatin1String("STOP")) {
            QVERIFY(b.waitForFinished(20000));
            ::kill(pid_t(a.processId()), SIGCONT);
            const QByteArray err = b.readAllStandardError();
            QVERIFY2(b.exitCode() == 1, err.constData());
            QVERIFY2(err.contains("wenlo: another wenlo runs on " + QFile::encodeName(config)
                                  + " but does not answer\n"),
                     err.constData());
            QCOMPARE(fileId(config), before);
            return;
        }
        if (handsOver) {
            QVERIFY(b.waitForFinished(15000));
            const QByteArray err = b.readAllStandardError();
            QVERIFY2(b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0, err.constData());
            QVERIFY2(err.contains("wenlo: wenlo already runs on " + QFile::encodeName(config)
                                  + ": its window was brought to the front\n"),
                     err.constData());
            QCOMPARE(fileId(config), before);
            // Shown and active again.
            QCOMPARE(desktop.waitForWindow(QStringLiteral("Wenlo"), a, 10000), window);
            QByteArray active;
            QTRY_VERIFY_WITH_TIMEOUT(
                desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active)
                    && active.trimmed() == window,
                10000);
            // The first one's change is what its end saves.
            QVERIFY(chooseAlwaysOnTop(desktop, window, false));
            ::kill(pid_t(a.processId()), SIGTERM);
            QVERIFY(a.waitForFinished(15000));
            QCOMPARE(a.exitCode(), 0);
            QVERIFY2(contents(config).contains("[keepabove]\nKeepAbove=false\n"),
                     contents(config).constData());
            return;
        }
        // Runs, beside the first or after it.
        QVERIFY(!desktop.waitForWindow(QStringLiteral("Wenlo"), b).isEmpty());
        QCOMPARE(b.state(), QProcess::Running);
        if (first == QLatin1String("runs"))
            QCOMPARE(a.state(), QProcess::Running);
        // A third start goes to the second.
        QProcess c;
        QVERIFY(start(c, sameFolder ? home : other));
        QVERIFY(c.waitForFinished(15000));
        QCOMPARE(c.exitCode(), 0);
        QCOMPARE(b.state(), QProcess::Running);
        ::kill(pid_t(b.processId()), SIGTERM);
        QVERIFY(b.waitForFinished(15000));
        QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());
    }

    void specialConfigurationDoesNotHang_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to an endless device") << "zero";
    }

    void specialConfigurationDoesNotHang()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(config).constData(), 0600) == 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), config));
        QProcess p;
        const bool ended = runAndTerminate(
            p, {QStringLiteral("--no-plugins"), QStringLiteral("--config"), config});
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(ended, "wenlo did not end on SIGTERM");
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());
        QVERIFY2(
            err.contains(QFile::encodeName(config) + " is not a regular file; it was moved to "),
            err.constData());
        // Set aside as it was (the FIFO, or the link), and a real file saved in its place.
        const QStringList aside = QDir(dir.path())
                                      .entryList({QStringLiteral("wenlo.conf.broken-*")},
                                                 QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        const QFileInfo moved(dir.filePath(aside.first()));
        QVERIFY(kind == QLatin1String("fifo") ? !moved.isFile() : moved.isSymLink());
        ConfigFile::Sections sections;
        QString error;
        QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
        QVERIFY(sections.count("_core"));
    }

    void fullDiskAtExitIsReported()
    {
        TestFiles::SmallDisk disk("size=64k");
        if (!disk.mounted())
            QSKIP("mounting a small tmpfs needs root");
        const QString config = disk.path() + QStringLiteral("/wenlo.conf");
        // 9.9 KiB, most of it a plug-in's section that every save writes back.
        ConfigFile::Sections initial;
        for (int i = 0; i < 200; ++i)
            initial["other"] += "Key" + std::to_string(i) + "=\"" + std::string(40, 'x') + "\"\n";
        QString error;
        QVERIFY(ConfigFile::write(config, initial, &error));
        const QByteArray before = contents(config);
        QVERIFY(before.size() > 9000);
        QVERIFY(disk.fillLeaving(4096));
        QProcess p;
        QVERIFY(runAndTerminate(p,
                                {QStringLiteral("--no-plugins"), QStringLiteral("--config"), config,
                                 QStringLiteral("--autosave"), QStringLiteral("0.3")}));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 1, err.constData());
        QVERIFY2(err.contains("cannot save " + QFile::encodeName(config) + ": "
                              + QByteArray(std::strerror(ENOSPC))),
                 err.constData());
        QCOMPARE(contents(config), before);
    }

    void killedWhileSavingLeavesAWholeFile()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("wenlo.conf"));
        // A large settings text makes every save take a while.
        const std::string name(2 << 20, 'n');
        ConfigFile::Sections initial;
        initial["fixture"] = "Name=\"" + name + "\"\nCount=1\n";
        QString error;
        QVERIFY(ConfigFile::write(config, initial, &error));
        auto* rng = QRandomGenerator::global();
        for (int round = 0; round < 20; ++round) {
            QProcess p;
            p.setProcessEnvironment(offscreen());
            p.start(wenlo,
                    {QStringLiteral("--load"), QStringLiteral(WENLO_FIXTURE_DIR "/fixture.so"),
                     QStringLiteral("--config"), config, QStringLiteral("--autosave"),
                     QStringLiteral("0.005")});
            QVERIFY(p.waitForStarted(10000));
            QTest::qWait(300 + int(rng->bounded(200)));
            p.kill();
            QVERIFY(p.waitForFinished(10000));
            ConfigFile::Sections sections;
            QVERIFY2(ConfigFile::read(config, &sections, &error), qPrintable(error));
            QVERIFY(sections.count("fixture"));
            QCOMPARE(sections["fixture"], initial["fixture"]);
        }
        // No temporary file is left behind in a way that is read as the configuration.
        QVERIFY(QFile::exists(config));
    }
};

QTEST_GUILESS_MAIN(TestWenlo)
#include "tst_wenlo.moc"
