// How long the user has left keyboard and mouse alone, from the MIT-SCREEN-SAVER extension.
#pragma once

#include "platform/win.h"

#include <xcb/xcb.h>

namespace win {

// Asks over a connection of its own, opened to the display DISPLAY names: a reply on the
// toolkit's connection would wake its event-reader thread as well. Falls back to the
// connection it is given when no connection of its own can be made.
class X11Idle {
public:
    X11Idle(xcb_connection_t* shared, xcb_window_t root);
    ~X11Idle();
    X11Idle(const X11Idle&) = delete;
    X11Idle& operator=(const X11Idle&) = delete;

    // False when the server lacks the extension.
    bool isAvailable() const { return m_available; }
    bool msSinceInput(DWORD* ms) const;
    // Whether the queries go over a connection of their own.
    bool hasOwnConnection() const { return m_own != nullptr; }

private:
    xcb_connection_t* m_own = nullptr;
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    bool m_available = false;
};

} // namespace win
