// SPDX-License-Identifier: MIT
#include "idlewatchfixture.h"

#include <QCheckBox>
#include <QMetaMethod>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using namespace Wenlo;

// Drives the idlewatch plug-in against a simulated clock, so hours of idling cost no real time.
// init builds the desktop and the host, a test adds clients and calls make, and tickAtIdle places
// the last input and runs one tick. The outcome is then read from the host's global status, the
// broadcasts it recorded and the calls the clients recorded. With default settings the limits are
// 3 minutes (180 s) for Away and 10 minutes (600 s) for N/A.
class TestIdleWatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void descriptorAndObject();
    void settingsRoundTrip();
    void timerDrivesTheTick();
    void tickTable_data();
    void tickTable();
    void tenSecondTicksAcrossCounterWrap();
    void idleAcrossCounterWrap_data();
    void idleAcrossCounterWrap();
    void idleMeasures_data();
    void idleMeasures();
    void failedQueryChangesNothing_data();
    void failedQueryChangesNothing();
    void clientsCountedAgainDuringWalk();
    void alertQuery_data();
    void alertQuery();
    void withoutCorePlugin_data();
    void withoutCorePlugin();
    void destructionLeavesStatus();

private:
    Plugin* make(const char* settings = nullptr);
    // The slot is protected, so it is called by name through the meta-object, which ignores C++
    // access. A failing QVERIFY in a helper leaves just the helper; the calling test runs on.
    void tick() { QVERIFY(QMetaObject::invokeMethod(asObject(m_plugin), "timeout")); }
    // Moves the last input back instead of the clock forward, so a script may go from 601 s idle
    // straight to 0. The subtraction is modulo 2^32: at tick count 5000, 181 s gives 4294791296,
    // and the unsigned difference between the two is 181000 ms again.
    void tickAtIdle(unsigned seconds)
    {
        m_sim->setLastInputTick(m_sim->tickCount() - seconds * 1000);
        tick();
    }
    // The contact list takes ownership. The returned pointer stays good until cleanup clears the
    // list, so tests may read the recorded calls through it but must not delete it.
    RecordingClient* addClient(unsigned status, bool follows)
    {
        auto c = std::make_unique<RecordingClient>(QStringLiteral("client"), status, follows);
        RecordingClient* raw = c.get();
        getContacts()->addClient(std::move(c));
        return raw;
    }
    void setPageCheck(const char* box, bool on);

    // Owns what m_sim and m_host point into. Both are set again by init and must not be used once
    // cleanup has reset the desktop.
    std::unique_ptr<TestDesktop> m_desktop;
    platform::SimDesktop* m_sim = nullptr;
    FakeHost* m_host = nullptr;
    Plugin* m_plugin = nullptr;
    // Made on first use and deleted by cleanup; it also owns a page that setPageCheck left behind
    // when one of its checks failed.
    QWidget* m_pageParent = nullptr;
};

// The desktop has to exist before make runs, because the plug-in looks for the core while it is
// being created and FakeHost answers that lookup. The contact list is reached through getContacts
// and outlives a test, so it is emptied here as well as in cleanup.
void TestIdleWatch::init()
{
    m_desktop = std::make_unique<TestDesktop>();
    m_sim = &m_desktop->sim;
    m_host = &m_desktop->host;
    getContacts()->clearClients();
}

// The order matters: pages go before the plug-in that made them, and the plug-in goes while the
// host and the simulated desktop still exist. Deleting a null pointer does nothing, so tests that
// made no page or have already deleted the plug-in end here too, provided they set the member to
// null.
void TestIdleWatch::cleanup()
{
    delete m_pageParent;
    m_pageParent = nullptr;
    delete m_plugin;
    m_plugin = nullptr;
    getContacts()->clearClients();
    m_desktop.reset();
}

// Hands ownership to m_plugin without deleting what it held before, so a test that calls this
// twice has to delete the first plug-in itself. A null settings pointer creates the plug-in with
// its defaults.
Plugin* TestIdleWatch::make(const char* settings)
{
    m_plugin = freshIdleWatch().create(settings).release();
    return m_plugin;
}

