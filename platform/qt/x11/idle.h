// How long the user has left keyboard and mouse alone, from the MIT-SCREEN-SAVER extension.
#pragma once

#include "platform/win.h"

#include <xcb/xcb.h>

namespace win {

class X11Idle {
public:
    X11Idle(xcb_connection_t* conn, xcb_window_t root);

    // False when the server lacks the extension.
    bool isAvailable() const { return m_available; }
    bool msSinceInput(DWORD* ms) const;

private:
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    bool m_available = false;
};

} // namespace win
