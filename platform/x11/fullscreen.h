// SPDX-License-Identifier: MIT
// Whether the active window is full-screen, for the app bars' ABN_FULLSCREENAPP: told when
// it becomes so and again when it stops. The window manager's _NET_ACTIVE_WINDOW and the
// active window's _NET_WM_STATE tell; a bar of this process being active does not count.
#pragma once

#include "x11backend.h"

#include <functional>

namespace platform {

class X11FullScreenWatch {
public:
    // `isBar` picks out this process's bars; `changed` hears each change.
    X11FullScreenWatch(X11Backend& backend, std::function<bool(xcb_window_t)> isBar,
                       std::function<void(bool fullScreen)> changed);

    // Reads the active window and its state now; the property changes of the root (which
    // the caller selects) and of the active window (which this selects) then tell.
    void check();
    // A property of `window`, the root or another, changed.
    void propertyChanged(xcb_window_t window, xcb_atom_t atom);
    void windowDestroyed(xcb_window_t window);

private:
    X11Backend& m_backend;
    std::function<bool(xcb_window_t)> m_isBar;
    std::function<void(bool)> m_changed;
    xcb_window_t m_active = XCB_NONE;
    bool m_fullScreen = false;
};

} // namespace platform