// Goes through a real settings page, as a user would: build it, set one box, apply, drop it. Apply
// writes the whole page, not just the changed box, so the other values are stored again as shown.
// The parent is kept for the next call.
void TestIdleWatch::setPageCheck(const char* box, bool on)
{
    if (!m_pageParent)
        m_pageParent = new QWidget;
    QWidget* page = m_plugin->createConfigWindow(m_pageParent);
    QVERIFY(page);
    auto* check = page->findChild<QCheckBox*>(QLatin1String(box));
    QVERIFY(check);
    check->setChecked(on);
    QVERIFY(QMetaObject::invokeMethod(page, "apply"));
    delete page;
}

void TestIdleWatch::descriptorAndObject()
{
    TestHarness::PluginUnderTest module = freshIdleWatch();
    QVERIFY2(module.load(), qPrintable(module.errorString()));
    const PluginDescriptor* d = module.info();
    QVERIFY(d);
    QCOMPARE(d->title, "IdleWatch");
    QCOMPARE(d->description, "Plugin provides set away and N/A status after some idle time");
    QCOMPARE(d->version, "0.9.1");
    QCOMPARE(d->flags, 0u);

    // Calls the descriptor's create directly to pass a recognisable base and check that it comes
    // back from base(). The lookup list below proves that creation asks for the core exactly once.
    m_plugin = d->create(0x1234, 0xDEADBEEF, nullptr);
    QVERIFY(m_plugin);
    QCOMPARE(m_plugin->base(), 0x1234u);
    QCOMPARE(m_host->lookups, std::vector<std::string>{"_core"});

    // A cross-cast from Plugin to EventReceiver works only because the object derives from both;
    // it yields null otherwise.
    auto* receiver = dynamic_cast<EventReceiver*>(m_plugin);
    QVERIFY(receiver);
    QCOMPARE(receiver->priority(), 2048u);

    QObject* obj = asObject(m_plugin);
    QVERIFY(obj);
    QVERIFY(!obj->parent());
    QVERIFY(obj->objectName().isEmpty());
    const QMetaObject* mo = obj->metaObject();
    QCOMPARE(mo->className(), "IdleWatchPlugin");
    QCOMPARE(mo->superClass(), &QObject::staticMetaObject);
    // Counting from methodOffset leaves out what QObject brings along, so a signal or a second
    // slot added to the plug-in makes this fail.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 1);
    const QMetaMethod slot = mo->method(mo->methodOffset());
    QCOMPARE(slot.methodSignature(), QByteArray("timeout()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Protected);
    QCOMPARE(mo->propertyCount() - mo->propertyOffset(), 0);

    // Nothing is measured before the first tick.
    QVERIFY(m_host->statusChanges.empty());
}

// Rows that hold their default are left out of the text, so a plug-in made without settings gives
// an empty one. The sample differs from the default in all five rows (7 against 3 minutes, 25
// against 10, and three switches off) and so must come back whole and in this order.
void TestIdleWatch::settingsRoundTrip()
{
    QVERIFY(make(nullptr));
    QCOMPARE(m_plugin->getConfig(), std::string());
    delete m_plugin;
    const std::string text = "AwayTime=7\nEnableAway=false\nNATime=25\nEnableNA=false\n"
                             "DisableAlert=false\n";
    QVERIFY(make(text.c_str()));
    QCOMPARE(m_plugin->getConfig(), text);
    const std::string again = m_plugin->getConfig();
    delete m_plugin;
    QVERIFY(make(again.c_str()));
    QCOMPARE(m_plugin->getConfig(), text);
}

// The other tests call the slot by hand; this one proves that a repeating 10 s timer, a child of
// the plug-in, is what calls it in a real run.
void TestIdleWatch::timerDrivesTheTick()
{
    addClient(StatusOnline, true);
    QVERIFY(make());
    const auto timers = asObject(m_plugin)->findChildren<QTimer*>();
    QCOMPARE(timers.size(), 1);
    QTimer* timer = timers.first();
    QCOMPARE(timer->parent(), asObject(m_plugin));
    QCOMPARE(timer->interval(), 10000);
    QVERIFY(!timer->isSingleShot());
    QVERIFY(timer->isActive());

    // Only the interval differs from a real run: the timer's own signal reaches the tick.
    m_sim->setLastInputTick(m_sim->tickCount() - 181000);
    // Changing the interval of an active timer restarts it, so the first tick comes after about 5
    // ms. QTRY_COMPARE runs the event loop while it waits, without which no timer would fire.
    timer->setInterval(5);
    QTRY_COMPARE(m_host->core.globalStatus, unsigned(StatusAway));
}

// A script is a list of steps separated by blanks: "idle:status" runs one tick with that
// many seconds since the last input and expects that global status afterwards, applied
// when it differs from the one before ("idle:status!": applied even if equal); "=status"
// is the user choosing a status by hand; "+away", "-away", "+na", "-na" check or uncheck
// a box on the settings page and apply.
void TestIdleWatch::tickTable_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<unsigned>("start");
    QTest::addColumn<QString>("script");

    QTest::newRow("defaults: Away just after 180 s, N/A after 600 s, back on input")
        << QByteArray() << 40u << "10:40 180:40 181:30 190:30 600:30 601:10 90000:10 0:40 181:30";
    // Leaving needs more than 180 s and coming back needs less than 180 s, so exactly 180 s keeps
    // whichever status is in force.
    QTest::newRow("return threshold is strict") << QByteArray() << 40u << "181:30 180:30 179:40";
    QTest::newRow("DND replaced and restored") << QByteArray() << 20u << "181:30 601:10 3:20";
    // A single tick makes at most one change: at 601 s both limits are passed, yet Away comes
    // first and N/A waits for the next tick. The return goes to 50, the status before Away, not to
    // the Away in between.
    QTest::newRow("Occupied: Away first, then N/A, then restored")
        << QByteArray() << 50u << "601:30 611:10 0:50";
    QTest::newRow("Offline never changed") << QByteArray() << 1u << "181:1 601:1 100000:1 0:1";
    QTest::newRow("N/A never changed") << QByteArray() << 10u << "181:10 601:10 0:10";
    // Away chosen by hand is not taken for auto-away: with N/A due later than Away, or at the same
    // time as in the next row, it stays at 30 however long the user is gone.
    QTest::newRow("Away by hand, NATime above AwayTime")
        << QByteArray() << 30u << "181:30 601:30 100000:30 0:30";
    QTest::newRow("Away by hand, NATime equal to AwayTime")
        << QByteArray("NATime=3\n") << 30u << "181:30 100000:30 0:30";
    QTest::newRow("Away by hand, EnableAway off: N/A, then Away again")
        << QByteArray("EnableAway=false\n") << 30u << "600:30 601:10 0:30";
    // With the limits swapped, N/A comes at 181 s and passing the Away limit of 600 s must not
    // turn it back into Away. Its return uses its own limit of 3 minutes, so 180 keeps N/A and 179
    // ends it.
    QTest::newRow("NATime below AwayTime: N/A and nothing more")
        << QByteArray("AwayTime=10\nNATime=3\n") << 40u
        << "180:40 181:10 601:10 9000:10 180:10 179:40";
    QTest::newRow("NATime below AwayTime, Away by hand")
        << QByteArray("AwayTime=10\nNATime=3\n") << 30u << "181:10 601:10 0:30";
    QTest::newRow("both switches off") << QByteArray("EnableAway=false\nEnableNA=false\n") << 40u
                                       << "181:40 601:40 100000:40 0:40";
    QTest::newRow("EnableAway off")
        << QByteArray("EnableAway=false\n") << 40u << "181:40 600:40 601:10 599:40";
    QTest::newRow("EnableNA off") << QByteArray("EnableNA=false\n") << 40u
                                  << "601:30 100000:30 179:40";
    // At 599 s the N/A limit of 600 is no longer reached, so the status goes back to 40 although
    // 599 is far above the Away limit. The next tick starts over with Away at 609, and N/A follows
    // one tick later at 610.
    QTest::newRow("Away then N/A: input below NATime returns; one outcome a tick")
        << QByteArray() << 40u << "181:30 601:10 599:40 609:30 610:10";
    // With a limit of 0, one second is enough to leave, but no idle time is below 0, so auto-away
    // cannot end by itself. After N/A has taken over, its limit of 600 s ends it and 40 comes
    // back.
    QTest::newRow("zero minutes of Away")
        << QByteArray("AwayTime=0\n") << 40u << "0:40 1:30 0:30 601:10 0:40";
    // While the Away switch is off, its return check is off too, so input at 0 s leaves 30 in
    // place. N/A still remembers the status from before auto-away, hence 40 and not 30 at the end.
    QTest::newRow("Away switched off while auto-away ends only by N/A")
        << QByteArray() << 40u << "181:30 -away 0:30 100:30 601:10 0:40";
    QTest::newRow("N/A switched off while auto-N/A does not end")
        << QByteArray("EnableAway=false\n") << 40u << "601:10 -na 0:10 100000:10 +na 0:40";
    // The status to restore survives both switches being off; turning one back on lets the next
    // tick with recent input bring back 40.
    QTest::newRow("both switched off while Away then N/A")
        << QByteArray() << 40u << "181:30 601:10 -away -na 0:10 +away 0:40";
    QTest::newRow("status set by hand while auto-away is replaced on return")
        << QByteArray() << 40u << "181:30 =20 190:20 0:40";
    // The plug-in still counts itself as switched to N/A after the user picks 40, so 601 s brings
    // no Away. The return sets 40 over 40, which is a full change with calls and a broadcast; the
    // exclamation mark makes the test count it.
    QTest::newRow("status set by hand while auto-N/A: no Away over it")
        << QByteArray("AwayTime=10\nNATime=3\n") << 40u << "181:10 =40 601:40 0:40!";
    QTest::newRow("apply while switched changes nothing until the next tick")
        << QByteArray() << 40u << "181:30 +away +na 181:30 0:40";
}

// Runs one script against three clients. The one that does not follow stands between two that do,
// so a walk that stopped at it instead of skipping it would leave the last one behind.
void TestIdleWatch::tickTable()
{
    QFETCH(QByteArray, settings);
    QFETCH(unsigned, start);
    QFETCH(QString, script);

    m_host->core.globalStatus = start;
    RecordingClient* first = addClient(start, true);
    RecordingClient* own = addClient(StatusDND, false);
    RecordingClient* last = addClient(start, true);
    QVERIFY(make(settings.isNull() ? nullptr : settings.constData()));

    unsigned expected = start;
    // Running total of changes expected since the start. Comparing it with the recorded sizes
    // after each step also catches superfluous broadcasts and repeated calls.
    std::size_t changes = 0;
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const std::size_t before = changes;
        if (step.startsWith(QLatin1Char('='))) {
            expected = step.mid(1).toUInt();
            // Written straight into the fields, so a choice by hand adds no recorded call and no
            // broadcast, and the total stays as it is.
            m_host->core.globalStatus = first->status = last->status = expected;
        } else if (!step.contains(QLatin1Char(':'))) {
            const bool on = step.startsWith(QLatin1Char('+'));
            setPageCheck(step.mid(1) == QLatin1String("away") ? "chkAway" : "chkNA", on);
            // A failed check inside setPageCheck returns just from that helper, so the failure has
            // to be looked up here to stop the script.
            if (QTest::currentTestFailed())
                return;
        } else {
            const unsigned idle = step.section(QLatin1Char(':'), 0, 0).toUInt();
            QString outcome = step.section(QLatin1Char(':'), 1, 1);
            // Must be read before the next line, since remove strips the mark from outcome itself:
            // "40!" gives forced and then 40.
            const bool forced = outcome.endsWith(QLatin1Char('!'));
            const unsigned next = outcome.remove(QLatin1Char('!')).toUInt();
            tickAtIdle(idle);
            if (next != expected || forced)
                ++changes;
            expected = next;
        }
        const QByteArray where = step.toLatin1();
        QVERIFY2(m_host->core.globalStatus == expected, where);
        QVERIFY2(first->status == expected && last->status == expected, where);
        QVERIFY2(own->status == StatusDND && own->calls.empty(), where);
        QVERIFY2(m_host->statusChanges.size() == changes, where);
        QVERIFY2(first->calls.size() == changes && last->calls.size() == changes, where);
        if (changes > before) {
            // Announced once the new status is stored everywhere.
            QCOMPARE(m_host->statusChanges.back().globalStatus, expected);
            QCOMPARE(m_host->statusChanges.back().payload, nullptr);
            QVERIFY(first->calls.back().global && last->calls.back().global);
        }
    }
}

