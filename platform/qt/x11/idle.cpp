#include "idle.h"

#include <xcb/screensaver.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <ctime>

namespace win {

namespace {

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

std::int64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

X11Idle::X11Idle(xcb_connection_t* shared, xcb_window_t root) : m_conn(shared), m_root(root)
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
}

X11Idle::~X11Idle()
{
    if (m_own)
        xcb_disconnect(m_own);
}

bool X11Idle::msSinceInput(DWORD* ms) const
{
    if (!m_available)
        return false;
    const xcb_screensaver_query_info_cookie_t cookie = xcb_screensaver_query_info(m_conn, m_root);
    void* raw = nullptr;
    if (m_own) {
        // The server answers within a fraction of a millisecond. Blocking in poll() for
        // the answer would put the thread to sleep once more on every query, so it is
        // picked up by polling the socket for a short while first.
        xcb_flush(m_conn);
        const std::int64_t deadline = nowNs() + 2000000;
        xcb_generic_error_t* error = nullptr;
        bool answered = false;
        while (!answered && nowNs() < deadline)
            answered = xcb_poll_for_reply(m_conn, cookie.sequence, &raw, &error) != 0;
        std::free(error);
        if (!answered)
            raw = xcb_screensaver_query_info_reply(m_conn, cookie, nullptr);
    } else {
        raw = xcb_screensaver_query_info_reply(m_conn, cookie, nullptr);
    }
    auto* reply = static_cast<xcb_screensaver_query_info_reply_t*>(raw);
    if (!reply)
        return false;
    *ms = reply->ms_since_user_input;
    std::free(reply);
    return true;
}

} // namespace win
