// SPDX-License-Identifier: MIT
#include "opacity.h"

#include "wminfo.h"
#include "xcbreply.h"

#include <xcb/xfixes.h>

namespace platform {

X11Opacity::X11Opacity(X11Backend& backend, const X11WmInfo& wm, xcb_atom_t atom)
    : X11Service(backend), m_wmInfo(wm), m_atom(atom),
      m_selection(backend.ewmh()->_NET_WM_CM_Sn[backend.screenNumber()])
{
    xcb_connection_t* conn = backend.connection();
    // The toolkit has asked for the extension on this connection already, so this is no
    // round trip; the version must still be given before the first request of it.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    xcb_discard_reply(conn, xcb_xfixes_query_version(conn, 5, 0).sequence);
    // On the root: the toolkit selects the same on a window of its own, and a selection
    // made here on that window would replace its choice.
    xcb_xfixes_select_selection_input(conn, backend.rootWindow(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    backend.selectPropertyChanges(backend.rootWindow());
    m_xfixesEvent = xfixes->first_event;
}

void X11Opacity::set(xcb_window_t window, xcb_window_t frame, BYTE alpha)
{
    // The property spans the full 32-bit range: 255 is 0xFFFFFFFF.
    const uint32_t value = uint32_t(alpha) * 0x01010101u;
    xcb_connection_t* conn = backend().connection();
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, m_atom, XCB_ATOM_CARDINAL, 32, 1,
                        &value);
    if (frame != window)
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, frame, m_atom, XCB_ATOM_CARDINAL, 32, 1,
                            &value);
    xcb_flush(conn);
}

void X11Opacity::clear(xcb_window_t window, xcb_window_t frame)
{
    xcb_connection_t* conn = backend().connection();
    xcb_delete_property(conn, window, m_atom);
    if (frame != window)
        xcb_delete_property(conn, frame, m_atom);
    xcb_flush(conn);
}

bool X11Opacity::shown() const
{
    if (!m_xfixesEvent)
        return ask();
    if (!m_shown)
        m_shown = ask();
    return *m_shown;
}

bool X11Opacity::ask() const
{
    X11Backend& b = backend();
    xcb_ewmh_connection_t* ewmh = b.ewmh();
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        b.connection(), xcb_ewmh_get_wm_cm_owner(ewmh, b.screenNumber()), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return false;
    if (b.wmSupports(m_atom))
        return true;
    // A compositing manager of its own (xcompmgr, picom) reads the property itself; one
    // that is the window manager too (as a Wayland compositor's is) would list it above.
    const X11WmInfo::Snapshot& wm = m_wmInfo.now();
    return !wm.hasCheck || owner->owner != wm.check;
}

bool X11Opacity::xcbEvent(xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (m_xfixesEvent && type == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* ev = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        if (ev->selection == m_selection)
            m_shown.reset();
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(event);
        xcb_ewmh_connection_t* ewmh = backend().ewmh();
        if (ev->window == backend().rootWindow()
            && (ev->atom == ewmh->_NET_SUPPORTED || ev->atom == ewmh->_NET_SUPPORTING_WM_CHECK))
            m_shown.reset();
    }
    // Others may want the same events: the toolkit follows the compositor itself.
    return false;
}

} // namespace platform
