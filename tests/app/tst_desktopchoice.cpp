// SPDX-License-Identifier: MIT
// Which platform and desktop the host runs on, and what it tells the user about the
// effects a desktop cannot show: Qt's xcb platform on a Wayland session with XWayland,
// never the simulated desktop unless asked for, one notice, the plug-ins' settings kept.
#include "configfile.h"
#include "hostharness.h"
#include "mainwindow.h"
#include "notice.h"
#include "platformchoice.h"

#include "platform/backend.h"
#include "platform/win.h"
#include "platform/qt/backendfactory.h"
#include "platform/qt/sessionidle.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Wenlo;

// Tests how the program settles on a Qt platform, a desktop backend and a source of idle time, and
// what a running host then reports. The environment decisions are driven by tables, with lambdas
// in place of the real display probes, so a row can fix which server answers and also check which
// ones were asked. The idle tests feed scripted sources into the shared tick arithmetic of
// SessionIdle. The last slots start whole Host objects on a temporary configuration and compare
// their messages, window and saved settings. Slots share the process, so those that change the
// environment or the logging rules put them back. The metatype lets SessionEnvironment be a column
// of the test tables.
Q_DECLARE_METATYPE(Wenlo::SessionEnvironment)

namespace {

// A source that answers with the next of its values, or not at all for -1.
class ScriptedIdle : public platform::SessionIdle {
public:
    // The list is used up from the front, one value for each call of msSinceInput, so its order is
    // the order of the calls a test makes.
    explicit ScriptedIdle(QList<qint64> answers) : m_answers(std::move(answers)) {}
    const char* name() const override { return "scripted"; }
    // On failure *ms is left as it was; the return value alone says whether there is an answer.
    bool msSinceInput(std::uint64_t* ms) override
    {
        // A script that has run out behaves like -1: the source goes silent and stays so.
        const qint64 v = m_answers.isEmpty() ? -1 : m_answers.takeFirst();
        if (v < 0)
            return false;
        *ms = std::uint64_t(v);
        return true;
    }

private:
    QList<qint64> m_answers;
};

// A source that is there, or made but not available.
class FoundIdle : public ScriptedIdle {
public:
    explicit FoundIdle(bool available) : ScriptedIdle({}), m_available(available) {}
    bool isAvailable() const override { return m_available; }

private:
    bool m_available;
};

} // namespace

class TestDesktopChoice : public QObject {
    Q_OBJECT
private slots:
    void platformChoice_data()
    {
        QTest::addColumn<SessionEnvironment>("env");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("asked");
        // Builds one row's environment in the order platform, Wayland display, X display, session
        // type, -platform given. Empty strings stand for variables that are not set.
        const auto env = [](const char* qpa, const char* wayland, const char* display,
                            const char* type, bool argument) {
            SessionEnvironment e;
            e.qpaPlatform = qpa;
            e.waylandDisplay = wayland;
            e.display = display;
            e.sessionType = type;
            e.platformArgument = argument;
            return e;
        };
        QTest::newRow("Wayland with XWayland")
            << env("", "wayland-0", ":1", "", false) << true << QByteArray("xcb") << true;
        // The session type alone marks the session as Wayland; WAYLAND_DISPLAY is empty here.
        QTest::newRow("Wayland session type with XWayland")
            << env("", "", ":1", "wayland", false) << true << QByteArray("xcb") << true;
        // The probe is asked and says no, so no platform is chosen: a DISPLAY that is merely set
        // is not enough for xcb.
        QTest::newRow("Wayland, X server gone")
            << env("", "wayland-0", ":1", "", false) << false << QByteArray() << true;
        // The probe would say yes, but with no DISPLAY there is nothing to ask it about, so it
        // must not be called.
        QTest::newRow("Wayland without DISPLAY")
            << env("", "wayland-0", "", "wayland", false) << true << QByteArray() << false;
        QTest::newRow("X11 session")
            << env("", "", ":0", "x11", false) << true << QByteArray() << false;
        // A choice the user made, here or by -platform in the next row, ends the decision before
        // the X server is probed, although everything else in the row would lead to xcb.
        QTest::newRow("user's QT_QPA_PLATFORM")
            << env("wayland", "wayland-0", ":1", "", false) << true << QByteArray() << false;
        QTest::newRow("user's -platform")
            << env("", "wayland-0", ":1", "", true) << true << QByteArray() << false;
        QTest::newRow("no session at all")
            << env("", "", "", "", false) << true << QByteArray() << false;
    }

