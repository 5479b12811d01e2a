// SPDX-License-Identifier: MIT
#include "opacity.h"

namespace win {

void X11Opacity::set(xcb_window_t window, BYTE alpha)
{
    // The property spans the full 32-bit range: 255 is 0xFFFFFFFF.
    const uint32_t value = uint32_t(alpha) * 0x01010101u;
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, m_atom, XCB_ATOM_CARDINAL, 32, 1,
                        &value);
    xcb_flush(m_conn);
}

void X11Opacity::clear(xcb_window_t window)
{
    xcb_delete_property(m_conn, window, m_atom);
    xcb_flush(m_conn);
}

} // namespace win
