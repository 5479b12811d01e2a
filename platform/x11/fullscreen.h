// Whether the active window is full-screen, for the app bars' ABN_FULLSCREENAPP: told when
// it becomes so and again when it stops. The window manager's _NET_ACTIVE_WINDOW and the
// active window's _NET_WM_STATE tell; a bar of this process being active does not count.
#pragma once

#include "x11backend.h"

#include <functional>

namespace win {

class X11FullScreenWatch : public X11Service {
public:
    // `isBar` picks out this process's bars; `changed` hears each change.
    X11FullScreenWatch(X11Backend& backend, std::function<bool(xcb_window_t)> isBar,
                       std::function<void(bool fullScreen)> changed);

    // From now on, once the root's property changes reach this connection.
    void start();

    bool xcbEvent(xcb_generic_event_t* event) override;

private:
    void check();

    std::function<bool(xcb_window_t)> m_isBar;
    std::function<void(bool)> m_changed;
    bool m_watching = false;
    xcb_window_t m_active = XCB_NONE;
    bool m_fullScreen = false;
};

} // namespace win
