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

// The alarm an X11Idle made on its own connection: the first id of that connection (its
// base), which takes the client slot a connection opened and closed just before it had (a
// private server has no other clients coming and going). Checked by asking the server.
xcb_sync_alarm_t alarmOf(std::unique_ptr<X11Idle>* made, int checkEveryMs)
{
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(probe)) {
        xcb_disconnect(probe);
        return 0;
    }
    const std::uint32_t base = xcb_get_setup(probe)->resource_id_base;
    xcb_disconnect(probe);
    // The server has let the slot go once it answers a request after the disconnection.
    std::free(xcb_get_input_focus_reply(x11probe::connection(),
                                        xcb_get_input_focus(x11probe::connection()), nullptr));
    *made = std::make_unique<X11Idle>(x11probe::connection(), x11probe::root(), checkEveryMs);
    const xcb_sync_alarm_t alarm = base;
    xcb_connection_t* c = x11probe::connection();
    xcb_sync_query_alarm_reply_t* reply
        = xcb_sync_query_alarm_reply(c, xcb_sync_query_alarm(c, alarm), nullptr);
    const bool found = reply != nullptr;
    std::free(reply);
    return found ? alarm : 0;
}

// A server whose alarm stays silent at an input: the check of the silence finds the input,
// and from then on every answer is asked for.
void TestX11Idle::alarmThatMissesInputIsTrustedNoMore()
{
    m_idle.reset();
    const xcb_sync_alarm_t alarm = alarmOf(&m_idle, 400);
    QVERIFY2(alarm, "the idle time's alarm was not found");
    QVERIFY(m_idle->usesAlarm());
    QVERIFY(moveMouse(40, 40));
    QTest::qWait(1200);
    idleOf(*m_idle);
    QVERIFY(m_idle->lastAnswerAsked());

    // Armed for the next input; made to wait for an idle time no server reaches instead.
    xcb_connection_t* c = x11probe::connection();
    xcb_sync_change_alarm_value_list_t values{};
    values.value = {0x7FFFFFFF, 0};
    values.testType = XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
    xcb_sync_change_alarm_aux(c, alarm, XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE, &values);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QVERIFY(moveMouse(50, 50));
    QTest::qWait(500);
    const DWORD checked = idleOf(*m_idle);
    QVERIFY(m_idle->lastAnswerAsked());
    QVERIFY2(checked < 1000, qPrintable(QString::number(checked)));
    QVERIFY(!m_idle->usesAlarm());

    waitIdle(*m_idle, 1100);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(idleOf(*m_idle) >= 1100);
        QVERIFY(m_idle->lastAnswerAsked());
    }
}

QTEST_MAIN(TestX11Idle)
#include "tst_x11idle.moc"
