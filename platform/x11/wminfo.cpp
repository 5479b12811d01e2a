// SPDX-License-Identifier: MIT
#include "wminfo.h"

#include "xcbreply.h"

#include <xcb/xcb_ewmh.h>

namespace platform {

// Keeps one snapshot of what the window manager says about itself and reads it from the server
// lazily. now() refills it through ask() only after xcbEvent() has marked it stale, so calls
// between two changes cost no round trip. That relies on the right events being selected: property
// changes on the root from construction on, structure events on the check window from each ask().
// A refill overwrites the same object, so a reference held from an earlier now() shows the new
// contents.
X11WmInfo::X11WmInfo(X11Backend& backend) : X11Service(backend)
{
    // The root's property changes say when the window manager changes or lists other hints.
    backend.selectPropertyChanges(backend.rootWindow());
}

const X11WmInfo::Snapshot& X11WmInfo::now() const
{
    if (!m_valid) {
        m_snapshot = ask();
        m_valid = true;
    }
    return m_snapshot;
}

X11WmInfo::Snapshot X11WmInfo::ask() const
{
    X11Backend& b = backend();
    xcb_connection_t* conn = b.connection();
    xcb_ewmh_connection_t* ewmh = b.ewmh();
    Snapshot s;
    // Both of the root's properties in one round trip, then the check window's two.
    const auto checkCookie = xcb_ewmh_get_supporting_wm_check(ewmh, b.rootWindow());
    const auto supportedCookie = xcb_ewmh_get_supported(ewmh, b.screenNumber());
    s.hasCheck = xcb_ewmh_get_supporting_wm_check_reply(ewmh, checkCookie, &s.check, nullptr);
    EwmhAtoms supported;
    if (supported.take(
            xcb_ewmh_get_supported_reply(ewmh, supportedCookie, supported.out(), nullptr)))
        s.supported.assign(supported->atoms, supported->atoms + supported->atoms_len);
    // The hints were read already, so they are returned even with no check window; running stays
    // false and the name empty.
    if (!s.hasCheck)
        return s;

    const auto selfCookie = xcb_ewmh_get_supporting_wm_check(ewmh, s.check);
    const auto nameCookie = xcb_ewmh_get_wm_name(ewmh, s.check);
    const auto attributesCookie = xcb_get_window_attributes(conn, s.check);
    xcb_window_t self = XCB_NONE;
    // A reply alone is not enough: the id on the root may have passed to another window since.
    s.running = xcb_ewmh_get_supporting_wm_check_reply(ewmh, selfCookie, &self, nullptr)
        && self == s.check;
    EwmhStrings name;
    if (name.take(xcb_ewmh_get_wm_name_reply(ewmh, nameCookie, name.out(), nullptr)))
        s.name.assign(name->strings, name->strings_len);
    // A window manager that ends takes its check window along: its destruction tells.
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn, attributesCookie, nullptr));
    if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
        // Setting the mask replaces this connection's whole selection on the window, so the bits
        // already chosen are carried over.
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn, s.check, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn);
    }
    return s;
}

bool X11WmInfo::xcbEvent(xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(event);
        xcb_ewmh_connection_t* ewmh = backend().ewmh();
        // Marking is enough: several changes in a row cost one refill, at the next now().
        if (ev->window == backend().rootWindow()
            && (ev->atom == ewmh->_NET_SUPPORTED || ev->atom == ewmh->_NET_SUPPORTING_WM_CHECK))
            m_valid = false;
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (m_valid && m_snapshot.hasCheck && ev->window == m_snapshot.check)
            m_valid = false;
        break;
    }
    default:
        break;
    }
    // Others follow the same events.
    return false;
}

} // namespace platform