// Starts about 60 s before the 32-bit counter wraps and ticks as the real timer would. The first
// ticks above the limits are 190 and 610, so the change list has exactly three entries: Online at
// 10, Away at 190, N/A at 610.
void TestIdleWatch::tenSecondTicksAcrossCounterWrap()
{
    addClient(StatusOnline, true);
    m_sim->setTickCount(0xFFFFFFFFu - 60000);
    m_sim->pressKey();
    QVERIFY(make());

    std::vector<std::pair<unsigned, unsigned>> seen; // seconds since input, new status
    for (unsigned elapsed = 10; elapsed <= 700; elapsed += 10) {
        m_sim->advance(10000);
        tick();
        if (seen.empty() || seen.back().second != m_host->core.globalStatus)
            seen.push_back({elapsed, m_host->core.globalStatus});
    }
    QVERIFY(m_sim->tickCount() < 0x80000000u); // the counter did wrap
    const std::vector<std::pair<unsigned, unsigned>> want{{10, 40}, {190, 30}, {610, 10}};
    QCOMPARE(seen, want);

    m_sim->advance(3000);
    m_sim->moveCursor({400, 300});
    // The pointer moved 3 s after the previous tick, so this tick finds 7 s of idle time, not 10
    // and not 0.
    m_sim->advance(7000);
    tick();
    QCOMPARE(m_host->core.globalStatus, unsigned(StatusOnline));
}

