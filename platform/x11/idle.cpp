// SPDX-License-Identifier: MIT
#include "idle.h"

#include "xcbreply.h"

#include <xcb/screensaver.h>
#include <xcb/sync.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

// Below this the user counts as being at work: no alarm is set, the next call asks again.
constexpr std::uint32_t kAlarmFrom = 1000;

// The backend finds its screen from DISPLAY as well; a connection whose screens do not
// include the toolkit's root window belongs to another server.
bool hasRoot(xcb_connection_t* conn, xcb_window_t root)
{
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root)
            return true;
    }
    return false;
}

// The IDLETIME counter from the server's list. Each entry is the counter (4 bytes), its
// resolution (8), the name's length (2) and the name, padded to 4 bytes; libxcb's own
// iterator puts the name two bytes off, as its structure is padded to 16 bytes.
std::uint32_t idleTimeCounter(const xcb_sync_list_system_counters_reply_t* reply)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(reply + 1);
    const std::uint8_t* end
        = reinterpret_cast<const std::uint8_t*>(reply) + 32 + std::size_t(reply->length) * 4;
    for (std::uint32_t i = 0; i < reply->counters_len && end - at >= 14; ++i) {
        std::uint32_t counter = 0;
        std::uint16_t nameLength = 0;
        std::memcpy(&counter, at, 4);
        std::memcpy(&nameLength, at + 12, 2);
        if (end - at < 14 + nameLength)
            break;
        if (nameLength == 8 && std::memcmp(at + 14, "IDLETIME", 8) == 0)
            return counter;
        at += (14 + nameLength + 3) & ~3;
    }
    return 0;
}

std::int64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t nowMs()
{
    return nowNs() / 1000000;
}

} // namespace

X11Idle::X11Idle(xcb_connection_t* shared, xcb_window_t root, int checkEveryMs)
    : m_conn(shared), m_root(root), m_checkEvery(checkEveryMs)
{
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    if (own && !xcb_connection_has_error(own) && hasRoot(own, root)) {
        m_own = own;
        m_conn = own;
    } else if (own) {
        xcb_disconnect(own);
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_screensaver_id);
    m_available = ext && ext->present;
    // Events of the alarm come only to a connection that nobody else reads.
    if (m_available && m_own)
        setUpAlarm();
}

X11Idle::~X11Idle()
{
    if (m_own)
        xcb_disconnect(m_own);
}

void X11Idle::setUpAlarm()
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_sync_id);
    if (!ext || !ext->present)
        return;
    XcbReply<xcb_sync_initialize_reply_t> version(xcb_sync_initialize_reply(
        m_conn, xcb_sync_initialize(m_conn, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION),
        nullptr));
    if (!version)
        return;
    XcbReply<xcb_sync_list_system_counters_reply_t> counters(xcb_sync_list_system_counters_reply(
        m_conn, xcb_sync_list_system_counters(m_conn), nullptr));
    if (!counters)
        return;
    m_idleCounter = idleTimeCounter(counters.get());
    if (!m_idleCounter)
        return;
    // Its real value comes with the first answer of a second or more. What it reports before
    // that only makes the next call ask, which that call does anyway.
    m_alarm = xcb_generate_id(m_conn);
    xcb_sync_create_alarm_value_list_t values{};
    values.counter = m_idleCounter;
    values.valueType = XCB_SYNC_VALUETYPE_ABSOLUTE;
    values.value = {0, 0};
    values.testType = XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON;
    values.delta = {0, 0};
    values.events = 1;
    const xcb_void_cookie_t created = xcb_sync_create_alarm_aux_checked(
        m_conn, m_alarm,
        XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE
            | XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS,
        &values);
    if (XcbReply<xcb_generic_error_t>(xcb_request_check(m_conn, created))) {
        m_alarm = 0;
        return;
    }
    alarmReported();
    m_alarmEvent = std::uint8_t(ext->first_event + XCB_SYNC_ALARM_NOTIFY);
    m_alarmTrusted = true;
}

