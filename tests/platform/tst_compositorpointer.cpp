// SPDX-License-Identifier: MIT
// Where KWin says the pointer is: a script of ours loaded while the place is wanted, which
// calls back as the seat's pointer moves; calls from anyone but KWin, and places no X
// coordinate can name, are refused; stopping or going unloads the script and removes its
// file. Without KWin nothing is known and nothing fails.
#include "compositorpointer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace win;
using namespace platform;

namespace {

const QString KWin = QStringLiteral("org.kde.KWin");

// Asks KWin over the session bus and waits for the answer. An error reply, as when no KWin owns
// the name, counts as not loaded.
bool scriptLoaded(const QString& pluginName)
{
    QDBusMessage call = QDBusMessage::createMethodCall(KWin, QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"),
                                                       QStringLiteral("isScriptLoaded"));
    call.setArguments({pluginName});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// Runs `text` as a script of its own in KWin.
bool runInKWin(const QByteArray& text, const QString& pluginName)
{
    // Static, so the folder and the script in it outlast this call: KWin is handed only a path.
    static QTemporaryDir dir;
    QFile file(dir.filePath(pluginName + QStringLiteral(".js")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    // Closing flushes what write() may only have buffered, so the whole script is on disk before
    // KWin is told its path.
    file.close();
    QDBusMessage load = QDBusMessage::createMethodCall(KWin, QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"),
                                                       QStringLiteral("loadScript"));
    load.setArguments({file.fileName(), pluginName});
    const QDBusMessage id = QDBusConnection::sessionBus().call(load);
    // The reply carries the script's number, and a negative one means it was not loaded.
    if (id.type() != QDBusMessage::ReplyMessage || id.arguments().value(0).toInt() < 0)
        return false;
    // Loading does not start a script. It gets an object of its own named by its number, so number
    // 3 is run through "/3".
    const QDBusMessage run = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        KWin, QStringLiteral("/%1").arg(id.arguments().value(0).toInt()),
        QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run")));
    return run.type() == QDBusMessage::ReplyMessage;
}

// The last place reported, whatever its age: the empty time is the clock's epoch. The result of
// position() is dropped, so -1,-1 is what callers see while no place is known, and they wait for x
// >= 0.
POINT known(const CompositorPointer& pointer)
{
    POINT p{-1, -1};
    pointer.position({}, &p);
    return p;
}

} // namespace

namespace win {
// In POINT's own namespace, so that argument-dependent lookup finds it from inside QCOMPARE's
// templates.
static bool operator==(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}
} // namespace win

namespace QTest {
// Lets a failed QCOMPARE print a place as "300,200". QTest frees the string with delete[], which
// is why it comes from qstrdup.
template<> char* toString(const POINT& p)
{
    return qstrdup(QByteArray::number(int(p.x)) + ',' + QByteArray::number(int(p.y)));
}
} // namespace QTest

// Called by a script in KWin to show that the calls it made earlier have been handled. The
// interface name here has to match the one the script passes to callDBus.
class Marker : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.wenlo.TestMarker")

public:
    bool called = false;

public slots:
    void done() { called = true; }
};

class TestCompositorPointer : public QObject {
    Q_OBJECT

    bool onKWin() const { return qgetenv("WENLO_SESSION") == "kwin"; }

private slots:
    void scriptNamesOnlyAUniqueName_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("taken");
        QTest::newRow("unique") << QStringLiteral(":1.42") << true;
        QTest::newRow("well-known") << QStringLiteral("org.example.Pointer") << false;
        // Put into the script unescaped, this would close the string literal and leave quit() as a
        // statement of its own.
        QTest::newRow("quote") << QStringLiteral(":1.4\"); quit(); (\"") << false;
        QTest::newRow("line") << QStringLiteral(":1.4\n") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void scriptNamesOnlyAUniqueName()
    {
        QFETCH(QString, service);
        QFETCH(bool, taken);
        // A refused name gives an empty script.
        const QByteArray text = CompositorPointer::script(service);
        QCOMPARE(!text.isEmpty(), taken);
        if (taken)
            QVERIFY(text.contains("callDBus(\"" + service.toLatin1() + "\""));
    }

    void followsTheSeatsPointerWhileWanted()
    {
        if (!onKWin())
            QSKIP("for the KWin session");
#ifndef WENLO_SEAT_INPUT
        QSKIP("no input from KWin's seat was built (wenlo-seat-input)");
#else
        CompositorPointer pointer;
        QCOMPARE(known(pointer), (POINT{-1, -1}));
        QProcess seat;
        seat.start(QStringLiteral(WENLO_SEAT_INPUT),
                   {QStringLiteral("move"), QStringLiteral("300"), QStringLiteral("200"),
                    QStringLiteral("wait"), QStringLiteral("move"), QStringLiteral("310"),
                    QStringLiteral("210"), QStringLiteral("move"), QStringLiteral("500"),
                    QStringLiteral("600"), QStringLiteral("wait")});
        QVERIFY(seat.waitForStarted(5000));
        // Runs on an early return from a failed check too, and before the process object is
        // destroyed. Closing the helper's input lets a pending wait end; kill() is for a helper
        // that still hangs.
        const auto endSeat = qScopeGuard([&] {
            seat.closeWriteChannel();
            if (!seat.waitForFinished(5000))
                seat.kill();
        });

        pointer.follow(true);
        QTRY_COMPARE_WITH_TIMEOUT(known(pointer), (POINT{300, 200}), 5000);
        // Both are read while the script is loaded, because they are needed after follow(false) to
        // check that it has gone.
        const QString name = pointer.pluginName();
        const QFileInfo file(pointer.scriptFile());
        QVERIFY(scriptLoaded(name));
        QVERIFY(file.exists());
        // In Qt's permission flags 0x0070 is the group and 0x0007 is others, so the folder must
        // give neither of them any access.
        QCOMPARE(QFileInfo(file.path()).permissions() & 0x0077, QFileDevice::Permissions());

        // Two moves in quick succession: the place it rests at comes, and soon.
        const auto since = CompositorPointer::Clock::now();
        // Ends the helper's first wait. It then moves to 310,210 and at once to 500,600, and only
        // the second place satisfies the check below.
        seat.write("\n");
        QTRY_COMPARE_WITH_TIMEOUT(known(pointer), (POINT{500, 600}), 1000);
        POINT p;
        // The report came after the time noted before the moves, so it counts. Asked for something
        // newer than this moment, position() has nothing to give, as the pointer is at rest.
        QVERIFY(pointer.position(since, &p));
        QVERIFY(!pointer.position(CompositorPointer::Clock::now(), &p));

        pointer.follow(false);
        QVERIFY(!pointer.position({}, &p));
        QTRY_VERIFY(!scriptLoaded(name));
        QVERIFY(!QFileInfo::exists(file.filePath()));
        QVERIFY(!QFileInfo::exists(file.path()));
        // Ends the helper's last wait, so that it can finish by itself.
        seat.write("\n");
#endif
    }

    void goingUnloadsTheScript()
    {
        if (!onKWin())
            QSKIP("for the KWin session");
        auto pointer = std::make_unique<CompositorPointer>();
        pointer->follow(true);
        // No input is sent here: a first report of wherever the pointer is will do.
        QTRY_VERIFY_WITH_TIMEOUT(known(*pointer).x >= 0, 5000);
        const QString name = pointer->pluginName();
        const QString folder = QFileInfo(pointer->scriptFile()).path();
        QVERIFY(scriptLoaded(name));
        // Right away, not on a later turn of an event loop that may not come.
        pointer.reset();
        QVERIFY(!scriptLoaded(name));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void onlyKWinsCallsInRangeCount()
    {
        if (!onKWin())
            QSKIP("for the KWin session");
        CompositorPointer pointer;
        pointer.follow(true);
        QTRY_VERIFY_WITH_TIMEOUT(known(pointer).x >= 0, 5000);
        // Compared again after the forged call, to show that a refused call leaves the known place
        // alone.
        const POINT before = known(pointer);
        // This process's unique bus name, the address at which both the forged call and KWin's
        // script reach the pointer object.
        const QString us = QDBusConnection::sessionBus().baseService();
        // Builds one script line with the arguments pasted in as they are: "7, 8" ends the line
        // with "moved", 7, 8);
        const auto moved = [&](const QString& args) {
            return QByteArrayLiteral("callDBus(\"") + us.toLatin1()
                + "\", \"/org/wenlo/CompositorPointer\", \"org.wenlo.CompositorPointer\", "
                  "\"moved\", "
                + args.toLatin1() + ");\n";
        };

        // Another client on the bus is not the compositor.
        QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        const auto disconnect
            = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("other")); });
        QDBusMessage forged = QDBusMessage::createMethodCall(
            us, QStringLiteral("/org/wenlo/CompositorPointer"),
            QStringLiteral("org.wenlo.CompositorPointer"), QStringLiteral("moved"));
        // A place well in range, so that only the sender can be the reason for the refusal.
        forged.setArguments({5, 5});
        // Answered by this thread's own event loop.
        QDBusPendingCall pending = other.asyncCall(forged);
        // The wait has to run the event loop: blocking for the reply would keep this same thread
        // from ever answering.
        QTRY_VERIFY(pending.isFinished());
        const QDBusMessage refused = pending.reply();
        QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        QCOMPARE(known(pointer), before);

        // KWin itself: a place in range, then two out of range, then a call to the marker,
        // which comes after them on the same connection.
        Marker marker;
        QVERIFY(QDBusConnection::sessionBus().registerObject(QStringLiteral("/test"), &marker,
                                                             QDBusConnection::ExportAllSlots));
        // X coordinates are signed 16-bit, -32768 to 32767, so 40000 and -40000 each fall outside
        // on one axis while the other value is fine. Had either call been accepted, the place
        // would no longer be 7,8 once the marker is reached.
        QVERIFY(runInKWin(moved(QStringLiteral("7, 8")) + moved(QStringLiteral("40000, 5"))
                              + moved(QStringLiteral("5, -40000")) + "callDBus(\"" + us.toLatin1()
                              + "\", \"/test\", \"org.wenlo.TestMarker\", \"done\");\n",
                          QStringLiteral("wenlo-test-calls")));
        QTRY_VERIFY_WITH_TIMEOUT(marker.called, 5000);
        QCOMPARE(known(pointer), (POINT{7, 8}));
        // This script was loaded by the test and not by the pointer object, so the test has to
        // unload it.
        QDBusMessage unload = QDBusMessage::createMethodCall(
            KWin, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
            QStringLiteral("unloadScript"));
        unload.setArguments({QStringLiteral("wenlo-test-calls")});
        QDBusConnection::sessionBus().call(unload);
    }

    void withoutKWinNothingIsKnown()
    {
        if (onKWin())
            QSKIP("for sessions without KWin");
        CompositorPointer pointer;
        pointer.follow(true);
        // That nothing arrives cannot be polled for, so a report gets half a second in which to
        // turn up.
        QTest::qWait(500);
        QCOMPARE(known(pointer), (POINT{-1, -1}));
        QVERIFY(pointer.pluginName().isEmpty());
        // Stopping must also be harmless when no script was ever loaded.
        pointer.follow(false);
    }
};

QTEST_MAIN(TestCompositorPointer)
#include "tst_compositorpointer.moc"