void TestIdleWatch::idleAcrossCounterWrap_data()
{
    QTest::addColumn<unsigned>("now");
    QTest::addColumn<unsigned>("lastInput");
    QTest::addColumn<unsigned>("status");

    const unsigned beforeWrap = 0u - 176000u; // 176 s before the counter wraps to 0
    QTest::newRow("181 s over the wrap") << 5000u << beforeWrap << 30u;
    // 4999 plus 176000 is 180999 ms. Idle time counts in whole seconds, so this is 180, which is
    // not above the limit; one millisecond more, as in the row before, makes it 181.
    QTest::newRow("180.999 s over the wrap") << 4999u << beforeWrap << 40u;
    // 181000 minus 0xFFFFFFFF is 181001 modulo 2^32, again 181 whole seconds.
    QTest::newRow("input right at the top") << 181000u << 0xFFFFFFFFu << 30u;
    QTest::newRow("no wrap") << 0xFFFFFFFFu << 0xFFFFFFFFu - 181000u << 30u;
}

void TestIdleWatch::idleAcrossCounterWrap()
{
    QFETCH(unsigned, now);
    QFETCH(unsigned, lastInput);
    QFETCH(unsigned, status);

    QVERIFY(make());
    m_sim->setTickCount(now);
    m_sim->setLastInputTick(lastInput);
    tick();
    QCOMPARE(m_host->core.globalStatus, status);
}

