// SPDX-License-Identifier: MIT
// The X11 idle time: asked over a connection of its own, and while nobody touches keyboard
// or mouse answered from the server's silence (an alarm on its IDLETIME counter) instead of
// a round trip; input ends that at once.
#include "idle.h"
#include "x11probe.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <xcb/sync.h>

#include <cstdlib>
#include <memory>

using namespace win;
using namespace platform;

namespace {

bool moveMouse(int x, int y)
{
    return x11probe::exec(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

DWORD idleOf(const X11Idle& idle)
{
    DWORD ms = 0;
    return idle.msSinceInput(&ms) ? ms : DWORD(-1);
}

// Waits until the server has seen no input for `ms`.
void waitIdle(const X11Idle& idle, DWORD ms)
{
    QElapsedTimer t;
    t.start();
    while (idleOf(idle) < ms && t.elapsed() < 10000)
        QTest::qWait(50);
}

} // namespace

class TestX11Idle : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_idle = std::make_unique<X11Idle>(x11probe::connection(), x11probe::root());
        QVERIFY(m_idle->isAvailable());
        QVERIFY(m_idle->hasOwnConnection());
        QVERIFY(m_idle->usesAlarm());
    }
    void cleanup() { m_idle.reset(); }

    void quietAnswersWithoutAsking();
    void inputIsSeenAtOnce_data();
    void inputIsSeenAtOnce();
    void silenceIsCheckedNowAndThen();
    void shortIdleIsAlwaysAsked();
    void twoAtOnce();
    void alarmThatMissesInputIsTrustedNoMore();

private:
    std::unique_ptr<X11Idle> m_idle;
};

void TestX11Idle::quietAnswersWithoutAsking()
{
    QVERIFY(moveMouse(10, 10));
    QTest::qWait(1200);
    const DWORD first = idleOf(*m_idle);
    QVERIFY(m_idle->lastAnswerAsked());
    QVERIFY2(first >= 1100 && first < 5000, qPrintable(QString::number(first)));
    QElapsedTimer t;
    t.start();
    QTest::qWait(300);
    const DWORD second = idleOf(*m_idle);
    const qint64 waited = t.elapsed();
    QVERIFY(!m_idle->lastAnswerAsked());
    QVERIFY2(
        qint64(second - first) >= waited - 5 && qint64(second - first) <= waited + 50,
        qPrintable(QStringLiteral("%1 then %2 after %3 ms").arg(first).arg(second).arg(waited)));
}

// Several rounds: the alarm reports once and has to be set again for the next input.
void TestX11Idle::inputIsSeenAtOnce_data()
{
    QTest::addColumn<int>("rounds");
    QTest::newRow("once") << 1;
    QTest::newRow("three times") << 3;
}

void TestX11Idle::inputIsSeenAtOnce()
{
    QFETCH(int, rounds);
    for (int round = 0; round < rounds; ++round) {
        waitIdle(*m_idle, 1100);
        QVERIFY(idleOf(*m_idle) >= 1100);
        QVERIFY(idleOf(*m_idle) >= 1100);
        QVERIFY(!m_idle->lastAnswerAsked());
        QVERIFY(moveMouse(100 + round, 100));
        // The server reports the input as soon as it has handled it, which on a busy machine
        // may be a moment after xdotool has ended.
        QTRY_VERIFY_WITH_TIMEOUT(idleOf(*m_idle) < 500, 2000);
        QVERIFY(m_idle->lastAnswerAsked());
    }
}

void TestX11Idle::silenceIsCheckedNowAndThen()
{
    m_idle = std::make_unique<X11Idle>(x11probe::connection(), x11probe::root(), 400);
    QVERIFY(moveMouse(30, 30));
    QTest::qWait(1200);
    idleOf(*m_idle);
    QVERIFY(m_idle->lastAnswerAsked());
    QTest::qWait(100);
    idleOf(*m_idle);
    QVERIFY(!m_idle->lastAnswerAsked());
    QTest::qWait(400);
    const DWORD checked = idleOf(*m_idle);
    QVERIFY(m_idle->lastAnswerAsked());
    QVERIFY(checked >= 1500);
    QVERIFY(m_idle->usesAlarm());
}

