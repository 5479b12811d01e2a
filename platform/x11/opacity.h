// SPDX-License-Identifier: MIT
// The constant alpha of a layered window: _NET_WM_WINDOW_OPACITY on its client window,
// which a compositing manager applies to the whole window, its frame included. A compositor
// of its own reads the property on the frame, the top-level window it draws: most window
// managers copy it there, some (fluxbox) do not, so it is set on the frame as well.
//
// Whether anything shows it is asked of the server once and then followed: the owner of
// the compositing manager's selection through XFixes, the window manager's lists through
// the root's property changes. A fade sets the alpha every 10 ms; asking each time would
// make every step wait for several replies.
#pragma once

#include "x11backend.h"

#include <xcb/xcb.h>

#include <optional>

namespace platform {

class X11WmInfo;

class X11Opacity : public X11Service {
public:
    X11Opacity(X11Backend& backend, const X11WmInfo& wm, xcb_atom_t atom);

    // 0 is transparent, 255 opaque. One request, no reply waited for (two where `frame`,
    // the window manager's frame around the window, is not the window itself).
    void set(xcb_window_t window, xcb_window_t frame, BYTE alpha);
    void clear(xcb_window_t window, xcb_window_t frame);

    // Whether a compositing manager owns this screen's _NET_WM_CM_S selection and shows
    // _NET_WM_WINDOW_OPACITY.
    bool shown() const;

    bool xcbEvent(xcb_generic_event_t* event) override;

private:
    bool ask() const;

    const X11WmInfo& m_wmInfo;
    xcb_atom_t m_atom;
    xcb_atom_t m_selection;
    // The first event number of XFixes; 0 where the server lacks it, and then shown()
    // asks every time.
    uint8_t m_xfixesEvent = 0;
    mutable std::optional<bool> m_shown;
};

} // namespace platform