void TestIdleWatch::idleMeasures_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("polling");

    QTest::newRow("last-input query") << QString() << false;
    QTest::newRow("desktop cannot tell the last input") << "input" << true;
    QTest::newRow("no GetLastInputInfo entry") << "entry" << true;
    QTest::newRow("no user32 module") << "user32" << true;
}

// Takes the last-input query away in three different ways and expects the same fallback from each:
// watching the cursor position. The faults are set before make, so the plug-in meets them from its
// creation on.
void TestIdleWatch::idleMeasures()
{
    QFETCH(QString, missing);
    QFETCH(bool, polling);

    if (missing == QLatin1String("input"))
        m_sim->setLastInputAvailable(false);
    else if (missing == QLatin1String("entry"))
        m_sim->setEntryAvailable("user32", "GetLastInputInfo", false);
    else if (missing == QLatin1String("user32"))
        m_sim->setModuleAvailable("user32", false);
    addClient(StatusOnline, true);
    // At the origin, where an empty memory of the pointer would also put it.
    m_sim->setCursorPos({0, 0});
    QVERIFY(make());

    // An hour without any input before the first tick: the query sees it at once, the
    // cursor poll takes its first look as a movement.
    m_sim->advance(3600 * 1000);
    tick();
    QCOMPARE(m_host->core.globalStatus, unsigned(polling ? StatusOnline : StatusAway));
    if (!polling) {
        // Keys count as input for the query.
        m_sim->pressKey();
        m_sim->advance(10000);
        tick();
        QCOMPARE(m_host->core.globalStatus, unsigned(StatusOnline));
        return;
    }

    // Keys alone do not count for the poll; idle grows in steps of the tick.
    unsigned awayAt = 0;
    // The first tick counted as a movement, so idle time starts there and grows by 10 s a tick:
    // 180 is not above the limit, 190 is. A key comes 5 s before each tick, which under the query
    // would keep idle time at 5 s. If Away never comes, the loop ends at 300 with awayAt still 0.
    for (unsigned elapsed = 10; elapsed <= 300 && !awayAt; elapsed += 10) {
        m_sim->advance(5000);
        m_sim->pressKey();
        m_sim->advance(5000);
        tick();
        if (m_host->core.globalStatus == StatusAway)
            awayAt = elapsed;
    }
    QCOMPARE(awayAt, 190u);

    // Setting the pointer where it already is is no movement.
    m_sim->setCursorPos({0, 0});
    m_sim->advance(10000);
    tick();
    QCOMPARE(m_host->core.globalStatus, unsigned(StatusAway));

    // Just one coordinate changes, so a comparison of x alone would miss it.
    m_sim->moveCursor({0, 1});
    m_sim->advance(10000);
    tick();
    QCOMPARE(m_host->core.globalStatus, unsigned(StatusOnline));
}

