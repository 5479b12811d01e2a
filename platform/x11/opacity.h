// SPDX-License-Identifier: MIT
// The constant alpha of a layered window: _NET_WM_WINDOW_OPACITY on its client window,
// which a compositing manager applies to the whole window (its frame included; the window
// manager copies the property to the frame, where the compositor reads it).
#pragma once

#include "platform/win.h"

#include <xcb/xcb.h>

namespace win {

class X11Opacity {
public:
    X11Opacity(xcb_connection_t* conn, xcb_atom_t atom) : m_conn(conn), m_atom(atom) {}

    // 0 is transparent, 255 opaque.
    void set(xcb_window_t window, BYTE alpha);
    void clear(xcb_window_t window);

private:
    xcb_connection_t* m_conn;
    xcb_atom_t m_atom;
};

} // namespace win
