// SPDX-License-Identifier: MIT
// The window manager's moves and sizes of this process's windows, as the size-move
// messages a window procedure sees: the frame's ConfigureNotify while a pointer button is
// held becomes WM_ENTERSIZEMOVE and then WM_MOVING or WM_SIZING with the frame's rectangle,
// which the procedure may change. Each step moves the rectangle the procedure returned last
// by as much as the window manager moved its frame, so a change the procedure made holds
// for the rest of the drag. The window manager keeps dragging its own outline, so the
// changed rectangle is applied to the window once it lets go, before WM_EXITSIZEMOVE.
// The pointer entering a window's frame is WM_NCMOUSEMOVE.
#pragma once

#include "x11backend.h"

#include <QObject>
#include <QTimer>

#include <map>

namespace win {

class X11SizeMove : public X11Service {
public:
    explicit X11SizeMove(X11Backend& backend);
    ~X11SizeMove() override;

    bool xcbEvent(xcb_generic_event_t* event) override;

private:
    struct Frame {
        xcb_window_t client = XCB_NONE;
        RECT rect;
        bool inSizeMove = false;
        // The button came up: the window manager is letting go.
        bool releasing = false;
        // The outline was applied and the window manager is carrying it out.
        bool settling = false;
        unsigned generation = 0;
        // The drag rectangle as the procedure returned it last, and the window manager's
        // frame at that step.
        RECT outline;
        RECT outlineFrame;
    };

    void watchFrame(xcb_window_t frame, xcb_window_t client);
    void forgetClient(xcb_window_t client);
    void configured(xcb_window_t frame, const RECT& rect);
    bool buttonHeld() const;
    void poll();
    void release(xcb_window_t frame);
    void finish(xcb_window_t frame);
    xcb_window_t topOf(xcb_window_t window) const;
    void post(xcb_window_t client, UINT msg, WPARAM wParam, LPARAM lParam);

    std::map<xcb_window_t, Frame> m_frames; // by frame window
    QObject m_context;
    QTimer m_poll;
};

} // namespace win
