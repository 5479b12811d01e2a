// SPDX-License-Identifier: MIT
// The window manager's moves and sizes of this process's windows, as the size-move
// messages a window procedure sees: the frame's ConfigureNotify while a pointer button is
// held becomes WM_ENTERSIZEMOVE and then WM_MOVING or WM_SIZING with the frame's rectangle,
// which the procedure may change. A move proposes the rectangle the procedure returned last
// at the pointer, less where the pointer gripped the frame, as Windows' own move loop does,
// so a size the procedure gave holds for the rest of the drag and the window stays under the
// pointer; a size step moves each side of that rectangle by as much as the window manager
// moved the frame's. The window manager keeps dragging its own outline, so the
// changed rectangle is applied to the window once it lets go, before WM_EXITSIZEMOVE.
// The pointer entering a window's frame is WM_NCMOUSEMOVE.
//
// On XWayland the compositor drags windows from its own seat, and the X server never sees
// the button. There a drag is frame moves nobody in this process asked for: two moves at
// the same size in quick succession (a single move is the window manager placing the
// window, and its placement at mapping sizes the frame). It ends once the frame has stood
// still for a while and the window manager has carried out the drag rectangle, which it
// leaves undone while it still drags; a move after that carries the drag on. A tile or
// maximising the window manager gives the window as it lets go ends the drag; where the
// program has a window procedure of its own, the rectangle replaces it.
#pragma once

#include "x11backend.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>

namespace platform {

class X11SizeMove : public X11Service {
public:
    explicit X11SizeMove(X11Backend& backend);
    ~X11SizeMove() override;

    bool xcbEvent(xcb_generic_event_t* event) override;
    void placing(xcb_window_t window) override;

private:
    struct Frame {
        xcb_window_t client = XCB_NONE;
        RECT rect;
        bool inSizeMove = false;
        // A button on the X server holds this drag, rather than the compositor's seat.
        bool held = false;
        // The button came up: the window manager is letting go.
        bool releasing = false;
        // The outline was applied and the window manager is carrying it out.
        bool settling = false;
        unsigned generation = 0;
        // The drag rectangle as the procedure returned it last, and the window manager's
        // frame at that step.
        RECT outline;
        RECT outlineFrame;
        // Where the pointer holds the frame, from its top-left corner, in a drag by a
        // button on the X server.
        bool gripped = false;
        POINT grip{};
        // Until when (m_clock) frame changes answer this process's own request.
        qint64 ownUntil = 0;
        // A move from the seat that may begin a drag: from where, and when.
        bool candidate = false;
        RECT candidateFrom;
        qint64 candidateAt = 0;
        qint64 lastStepAt = 0;
        // How often the drag rectangle was asked for since the drag began; whether the
        // window manager let go, placing the window itself, and that placement is still to
        // be undone.
        int placements = 0;
        bool letGo = false;
        bool placedByWm = false;
    };

    void watchFrame(xcb_window_t frame, xcb_window_t client);
    void forgetClient(xcb_window_t client);
    void configured(xcb_window_t frame, const RECT& rect);
    void begin(Frame& f, bool held, const RECT& from);
    // After the window manager placed the window at the drop: whether the drag rectangle
    // is to be carried out (otherwise the drag has ended).
    bool placedByWindowManager(xcb_window_t frame, Frame& f);
    void poll();
    void quiet();
    void place(xcb_window_t frame, Frame& f);
    void request(xcb_window_t frame, const Frame& f);
    void untile(xcb_window_t client);
    void release(xcb_window_t frame);
    void finish(xcb_window_t frame);
    xcb_window_t topOf(xcb_window_t window) const;
    void post(xcb_window_t client, UINT msg, WPARAM wParam, LPARAM lParam);

    std::map<xcb_window_t, Frame> m_frames; // by frame window
    QObject m_context;
    QTimer m_poll;
    QTimer m_quiet;
    QElapsedTimer m_clock;
    // The X server is XWayland: drags come from the compositor's seat.
    bool m_seatDrags = false;
};

} // namespace platform