void TestIdleWatch::failedQueryChangesNothing_data()
{
    QTest::addColumn<unsigned>("idleBefore"); // seconds idle at the ticks before the failure
    QTest::addColumn<unsigned>("statusBefore");
    QTest::addColumn<unsigned>("idleAfter"); // once the query answers again
    QTest::addColumn<unsigned>("statusAfter");

    // An idleBefore of 0 means that no tick ran before the failure. After an hour of idling the
    // first working tick gives 30 and not 10, because one tick makes one change.
    QTest::newRow("from the first tick, then an hour idle") << 0u << 40u << 3600u << 30u;
    QTest::newRow("present, then recent input") << 5u << 40u << 20u << 40u;
    QTest::newRow("away, then still away") << 200u << 30u << 300u << 30u;
    QTest::newRow("away, then back") << 200u << 30u << 5u << 40u;
}

// Three ticks with a failing query must leave status, broadcasts and client calls as they were.
// The tick after it shows that the plug-in still knows whether it had switched to Away: 5 s of
// idle time then restores 40.
void TestIdleWatch::failedQueryChangesNothing()
{
    QFETCH(unsigned, idleBefore);
    QFETCH(unsigned, statusBefore);
    QFETCH(unsigned, idleAfter);
    QFETCH(unsigned, statusAfter);

    RecordingClient* client = addClient(StatusOnline, true);
    // Long after the machine started: a query that fails must not count from there.
    m_sim->setTickCount(50u * 24 * 3600 * 1000);
    QVERIFY(make());
    if (idleBefore)
        tickAtIdle(idleBefore);
    QCOMPARE(m_host->core.globalStatus, statusBefore);

    const std::size_t changes = m_host->statusChanges.size();
    const std::size_t calls = client->calls.size();
    m_sim->setLastInputFailing(true);
    for (int i = 0; i < 3; ++i) {
        m_sim->advance(10000);
        tick();
    }
    QCOMPARE(m_host->core.globalStatus, statusBefore);
    QCOMPARE(m_host->statusChanges.size(), changes);
    QCOMPARE(client->calls.size(), calls);

    m_sim->setLastInputFailing(false);
    tickAtIdle(idleAfter);
    QCOMPARE(m_host->core.globalStatus, statusAfter);
}

// A client whose status change brings another client online, as a protocol that logs
// in a second account would.
class SpawningClient : public RecordingClient {
public:
    SpawningClient() : RecordingClient(QStringLiteral("spawner"), StatusOnline, true) {}
    void setStatus(unsigned s, bool global) override
    {
        RecordingClient::setStatus(s, global);
        // Adds the second client just once. The contact list owns it; spawned is a plain pointer
        // for the test to look through.
        if (!spawned) {
            spawned = new RecordingClient(QStringLiteral("spawned"), StatusOnline, true);
            getContacts()->addClient(std::unique_ptr<Client>(spawned));
        }
    }
    RecordingClient* spawned = nullptr;
};

// The spawner is the only client when the tick starts. A walk that took the count of 1 beforehand
// would leave the new client Online, so the count has to be read again on the way.
void TestIdleWatch::clientsCountedAgainDuringWalk()
{
    auto owned = std::make_unique<SpawningClient>();
    SpawningClient* spawner = owned.get();
    getContacts()->addClient(std::move(owned));
    QVERIFY(make());
    tickAtIdle(181);
    QVERIFY(spawner->spawned);
    QCOMPARE(spawner->status, unsigned(StatusAway));
    QCOMPARE(spawner->spawned->status, unsigned(StatusAway));
}

