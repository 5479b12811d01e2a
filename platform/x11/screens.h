// SPDX-License-Identifier: MIT
// The screen geometry of the X11 desktop, in the server's pixels: the whole X screen (the
// root window, whose size RandR changes at run time), its monitors (RandR 1.5, the primary
// one first), the work area the window manager publishes and each monitor's share of it,
// the clients' struts, and the scale between the toolkit's pixels and the server's. Every
// screen rectangle the desktop hands out is worked out here. A change of the screen's size
// or of its monitors is told to the listeners, once the server has settled it.
#pragma once

#include "x11backend.h"

#include <QObject>

#include <functional>
#include <map>
#include <vector>

class QScreen;

namespace platform {

class X11Screens : public X11Service {
public:
    struct Monitor {
        RECT rect;
        bool primary = false;
    };
    // A strut in _NET_WM_STRUT_PARTIAL's twelve fields: left, right, top, bottom, then the
    // start and end of each side's range.
    using Strut = std::vector<uint32_t>;

    explicit X11Screens(X11Backend& backend);
    ~X11Screens() override;

    bool xcbEvent(xcb_generic_event_t* event) override;

    // The whole X screen: 0, 0, and the root window's size now.
    RECT desktop() const { return m_desktop; }
    // The monitors, the primary one first; the whole screen where RandR names none. Read
    // when asked: a monitor set with `xrandr --setmonitor` comes without an event.
    std::vector<Monitor> monitors() const;
    Monitor primary() const { return monitors().front(); }
    // The monitor that stands at the desktop's outer edge `edge` (ABE_LEFT ...) and shares
    // the most with `near` along that edge; the primary one when none stands there.
    Monitor monitorAtEdge(UINT edge, const RECT& near) const;

    // _NET_WORKAREA of the current desktop within the screen, the screen without one.
    RECT workArea() const;
    // Every managed window's strut (the older _NET_WM_STRUT covering whole sides).
    std::map<xcb_window_t, Strut> struts() const;
    // What of `monitor` the struts leave free, and on the sides where the monitor reaches
    // the screen's outer edge, what the work area leaves free as well: a reservation that
    // is no X strut (a Wayland panel) shows only there. The work area is measured against
    // the whole screen, so it says nothing about a monitor's inner sides.
    RECT workAreaOf(const Monitor& monitor, const std::map<xcb_window_t, Strut>& struts,
                    const RECT& workArea) const;

    // The server's pixels per toolkit pixel on `screen` (null: the primary one).
    static qreal scale(const QScreen* screen = nullptr);

    // Called after a change of the screen's size or of its monitors.
    void onChange(std::function<void()> listener);
    // Reads the screen's size and monitors again; true when they changed.
    bool refresh();

private:
    std::vector<Monitor> readMonitors() const;

    RECT m_desktop{};
    std::vector<Monitor> m_monitors;
    uint8_t m_randrEvent = 0;
    bool m_hasMonitors = false;
    std::vector<std::function<void()>> m_listeners;
    bool m_pending = false;
    QObject m_context;
};

// Whether the rectangles share a pixel, and their intersection.
bool intersects(const RECT& a, const RECT& b);
RECT intersection(const RECT& a, const RECT& b);

} // namespace platform