    void platformChoice()
    {
        QFETCH(SessionEnvironment, env);
        QFETCH(bool, reachable);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, asked);
        QByteArray askedFor;
        // The probe notes the display it is given. askedFor stays empty when it is not called, so
        // the comparison below checks both that the right display was asked and that no needless
        // connection was tried.
        const QByteArray got = chooseQtPlatform(env, [&](const QByteArray& display) {
            askedFor = display;
            return reachable;
        });
        QCOMPARE(got, chosen);
        QCOMPARE(askedFor, asked ? env.display : QByteArray());
    }

    // Both spellings of the option count, with one dash or two. The bare word "wayland" without
    // the option in front does not. The arrays are writable and end in nullptr, as the argv of
    // main() does.
    void platformArgumentOnTheCommandLine()
    {
        char arg0[] = "wenlo";
        char arg1[] = "--platform";
        char arg2[] = "wayland";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        QVERIFY(sessionEnvironment(3, argv).platformArgument);
        char single[] = "-platform";
        char* argv2[] = {arg0, single, arg2, nullptr};
        QVERIFY(sessionEnvironment(3, argv2).platformArgument);
        char* argv3[] = {arg0, arg2, nullptr};
        QVERIFY(!sessionEnvironment(2, argv3).platformArgument);
    }

    // Which display servers are asked before the application object exists, and what the
    // user is told when none answers.
    void missingDisplay_data()
    {
        QTest::addColumn<SessionEnvironment>("env");
        QTest::addColumn<bool>("xAnswers");
        QTest::addColumn<bool>("waylandAnswers");
        QTest::addColumn<QByteArray>("missing");
        QTest::addColumn<QByteArray>("asked"); // the displays probed, in order
        // A null argument means that no -platform was given, so the flag and the name are both
        // derived from that one pointer.
        const auto env = [](const char* qpa, const char* wayland, const char* display,
                            const char* argument = nullptr, bool socket = false) {
            SessionEnvironment e;
            e.qpaPlatform = qpa;
            e.waylandDisplay = wayland;
            e.display = display;
            e.platformArgument = argument != nullptr;
            e.platformName = argument;
            e.waylandSocket = socket;
            return e;
        };
        // The X server is asked first, and its answer ends the search; with WAYLAND_DISPLAY also
        // set, the compositor is asked only after the X server has failed, as the next rows show.
        QTest::newRow("X server answers")
            << env("", "", ":1") << true << false << QByteArray() << QByteArray("x:1 ");
        QTest::newRow("X server gone")
            << env("", "", ":1") << false << false
            << QByteArray("nothing answers at DISPLAY \":1\"") << QByteArray("x:1 ");
        QTest::newRow("X server gone, compositor answers")
            << env("", "wayland-0", ":1") << false << true << QByteArray()
            << QByteArray("x:1 wwayland-0 ");
        QTest::newRow("both gone")
            << env("", "wayland-0", ":1") << false << false
            << QByteArray("nothing answers at DISPLAY \":1\" or WAYLAND_DISPLAY \"wayland-0\"")
            << QByteArray("x:1 wwayland-0 ");
        // Both probes would say yes, but neither may be called without a name, and the message
        // speaks of the unset variables instead of a server that does not answer.
        QTest::newRow("nothing named")
            << env("", "", "") << true << true
            << QByteArray("neither DISPLAY nor WAYLAND_DISPLAY is set") << QByteArray();
        // An inherited socket is display enough: nothing is probed and nothing is missing, though
        // both variables are empty and both probes would say no.
        QTest::newRow("handed a compositor's socket")
            << env("", "", "", nullptr, true) << false << false << QByteArray() << QByteArray();
        // Naming a platform narrows the search to its own kind of display. The compositor would
        // answer, but xcb cannot use it, so it is not asked.
        QTest::newRow("user's xcb, only a compositor")
            << env("xcb", "wayland-0", "") << true << true
            << QByteArray("the platform \"xcb\" has no display named for it") << QByteArray();
        // The reverse case: the X server at :1 would answer, but the user's choice is wayland, so
        // only the compositor is probed and only it is named in the message.
        QTest::newRow("user's wayland, its compositor gone")
            << env("wayland", "wayland-1", ":1") << true << false
            << QByteArray("nothing answers at WAYLAND_DISPLAY \"wayland-1\"")
            << QByteArray("wwayland-1 ");
        // One working entry of the list is enough. The X server is probed first even though
        // wayland stands first in the list, and since it answers, the compositor is not asked.
        QTest::newRow("user's list, second answers")
            << env("wayland;xcb", "wayland-1", ":1") << true << false << QByteArray()
            << QByteArray("x:1 ");
        // offscreen needs no display server, so empty variables are no fault and nothing is
        // probed.
        QTest::newRow("user's offscreen")
            << env("offscreen", "", "") << false << false << QByteArray() << QByteArray();
        // If QT_QPA_PLATFORM won, offscreen would need nothing and the result would be empty; the
        // complaint about :1 shows that the command line's xcb was used.
        QTest::newRow("-platform over QT_QPA_PLATFORM")
            << env("offscreen", "", ":1", "xcb") << false << false
            << QByteArray("nothing answers at DISPLAY \":1\"") << QByteArray("x:1 ");
    }

    void missingDisplay()
    {
        QFETCH(SessionEnvironment, env);
        QFETCH(bool, xAnswers);
        QFETCH(bool, waylandAnswers);
        QFETCH(QByteArray, missing);
        QFETCH(QByteArray, asked);
        QByteArray probed;
        // The qualification is needed: inside the class the plain name finds this slot, not the
        // function under test.
        const QByteArray got = Wenlo::missingDisplay(
            env,
            [&](const QByteArray& d) {
                // A letter for the kind of server and a space after each name put both probes into
                // one string, so "x:1 wwayland-0 " shows which were called, how often and in what
                // order.
                probed += "x" + d + ' ';
                return xAnswers;
            },
            [&](const QByteArray& d) {
                probed += "w" + d + ' ';
                return waylandAnswers;
            });
        QCOMPARE(got, missing);
        QCOMPARE(probed, asked);
    }

    void waylandSocketAnswers()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QString path = runtime.filePath(QStringLiteral("wayland-test"));
        // The directory exists but holds no socket yet, so this is the answer for a path that is
        // not there.
        QVERIFY(!waylandReachable(QFile::encodeName(path)));
        QLocalServer server;
        QVERIFY(server.listen(path));
        // Nothing here accepts the connection or speaks the Wayland protocol: a socket that is
        // listened on counts as an answer.
        QVERIFY(waylandReachable(QFile::encodeName(path)));
        // A bare name is looked for in XDG_RUNTIME_DIR, and only there.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // Both results are kept and checked only after the variable is restored. A failing QVERIFY
        // returns from the slot at once and would leave later tests with the changed environment.
        const bool named = waylandReachable("wayland-test");
        qunsetenv("XDG_RUNTIME_DIR");
        const bool withoutRuntime = waylandReachable("wayland-test");
        // qgetenv gives a null array for a variable that was not set. Putting that back with
        // qputenv would leave it set but empty, which is a different state.
        if (saved.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(named);
        QVERIFY(!withoutRuntime);
        server.close();
        // Once the server is closed, the path that answered before must no longer do so.
        QVERIFY(!waylandReachable(QFile::encodeName(path)));
    }

    // Runs the real X probe, which the table tests above replace with lambdas. Both forms of a
    // display name must come back as a plain false.
    void noServerIsNotReachable()
    {
        // A display number nobody serves, and one named by a socket that does not exist.
        QVERIFY(!xServerReachable(":65123"));
        QVERIFY(!xServerReachable("unix:/nonexistent/socket"));
    }

    // Ticks are 32-bit milliseconds that wrap around, while the idle time is 64-bit, so the rows
    // cover both the wrap and an idle time too long for a tick.
    void lastInputTick_data()
    {
        QTest::addColumn<quint32>("now");
        QTest::addColumn<quint64>("idle");
        QTest::addColumn<quint32>("tick");
        QTest::newRow("plain") << 100000u << quint64(2500) << 97500u;
        QTest::newRow("no idle") << 100000u << quint64(0) << 100000u;
        // 1000 - 3000 is -2000, which modulo 2^32 is 0xFFFFF830: the input came before the counter
        // went through zero.
        QTest::newRow("counter wrapped since the input") << 1000u << quint64(3000) << 0xFFFFF830u;
        // 60 days: past the counter's range, held at its largest value.
        QTest::newRow("longer than the counter holds")
            << 5000u << quint64(60) * 24 * 3600 * 1000 << 5001u;
    }

    void lastInputTick()
    {
        QFETCH(quint32, now);
        QFETCH(quint64, idle);
        QFETCH(quint32, tick);
        QCOMPARE(platform::lastInputTickFor(now, idle), tick);
        // What GetLastInputInfo's caller computes from it: the idle time, or the most the
        // counter can hold.
        QCOMPARE(quint64(quint32(now - tick)), std::min<quint64>(idle, 0xFFFFFFFFu));
    }

    void firstAnswerStandsWhenTheFirstCallFails()
    {
        // Found with an answer of 2 s idle; the first call after it goes unanswered.
        ScriptedIdle idle({-1, -1, 1000});
        // Hands over the answer got while the source was being looked for, so that it is not lost
        // if the next call fails.
        idle.keepFirstAnswer(2000);
        // Time passes between the kept answer and its first use, and has to be added to the 2000
        // ms.
        QTest::qSleep(50);
        win::DWORD tick = 0;
        QVERIFY(idle.lastInputTick(100000, &tick));
        // At least 2000 + 50 ms of idle time. The upper bound leaves room for a slow machine and
        // also catches a tick later than 100000, where the unsigned difference would be huge.
        QVERIFY2(100000 - tick >= 2050 && 100000 - tick < 60000, qPrintable(QString::number(tick)));
        // It stands like any answer while the source says nothing, and a fresh one wins.
        const win::DWORD first = tick;
        // The clock has moved on by 10000 but the tick must not: what is kept is the moment of the
        // input, not the length of the idle time.
        QVERIFY(idle.lastInputTick(110000, &tick));
        QCOMPARE(tick, first);
        QVERIFY(idle.lastInputTick(120000, &tick));
        // The script now answers 1000, and 120000 - 1000 = 119000 replaces the kept moment.
        QCOMPARE(tick, 119000u);
    }

    void freshAnswerWinsOverTheFirst()
    {
        ScriptedIdle idle({500});
        idle.keepFirstAnswer(2000);
        win::DWORD tick = 0;
        QVERIFY(idle.lastInputTick(100000, &tick));
        // 100000 - 500: the kept 2000 ms play no part once the source itself answers.
        QCOMPARE(tick, 99500u);
    }

    void sourceThatStopsAnsweringKeepsTheLastInput()
    {
        // One value for each of the five calls below: silent, 2 s idle, silent twice, then input
        // just now.
        ScriptedIdle idle({-1, 2000, -1, -1, 0});
        win::DWORD tick = 12345;
        // Before any answer there is nothing to tell.
        QVERIFY(!idle.lastInputTick(10000, &tick));
        // A failed call leaves the caller's variable alone, which the odd starting value makes
        // visible.
        QCOMPARE(tick, 12345u);
        QVERIFY(idle.lastInputTick(10000, &tick));
        QCOMPARE(tick, 8000u);
        // No answer: the input of the last one stands, so the idle time goes on growing.
        QVERIFY(idle.lastInputTick(20000, &tick));
        // With the tick still at 8000, the idle time a caller computes is 12000 ms here and 22000
        // ms at the next call.
        QCOMPARE(tick, 8000u);
        QVERIFY(idle.lastInputTick(30000, &tick));
        QCOMPARE(tick, 8000u);
        QVERIFY(idle.lastInputTick(40000, &tick));
        QCOMPARE(tick, 40000u);
    }

    // Each candidate is "-" (cannot be made), "n" (made, not available) or "y"; the one
    // kept is the first "y", and none after it is made.
    void idleSourceIsTheFirstAvailable_data()
    {
        QTest::addColumn<QString>("candidates");
        QTest::addColumn<int>("chosen"); // -1: none
        QTest::addColumn<QString>("made");
        QTest::newRow("first") << "yy" << 0 << "y";
        QTest::newRow("first cannot be made") << "-y" << 1 << "-y";
        QTest::newRow("first made but not available") << "nyy" << 1 << "ny";
        // The last candidate is made and then dropped, so the result is null and not a source that
        // cannot answer.
        QTest::newRow("none") << "-n" << -1 << "-n";
        QTest::newRow("no candidates") << "" << -1 << "";
    }
    void idleSourceIsTheFirstAvailable()
    {
        QFETCH(QString, candidates);
        QFETCH(int, chosen);
        QFETCH(QString, made);
        // Only labels for the candidates; the array limits a row to three of them.
        static const char* const names[] = {"first", "second", "third"};
        QString tried;
        std::vector<platform::IdleCandidate> list;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const QChar kind = candidates.at(i);
            // Putting a factory in the list makes nothing; tried grows only when chooseIdleSource
            // calls one. kind is captured by value because the loop variable is gone by then,
            // while tried has to be shared.
            list.push_back({names[i], [&tried, kind]() -> std::unique_ptr<platform::SessionIdle> {
                                tried += kind;
                                if (kind == QLatin1Char('-'))
                                    return nullptr;
                                return std::make_unique<FoundIdle>(kind == QLatin1Char('y'));
                            }});
        }
        const std::unique_ptr<platform::SessionIdle> source = platform::chooseIdleSource(list);
        // The record has to stop at the candidate that was kept. For "nyy" it is "ny", which shows
        // that the third was never made and that the second was the one chosen.
        QCOMPARE(tried, made);
        if (chosen < 0) {
            QVERIFY(!source);
        } else {
            QVERIFY(source);
            QVERIFY(source->isAvailable());
        }
    }

    // The desktop for what was asked (nothing, or a name), off any X11 display: what runs,
    // and which desktop was passed over and why.
    void desktopChoice_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<QString>("passedOver");
        QTest::addColumn<int>("failure");
        // With no name given, x11 is tried first and passed over as not meant for this session. In
        // the next row the same desktop was asked for by name, so the reason is that it cannot be
        // reached. Both end on the toolkit.
        QTest::newRow("default") << QString() << QByteArray("toolkit") << QStringLiteral("x11")
                                 << int(platform::BackendFailure::NotHere);
        QTest::newRow("x11 asked for")
            << QStringLiteral("x11") << QByteArray("toolkit") << QStringLiteral("x11")
            << int(platform::BackendFailure::Unreachable);
        QTest::newRow("toolkit") << QStringLiteral("toolkit") << QByteArray("toolkit") << QString()
                                 << int(platform::BackendFailure::None);
        QTest::newRow("registered") << QStringLiteral("sim") << QByteArray("sim") << QString()
                                    << int(platform::BackendFailure::None);
        // A name that no desktop is registered under still gives a working desktop, and passedOver
        // keeps the name for a message to the user.
        QTest::newRow("unknown") << QStringLiteral("nonesuch") << QByteArray("toolkit")
                                 << QStringLiteral("nonesuch")
                                 << int(platform::BackendFailure::NotBuilt);
    }
    void desktopChoice()
    {
        QFETCH(QString, asked);
        QFETCH(QByteArray, desktop);
        QFETCH(QString, passedOver);
        QFETCH(int, failure);
        // The name "sim" is known only after this registration. It is done for every row, so the
        // other rows also show that a registered simulation is not picked unasked.
        TestHarness::registerSimDesktop();
        const platform::DesktopChoice choice = platform::chooseDesktop(asked.toStdString());
        QVERIFY(choice.desktop);
        QCOMPARE(QByteArray(choice.desktop->name()), desktop);
        QCOMPARE(QString::fromStdString(choice.passedOver), passedOver);
        QCOMPARE(int(choice.failure), failure);
    }

    // Told only to a log that is asked for.
    void desktopChoiceIsLogged()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("wenlo.platform.debug=true"));
        // A guard rather than a last line, because a failing check leaves the slot early and the
        // debug output would stay on for the slots after it.
        const auto reset = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        // In Qt Test an expected message that does not arrive fails the test, so these two lines
        // are the real checks, and they have to come before the call that logs.
        QTest::ignoreMessage(QtDebugMsg, "desktop x11: not for this session");
        QTest::ignoreMessage(QtDebugMsg, "desktop: toolkit");
        QVERIFY(platform::chooseDesktop().desktop);
    }

    // Off any X11 display (here Qt's offscreen platform) the host runs on the toolkit's
    // own windows, says so and which effects of its plug-ins cannot show, and gives every
    // plug-in's settings back as it got them.
    void withoutX11TheHostRunsWithoutEffectsAndKeepsTheSettings()
    {
        QTemporaryDir dir;
        ConfigFile::Sections initial;
        initial["keepabove"] = "InTask=true\nContainerKeepAbove=true\n";
        initial["transparent"] = "Transparency=40\n";
        initial["edgebar"] = "State=0\nAutoHide=true\n";
        initial["idlewatch"] = "AwayTime=1\nNATime=2\n";
        HostOptions options;
        QString error;
        QVERIFY2(TestHarness::effectHostIn(dir, initial, &options, &error), qPrintable(error));
        const QString config = options.configPath;
        QStringList told;
        {
            Host host(options);
            // Connected before start(), since the notices are sent while the host starts; told is
            // then compared with the list the host keeps itself.
            connect(&host, &Host::message, this, [&](const QString& m) { told << m; });
            QVERIFY(host.start());
            QCOMPARE(host.desktop()->name(), "toolkit");
            QVERIFY(!TestHarness::simDesktopOf(host));
            // The backend that the platform functions use has to be the host's own desktop, not
            // one left over from an earlier choice.
            QCOMPARE(platform::backend(), host.desktop());
            // One message for the platform and one for the effects of the plug-ins, however many
            // effects there are.
            QCOMPARE(told.size(), 2);
            QVERIFY2(told[0].contains(QStringLiteral("offscreen"))
                         && told[0].contains(QStringLiteral("no desktop effects")),
                     qPrintable(told[0]));
            for (const char* effect :
                 {"always on top", "translucency", "docking", "idle time from keyboard and mouse"})
                QVERIFY2(told[1].contains(QLatin1String(effect)), effect);
            QCOMPARE(host.messages(), told);
            // In the window as well.
            auto* bar = host.mainWindow()->findChild<NoticeBar*>();
            QVERIFY(bar);
            QCOMPARE(bar->notices(), told);
            // Nothing the desktop cannot do is done: the window is not kept on top, not
            // translucent and not docked, whatever the settings say.
            win::RECT area;
            QVERIFY(win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &area, 0));
            const QScreen* screen = QGuiApplication::primaryScreen();
            // A docked window would reserve a strip of the screen and make the work area smaller.
            // Equal rectangles show that edgebar has reserved nothing.
            QCOMPARE(QRect(int(area.left), int(area.top), int(area.right - area.left),
                           int(area.bottom - area.top)),
                     screen->availableGeometry());
            host.stop();
        }
        // Read only after the host was stopped and destroyed at the end of the block, so the file
        // holds what the plug-ins saved last.
        ConfigFile::Sections after;
        QVERIFY2(ConfigFile::read(config, &after, &error), qPrintable(error));
        for (const auto& [name, text] : initial) {
            // Each plug-in writes its whole table; what it was given is in it unchanged.
            const QString saved = QString::fromStdString(after[name]);
            // Compared line by line, since a plug-in may write more keys than it was given and in
            // another order. For keepabove, "InTask=true" has to be a whole line of the saved
            // text.
            for (const QString& line :
                 QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                QVERIFY2(saved.split(QLatin1Char('\n')).contains(line),
                         qPrintable(name.c_str() + QStringLiteral(": ") + line
                                    + QStringLiteral(" not in ") + saved));
        }
    }

    void simulatedDesktopOnlyWhenAskedFor()
    {
        QTemporaryDir dir;
        Host host(TestHarness::simHostOptions(dir.filePath(QStringLiteral("wenlo.conf"))));
        QVERIFY(host.start());
        QCOMPARE(host.desktop()->name(), "sim");
        QVERIFY(TestHarness::simDesktopOf(host));
        // The simulation can show every effect asked of it here, so there is nothing to tell the
        // user.
        QVERIFY2(host.messages().isEmpty(), qPrintable(host.messages().join('\n')));
    }

    void noNoticeForEffectsOfPluginsNotLoaded()
    {
        QTemporaryDir dir;
        HostOptions options;
        // Only one plug-in is loaded, and it needs none of the missing effects, so the second
        // message of the test above must not appear.
        options.pluginFiles = {TestHarness::pluginPath(QStringLiteral("background"))};
        options.configPath = dir.filePath(QStringLiteral("wenlo.conf"));
        Host host(options);
        QVERIFY(host.start());
        QCOMPARE(host.desktop()->name(), "toolkit");
        // Only the line about the platform.
        QCOMPARE(host.messages().size(), 1);
    }
};

// Creates the application object before any slot runs, which the screen and the host windows need,
// and then calls the slots in the order they are declared.
QTEST_MAIN(TestDesktopChoice)
#include "tst_desktopchoice.moc"
