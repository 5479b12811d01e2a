// SPDX-License-Identifier: MIT
// Where the X server says the pointer is.
//
// XWayland follows the pointer only while the compositor gives it to one of its windows.
// Taken onto a Wayland surface, the pointer stays, as far as X knows, where the server last
// saw it, inside the window it left: XWayland either says nothing of the move or, where it
// notices the loss, puts the pointer on the root at that place (a LeaveNotify towards the
// root, and no child in QueryPointer although the place lies inside the window). Version
// 22.1 notices it only where no motion came over the window since the pointer entered it;
// after one, the pointer stays over the window for X, and nothing here can tell. XWayland's
// root is no surface the pointer can be over, so a pointer on it with no button held is
// nowhere the server follows, and is reported off every screen. A held button keeps the
// pointer with the window it was pressed on, wherever it goes, and the server follows it.
// Other X servers are read as they report.
#pragma once

#include "platform/winapi.h"

#include <xcb/xcb.h>

namespace platform {

// Whether the X server is XWayland (which names its RandR outputs XWAYLAND0, XWAYLAND1, ...).
bool onXWayland(xcb_connection_t* conn, xcb_window_t root);

class X11Pointer {
public:
    // Where a pointer that no X window holds is reported: left of and above every screen,
    // as far as a GetMessagePos coordinate reaches.
    static constexpr POINT Nowhere = {-32768, -32768};

    X11Pointer(xcb_connection_t* conn, xcb_window_t root);

    // The pointer's place on the root, one QueryPointer; false when the server gives none.
    bool position(POINT* point) const;
    // The same from a QueryPointer reply on the root.
    static POINT place(const xcb_query_pointer_reply_t& reply, bool xwayland);
    // Whether the server is XWayland, asked once.
    bool onXWayland() const { return m_xwayland; }

private:
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    bool m_xwayland;
};

} // namespace platform
