#include "idle.h"

#include <xcb/screensaver.h>

#include <cstdlib>

namespace win {

X11Idle::X11Idle(xcb_connection_t* conn, xcb_window_t root) : m_conn(conn), m_root(root)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_screensaver_id);
    m_available = ext && ext->present;
}

bool X11Idle::msSinceInput(DWORD* ms) const
{
    if (!m_available)
        return false;
    xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(
        m_conn, xcb_screensaver_query_info(m_conn, m_root), nullptr);
    if (!reply)
        return false;
    *ms = reply->ms_since_user_input;
    std::free(reply);
    return true;
}

} // namespace win
