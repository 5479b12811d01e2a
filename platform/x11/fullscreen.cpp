// SPDX-License-Identifier: MIT
#include "fullscreen.h"

#include "xcbreply.h"

#include <algorithm>
#include <utility>

namespace platform {

// Keeps the last known active window and full-screen state, and calls m_changed only when the
// state flips. Property changes pass through a filter into check(), which reads both afresh from
// the server.
X11FullScreenWatch::X11FullScreenWatch(X11Backend& backend, std::function<bool(xcb_window_t)> isBar,
                                       std::function<void(bool fullScreen)> changed)
    : m_backend(backend), m_isBar(std::move(isBar)), m_changed(std::move(changed))
{
}

void X11FullScreenWatch::check()
{
    xcb_ewmh_connection_t* ewmh = m_backend.ewmh();
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(
            ewmh, xcb_ewmh_get_active_window(ewmh, m_backend.screenNumber()), &active, nullptr))
        active = XCB_NONE;
    if (active != m_active) {
        m_active = active;
        // Selected before the state is read below, so a change just after that read still brings
        // an event.
        if (active != XCB_NONE)
            m_backend.selectPropertyChanges(active);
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
    // m_fullScreen starts false, so a first check that finds nothing full-screen reports nothing.
    if (fullScreen == m_fullScreen)
        return;
    // Stored before the call, so a check made from within the callback compares with the new
    // state.
    m_fullScreen = fullScreen;
    m_changed(fullScreen);
}

void X11FullScreenWatch::propertyChanged(xcb_window_t window, xcb_atom_t atom)
{
    xcb_ewmh_connection_t* ewmh = m_backend.ewmh();
    const bool tells = window == m_backend.rootWindow()
        ? atom == ewmh->_NET_ACTIVE_WINDOW || atom == ewmh->_NET_CLIENT_LIST_STACKING
        : window == m_active && atom == ewmh->_NET_WM_STATE;
    if (tells)
        check();
}

void X11FullScreenWatch::windowDestroyed(xcb_window_t window)
{
    // Only the window is forgotten; a full-screen state it had stands until the next check().
    if (window == m_active)
        m_active = XCB_NONE;
}

} // namespace platform