void TestX11Idle::shortIdleIsAlwaysAsked()
{
    QVERIFY(moveMouse(20, 20));
    QVERIFY(idleOf(*m_idle) < 1000);
    QVERIFY(m_idle->lastAnswerAsked());
    QVERIFY(idleOf(*m_idle) < 1000);
    QVERIFY(m_idle->lastAnswerAsked());
}

// Each has its own connection and alarm: one's input report does not get lost in the other.
void TestX11Idle::twoAtOnce()
{
    X11Idle other(x11probe::connection(), x11probe::root());
    waitIdle(*m_idle, 1100);
    idleOf(*m_idle);
    idleOf(other);
    QVERIFY(idleOf(*m_idle) >= 1100 && !m_idle->lastAnswerAsked());
    QVERIFY(idleOf(other) >= 1100 && !other.lastAnswerAsked());
    QVERIFY(moveMouse(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(idleOf(other) < 500, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(idleOf(*m_idle) < 500, 2000);
}

// The alarm the X11Idle of this test made on its own connection: the first id of that
// connection, its resource base. No other client of a private server makes an alarm its
// first resource, so the bases of all client slots are tried in turn.
xcb_sync_alarm_t findAlarm()
{
    xcb_connection_t* c = x11probe::connection();
    const std::uint32_t step = xcb_get_setup(c)->resource_id_mask + 1;
    for (std::uint64_t base = step; base < (std::uint64_t(1) << 29); base += step) {
        // Errors taken here, not left in the probe connection's event queue.
        xcb_generic_error_t* error = nullptr;
        xcb_sync_query_alarm_reply_t* reply = xcb_sync_query_alarm_reply(
            c, xcb_sync_query_alarm(c, xcb_sync_alarm_t(base)), &error);
        const bool found = reply != nullptr;
        std::free(reply);
        std::free(error);
        if (found)
            return xcb_sync_alarm_t(base);
    }
    return 0;
}

// A server whose alarm stays silent at an input: the check of the silence finds the input,
// and from then on every answer is asked for.
void TestX11Idle::alarmThatMissesInputIsTrustedNoMore()
{
    // The alarm of the one made for every case goes with its connection.
    m_idle.reset();
    QTRY_COMPARE_WITH_TIMEOUT(findAlarm(), xcb_sync_alarm_t(0), 2000);
    m_idle = std::make_unique<X11Idle>(x11probe::connection(), x11probe::root(), 400);
    const xcb_sync_alarm_t alarm = findAlarm();
    QVERIFY2(alarm, "the idle time's alarm was not found");
    QVERIFY(m_idle->usesAlarm());
    // Idle long enough that the input below, however late this process sees it, leaves
    // an idle time well below what the alarm's silence stands for.
    QVERIFY(moveMouse(40, 40));
    QTest::qWait(3000);
    const DWORD armedAt = idleOf(*m_idle);
    QVERIFY(armedAt >= 3000);
    QVERIFY(m_idle->lastAnswerAsked());

    // Armed for the next input (the server may take the other connection's requests
    // first: it is changed only once armed); made to wait for an idle time no server
    // reaches instead.
    xcb_connection_t* c = x11probe::connection();
    const auto armed = [&] {
        xcb_generic_error_t* error = nullptr;
        xcb_sync_query_alarm_reply_t* reply
            = xcb_sync_query_alarm_reply(c, xcb_sync_query_alarm(c, alarm), &error);
        const bool is = reply && reply->trigger.wait_value.lo == armedAt - 1
            && reply->trigger.test_type == XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON;
        std::free(reply);
        std::free(error);
        return is;
    };
    QTRY_VERIFY_WITH_TIMEOUT(armed(), 2000);
    xcb_sync_change_alarm_value_list_t values{};
    values.value = {0x7FFFFFFF, 0};
    values.testType = XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
    xcb_sync_change_alarm_aux(c, alarm, XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE, &values);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QVERIFY(moveMouse(50, 50));
    QTest::qWait(500);
    const DWORD checked = idleOf(*m_idle);
    QVERIFY(m_idle->lastAnswerAsked());
    QVERIFY2(checked < 2000, qPrintable(QString::number(checked)));
    QVERIFY(!m_idle->usesAlarm());

    waitIdle(*m_idle, 1100);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(idleOf(*m_idle) >= 1100);
        QVERIFY(m_idle->lastAnswerAsked());
    }
}

QTEST_MAIN(TestX11Idle)
#include "tst_x11idle.moc"