// Whether the alarm has reported an input since it was armed. Reads only what has already
// arrived on the connection.
bool X11Idle::alarmReported() const
{
    bool reported = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_conn)}) {
        if ((event->response_type & 0x7f) == m_alarmEvent && m_alarmEvent) {
            const auto* notify = reinterpret_cast<xcb_sync_alarm_notify_event_t*>(event.get());
            reported = reported || notify->alarm == m_alarm;
        } else if (event->response_type == 0) {
            // An error on the alarm: trust it no more.
            m_alarmTrusted = false;
        }
    }
    return reported;
}

// Reports the next input: true as soon as the idle time falls below the one just answered.
void X11Idle::armAlarm(std::uint32_t idleMs) const
{
    xcb_sync_change_alarm_value_list_t values{};
    values.value = {0, idleMs - 1};
    values.testType = XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON;
    values.events = 1;
    xcb_sync_change_alarm_aux(
        m_conn, m_alarm, XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE | XCB_SYNC_CA_EVENTS, &values);
    xcb_flush(m_conn);
}

bool X11Idle::ask(std::uint32_t* ms) const
{
    const xcb_screensaver_query_info_cookie_t cookie = xcb_screensaver_query_info(m_conn, m_root);
    XcbReply<xcb_screensaver_query_info_reply_t> reply;
    bool answered = false;
    if (m_own) {
        // The server answers within a fraction of a millisecond. Blocking in poll() for
        // the answer would put the thread to sleep once more on every query, so it is
        // picked up by polling the socket for a short while first.
        xcb_flush(m_conn);
        const std::int64_t deadline = nowNs() + 2000000;
        void* raw = nullptr;
        xcb_generic_error_t* error = nullptr;
        while (!answered && nowNs() < deadline)
            answered = xcb_poll_for_reply(m_conn, cookie.sequence, &raw, &error) != 0;
        reply.reset(static_cast<xcb_screensaver_query_info_reply_t*>(raw));
        XcbReply<xcb_generic_error_t> failed(error);
    }
    if (!answered)
        reply.reset(xcb_screensaver_query_info_reply(m_conn, cookie, nullptr));
    if (!reply)
        return false;
    *ms = reply->ms_since_user_input;
    return true;
}

bool X11Idle::msSinceInput(std::uint64_t* ms)
{
    DWORD idle = 0;
    if (!msSinceInput(&idle))
        return false;
    *ms = idle;
    return true;
}

bool X11Idle::lastInputTick(DWORD now, DWORD* tick)
{
    DWORD idle = 0;
    if (!msSinceInput(&idle))
        return false;
    *tick = now - idle; // wraps like the counter itself
    return true;
}

bool X11Idle::msSinceInput(DWORD* ms) const
{
    if (!m_available)
        return false;
    const bool input = m_alarm && m_alarmTrusted && alarmReported();
    if (m_known && !input && m_alarmTrusted) {
        const std::int64_t since = nowMs() - m_knownAt;
        if (since >= 0 && since < m_checkEvery) {
            *ms = DWORD(m_knownIdle + std::uint32_t(since));
            m_lastAsked = false;
            return true;
        }
    }

    // Asked while the alarm stayed silent, the answer checks that silence.
    const bool checking = m_known && !input && m_alarmTrusted;
    const std::int64_t expected = m_known ? m_knownIdle + (nowMs() - m_knownAt) : 0;
    m_known = false;
    m_lastAsked = true;
    std::uint32_t idle = 0;
    if (!ask(&idle))
        return false;
    // An input the alarm did not report: its silence means nothing on this server.
    if (checking && std::int64_t(idle) + 1000 < expected && !alarmReported())
        m_alarmTrusted = false;
    *ms = idle;
    if (m_alarm && m_alarmTrusted && idle >= kAlarmFrom) {
        armAlarm(idle);
        m_known = true;
        m_knownIdle = idle;
        m_knownAt = nowMs();
    }
    return true;
}

} // namespace platform