// The first client that follows the global status decides alone: its status is the answer if it is
// Away, N/A, DND or Occupied, and 0 if it is Online or Offline. So "1 30" gives 0 although the
// second client is Away.
void TestIdleWatch::alertQuery_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("clients"); // "status" following, "(status)" not following
    QTest::addColumn<unsigned>("answer");

    QTest::newRow("first follower Away") << QByteArray() << "30 40" << 30u;
    QTest::newRow("first follower Online") << QByteArray() << "40 30" << 0u;
    QTest::newRow("first follower Offline") << QByteArray() << "1 30" << 0u;
    QTest::newRow("first follower N/A") << QByteArray() << "10" << 10u;
    QTest::newRow("first follower DND") << QByteArray() << "20" << 20u;
    QTest::newRow("first follower Occupied") << QByteArray() << "50" << 50u;
    QTest::newRow("non-followers skipped, Online follows") << QByteArray() << "(30) 40" << 0u;
    QTest::newRow("non-followers skipped, Away follows") << QByteArray() << "(40) 30" << 30u;
    QTest::newRow("no follower") << QByteArray() << "(30) (20)" << 0u;
    QTest::newRow("no client") << QByteArray() << "" << 0u;
    QTest::newRow("DisableAlert off") << QByteArray("DisableAlert=false\n") << "30" << 0u;
}

void TestIdleWatch::alertQuery()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, clients);
    QFETCH(unsigned, answer);

    for (QString c : clients.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool follows = !c.startsWith(QLatin1Char('('));
        c.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        addClient(c.toUInt(), follows);
    }
    // The query reads the client, not the global status.
    m_host->core.globalStatus = StatusAway;
    QVERIFY(make(settings.isNull() ? nullptr : settings.constData()));
    Event e(EventOnlineAlertQuery);
    // FakeHost returns null for this event, so a non-null answer comes from the plug-in.
    QCOMPARE(payloadInt(e.process()), std::uintptr_t(answer));

    Event other(EventHostReady);
    QCOMPARE(other.process(), nullptr);
}

void TestIdleWatch::withoutCorePlugin_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("nobody answers") << "none";
    QTest::newRow("record without a plug-in") << "null";
    QTest::newRow("a plug-in that is not the core") << "other";
}

// Covers three useless answers to the core lookup: none at all, a record with a null plug-in, and
// a plug-in of another type, which must not be used as the core.
void TestIdleWatch::withoutCorePlugin()
{
    QFETCH(QString, answer);

    Plugin other(7);
    if (answer == QLatin1String("none"))
        m_host->answerFind = false;
    else
        m_host->record.plugin = answer == QLatin1String("null") ? nullptr : &other;

    RecordingClient* client = addClient(StatusOnline, true);
    QVERIFY(make());
    // With a core these steps would bring Away, N/A, no change and a return, so they pass through
    // each kind of outcome.
    for (unsigned idle : {181u, 601u, 100000u, 0u})
        tickAtIdle(idle);
    QVERIFY(client->calls.empty());
    QCOMPARE(m_host->core.globalStatus, unsigned(StatusOnline));
    QVERIFY(m_host->statusChanges.empty());

    // Settings and the page work as ever.
    QVERIFY(!m_plugin->getConfig().size());
    m_pageParent = new QWidget;
    QVERIFY(m_plugin->createConfigWindow(m_pageParent));
}

// Deleting the plug-in while auto-away is in force must not restore 40: the count of one broadcast
// shows that nothing was announced on the way out. The QPointer turns null when the timer dies
// with its parent.
void TestIdleWatch::destructionLeavesStatus()
{
    RecordingClient* client = addClient(StatusOnline, true);
    QVERIFY(make());
    tickAtIdle(181);
    QCOMPARE(client->status, unsigned(StatusAway));
    const auto timer = QPointer<QTimer>(asObject(m_plugin)->findChild<QTimer*>());
    QVERIFY(timer);

    delete m_plugin;
    // Keeps cleanup from deleting the plug-in a second time.
    m_plugin = nullptr;
    QVERIFY(!timer);
    QCOMPARE(client->status, unsigned(StatusAway));
    QCOMPARE(m_host->core.globalStatus, unsigned(StatusAway));
    QCOMPARE(m_host->statusChanges.size(), std::size_t(1));
    // No longer a receiver: nobody suppresses the alert.
    Event e(EventOnlineAlertQuery);
    QCOMPARE(e.process(), nullptr);
}

QTEST_MAIN(TestIdleWatch)
#include "tst_idlewatch.moc"
