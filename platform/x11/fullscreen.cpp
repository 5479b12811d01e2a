#include "fullscreen.h"

#include "xcbreply.h"

#include <algorithm>
#include <utility>

namespace win {

X11FullScreenWatch::X11FullScreenWatch(X11Backend& backend,
                                       std::function<bool(xcb_window_t)> isBar,
                                       std::function<void(bool fullScreen)> changed)
    : X11Service(backend), m_isBar(std::move(isBar)), m_changed(std::move(changed))
{
}

void X11FullScreenWatch::start()
{
    if (m_watching)
        return;
    m_watching = true;
    check();
}

void X11FullScreenWatch::check()
{
    xcb_ewmh_connection_t* ewmh = backend().ewmh();
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(
            ewmh, xcb_ewmh_get_active_window(ewmh, backend().screenNumber()), &active, nullptr))
        active = XCB_NONE;
    if (active != m_active) {
        m_active = active;
        if (active != XCB_NONE)
            backend().selectPropertyChanges(active);
    }
    bool fullScreen = false;
    EwmhAtoms state;
    if (active != XCB_NONE && !m_isBar(active)
        && state.take(xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, active),
                                                  state.out(), nullptr))) {
        const xcb_atom_t* begin = state->atoms;
        const xcb_atom_t* end = begin + state->atoms_len;
        fullScreen = std::find(begin, end, ewmh->_NET_WM_STATE_FULLSCREEN) != end;
    }
    if (fullScreen == m_fullScreen)
        return;
    m_fullScreen = fullScreen;
    m_changed(fullScreen);
}

bool X11FullScreenWatch::xcbEvent(xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        if (!m_watching)
            break;
        const auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(event);
        xcb_ewmh_connection_t* ewmh = backend().ewmh();
        if (ev->window == backend().rootWindow()) {
            if (ev->atom == ewmh->_NET_ACTIVE_WINDOW || ev->atom == ewmh->_NET_CLIENT_LIST_STACKING)
                check();
        } else if (ev->window == m_active && ev->atom == ewmh->_NET_WM_STATE) {
            check();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (ev->window == m_active)
            m_active = XCB_NONE;
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace win
