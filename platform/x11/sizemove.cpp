// SPDX-License-Identifier: MIT
#include "sizemove.h"

#include "pointer.h"
#include "xcbreply.h"

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// How often the pointer is looked at while a drag runs, how long the window manager is
// given to let go after the button came up, and to carry out the final placement.
constexpr int PollMs = 25;
constexpr int ReleaseMs = 30;
constexpr int SettleMs = 500;
// A drag from the compositor's seat: its second move comes within StepMs of the first; it
// has ended once the frame stood still for QuietMs and then took the drag rectangle, asked
// for every RetryMs, at most MaxPlacements times. Frame changes within OwnMs of a request
// of this process's own answer that request.
constexpr qint64 StepMs = 250;
constexpr int QuietMs = 300;
constexpr int RetryMs = 250;
constexpr int MaxPlacements = 16;
constexpr qint64 OwnMs = 500;
// A drop that needs no rectangle of its own waits DropMs for the window manager's placement.
constexpr int DropMs = 400;

WPARAM sizingSide(const RECT& before, const RECT& after)
{
    const bool left = before.left != after.left;
    const bool right = before.right != after.right;
    const bool top = before.top != after.top;
    const bool bottom = before.bottom != after.bottom;
    const WPARAM horizontal = left ? WMSZ_LEFT : right ? WMSZ_RIGHT : 0;
    if (top)
        return 3 + horizontal; // WMSZ_TOP, WMSZ_TOPLEFT, WMSZ_TOPRIGHT
    if (bottom)
        return 6 + horizontal; // WMSZ_BOTTOM, WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT
    return horizontal ? horizontal : WMSZ_RIGHT;
}

} // namespace

X11SizeMove::X11SizeMove(X11Backend& backend) : X11Service(backend)
{
    m_poll.setInterval(PollMs);
    QObject::connect(&m_poll, &QTimer::timeout, &m_context, [this] { poll(); });
    m_quiet.setSingleShot(true);
    QObject::connect(&m_quiet, &QTimer::timeout, &m_context, [this] { quiet(); });
    m_clock.start();
    m_seatDrags = backend.pointer().onXWayland();
}

void X11SizeMove::placing(xcb_window_t window)
{
    for (auto& [frame, f] : m_frames) {
        if (f.client == window) {
            f.ownUntil = m_clock.elapsed() + OwnMs;
            f.candidate = false;
        }
    }
}

X11SizeMove::~X11SizeMove() = default;

void X11SizeMove::post(xcb_window_t client, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QTimer::singleShot(0, &m_context, [this, client, msg, wParam, lParam] {
        backend().procedures().send(hwndFromId(client), msg, wParam, lParam);
    });
}

void X11SizeMove::watchFrame(xcb_window_t frame, xcb_window_t client)
{
    if (frame == XCB_NONE || frame == client || frame == backend().rootWindow())
        return;
    xcb_connection_t* conn = backend().connection();
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, frame), nullptr));
    if (!attributes)
        return;
    // The frame belongs to the window manager: this connection's mask on it is its own.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY
        | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        conn, xcb_change_window_attributes_checked(conn, frame, XCB_CW_EVENT_MASK, &mask)));
    if (error)
        return;
    Frame& f = m_frames[frame];
    f = Frame{};
    f.client = client;
    backend().watchPointerOver(frame, client, true);
    backend().windowRect(hwndFromId(client), &f.rect);
}

void X11SizeMove::forgetClient(xcb_window_t client)
{
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        if (it->second.client == client) {
            backend().watchPointerOver(it->first, client, false);
            it = m_frames.erase(it);
        } else {
            ++it;
        }
    }
}

void X11SizeMove::configured(xcb_window_t frame, const RECT& rect)
{
    auto it = m_frames.find(frame);
    if (it == m_frames.end())
        return;
    Frame& f = it->second;
    const RECT before = f.rect;
    f.rect = rect;
    if (EqualRect(&before, &rect))
        return;
    const bool resized = (before.right - before.left) != (rect.right - rect.left)
        || (before.bottom - before.top) != (rect.bottom - rect.top);
    if (f.settling) {
        if (EqualRect(&rect, &f.outline)) {
            finish(frame);
            return;
        }
        // Once the window manager let go, its changes are its steps towards the rectangle.
        if (f.held || f.letGo)
            return;
        if (resized) {
            if (placedByWindowManager(frame, f))
                place(frame, f);
            return;
        }
        if (f.placements >= MaxPlacements)
            return;
        // Still dragging: the rectangle asked for was left undone.
        f.settling = false;
        f.releasing = false;
        ++f.generation;
    }
    if (!f.inSizeMove) {
        if (backend().pointerButtonHeld()) {
            begin(f, true, before);
        } else {
            // Only a drag holds a button; the program's own placements do not. On XWayland
            // the compositor's drag holds none either: moves that nobody here asked for.
            const qint64 now = m_clock.elapsed();
            if (!m_seatDrags || resized || now < f.ownUntil) {
                f.candidate = false;
                return;
            }
            if (!f.candidate || now - f.candidateAt > StepMs) {
                f.candidate = true;
                f.candidateFrom = before;
                f.candidateAt = now;
                return;
            }
            begin(f, false, f.candidateFrom);
        }
    }
    if (!f.held) {
        if (f.letGo)
            return;
        if (resized) {
            // Not a step of the drag.
            if (!placedByWindowManager(frame, f))
                return;
            if (!f.releasing) {
                f.releasing = true;
                // Behind the drag messages still queued.
                QTimer::singleShot(ReleaseMs, &m_context, [this, frame] { release(frame); });
            }
            return;
        }
        f.lastStepAt = m_clock.elapsed();
        m_quiet.start(QuietMs);
    }
    const UINT msg = resized ? WM_SIZING : WM_MOVING;
    const WPARAM side = resized ? sizingSide(before, rect) : 0;
    const xcb_window_t client = f.client;
    QTimer::singleShot(0, &m_context, [this, frame, client, msg, side, rect] {
        auto entry = m_frames.find(frame);
        const bool dragging
            = entry != m_frames.end() && entry->second.inSizeMove && !entry->second.settling;
        RECT r = rect;
        if (dragging && msg == WM_MOVING) {
            // The size the procedure left, where the pointer holds the window; without a
            // button here (the compositor's seat) the frame stands where its pointer is.
            const Frame& drag = entry->second;
            POINT at{rect.left, rect.top};
            POINT pointer;
            if (drag.held && drag.gripped && backend().cursorPos(&pointer))
                at = {pointer.x - drag.grip.x, pointer.y - drag.grip.y};
            r = {at.x, at.y, at.x + drag.outline.right - drag.outline.left,
                 at.y + drag.outline.bottom - drag.outline.top};
        } else if (dragging) {
            // Each side moves on from where the procedure left it.
            const Frame& drag = entry->second;
            r = {drag.outline.left + rect.left - drag.outlineFrame.left,
                 drag.outline.top + rect.top - drag.outlineFrame.top,
                 drag.outline.right + rect.right - drag.outlineFrame.right,
                 drag.outline.bottom + rect.bottom - drag.outlineFrame.bottom};
        }
        backend().procedures().send(hwndFromId(client), msg, side, reinterpret_cast<LPARAM>(&r));
        entry = m_frames.find(frame);
        if (dragging && entry != m_frames.end() && entry->second.inSizeMove
            && !entry->second.settling) {
            entry->second.outline = r;
            entry->second.outlineFrame = rect;
        }
    });
}

void X11SizeMove::begin(Frame& f, bool held, const RECT& from)
{
    f.inSizeMove = true;
    f.held = held;
    f.candidate = false;
    f.placements = 0;
    f.placedByWm = false;
    f.letGo = false;
    f.outline = from;
    f.outlineFrame = from;
    // The window manager's frame follows the pointer from the first step on.
    POINT pointer;
    f.gripped = held && backend().cursorPos(&pointer);
    if (f.gripped)
        f.grip = {pointer.x - f.rect.left, pointer.y - f.rect.top};
    post(f.client, WM_ENTERSIZEMOVE, 0, 0);
    if (held)
        m_poll.start();
}

void X11SizeMove::quiet()
{
    const qint64 now = m_clock.elapsed();
    qint64 next = -1;
    for (auto& [frame, f] : m_frames) {
        if (!f.inSizeMove || f.held || f.releasing)
            continue;
        const qint64 left = f.lastStepAt + QuietMs - now;
        if (left > 0) {
            next = next < 0 ? left : std::min(next, left);
            continue;
        }
        f.releasing = true;
        const xcb_window_t id = frame;
        QTimer::singleShot(ReleaseMs, &m_context, [this, id] { release(id); });
    }
    if (next > 0)
        m_quiet.start(int(next));
}

bool X11SizeMove::placedByWindowManager(xcb_window_t frame, Frame& f)
{
    // The window manager let go and placed the window itself: KWin tiles a window dropped
    // at a screen edge, or maximises it at the top. The drag rectangle replaces that only
    // where the program's procedure has the last word on the drop; elsewhere the drag
    // ends as the window manager left it.
    f.letGo = true;
    if (!backend().procedures().hasOwnWindowProc(hwndFromId(f.client))) {
        finish(frame);
        return false;
    }
    f.placedByWm = true;
    return true;
}

void X11SizeMove::poll()
{
    bool moving = false;
    for (const auto& [frame, f] : m_frames)
        moving = moving || (f.inSizeMove && f.held && !f.releasing);
    if (!moving) {
        m_poll.stop();
        return;
    }
    if (backend().pointerButtonHeld())
        return;
    m_poll.stop();
    for (auto& [frame, f] : m_frames) {
        if (!f.inSizeMove || !f.held || f.releasing)
            continue;
        f.releasing = true;
        const xcb_window_t id = frame;
        // Behind the drag messages still queued, and after the window manager let go.
        QTimer::singleShot(ReleaseMs, &m_context, [this, id] { release(id); });
    }
}

void X11SizeMove::release(xcb_window_t frame)
{
    auto it = m_frames.find(frame);
    if (it == m_frames.end() || !it->second.inSizeMove)
        return;
    Frame& f = it->second;
    RECT now;
    if (!backend().windowRect(hwndFromId(f.client), &now)) {
        finish(frame);
        return;
    }
    if (EqualRect(&now, &f.outline)) {
        if (f.held || f.letGo) {
            finish(frame);
            return;
        }
        // Nothing tells yet that the compositor let go, nor what it does with the drop
        // (KWin tiles or maximises a window at a screen edge): given a while for that.
        f.settling = true;
        const unsigned generation = ++f.generation;
        QTimer::singleShot(DropMs, &m_context, [this, frame, generation] {
            auto entry = m_frames.find(frame);
            if (entry != m_frames.end() && entry->second.settling
                && entry->second.generation == generation)
                finish(frame);
        });
        return;
    }
    // The window takes the shape its procedure gave the outline, as it would have taken
    // it step by step on a desktop that drags windows itself.
    f.settling = true;
    place(frame, f);
}

void X11SizeMove::place(xcb_window_t frame, Frame& f)
{
    if (f.placements >= MaxPlacements) {
        finish(frame);
        return;
    }
    ++f.placements;
    if (f.placedByWm) {
        f.placedByWm = false;
        untile(f.client);
    }
    const unsigned generation = ++f.generation;
    if (f.held) {
        backend().setWindowPos(hwndFromId(f.client), HWND_TOP, int(f.outline.left),
                               int(f.outline.top), int(f.outline.right - f.outline.left),
                               int(f.outline.bottom - f.outline.top),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        request(frame, f);
    }
    QTimer::singleShot(f.held ? SettleMs : RetryMs, &m_context, [this, frame, generation] {
        auto it = m_frames.find(frame);
        if (it == m_frames.end() || !it->second.settling || it->second.generation != generation)
            return;
        // Without a button the window manager may still be dragging, holding the window
        // still: the rectangle is asked for again.
        if (it->second.held)
            finish(frame);
        else
            place(frame, it->second);
    });
}

void X11SizeMove::request(xcb_window_t frame, const Frame& f)
{
    // A plain configure request, which KWin leaves undone while it drags the window (where
    // it carries out the EWMH one), so that the rectangle taking effect tells that it let go.
    xcb_connection_t* conn = backend().connection();
    const xcb_window_t client = f.client;
    const auto geometryCookie = xcb_get_geometry(conn, client);
    const auto offsetCookie = xcb_translate_coordinates(conn, client, frame, 0, 0);
    const auto hintsCookie = xcb_get_property(conn, 0, client, XCB_ATOM_WM_NORMAL_HINTS,
                                              XCB_ATOM_WM_SIZE_HINTS, 0, 18);
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(conn, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> offset(
        xcb_translate_coordinates_reply(conn, offsetCookie, nullptr));
    XcbReply<xcb_get_property_reply_t> hints(xcb_get_property_reply(conn, hintsCookie, nullptr));
    if (!geometry || !offset)
        return;
    // The frame's sides around the client.
    const int left = offset->dst_x;
    const int top = offset->dst_y;
    const int right = int(f.rect.right - f.rect.left) - geometry->width - left;
    const int bottom = int(f.rect.bottom - f.rect.top) - geometry->height - top;
    // The position names the client's own corner under static gravity, the frame's under
    // the north-west gravity that is the default.
    constexpr uint32_t GravityFlag = 1u << 9;
    bool staticGravity = false;
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) >= 18 * 4) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(hints.get()));
        staticGravity = (v[0] & GravityFlag) && v[17] == XCB_GRAVITY_STATIC;
    }
    const uint32_t values[]
        = {uint32_t(int32_t(f.outline.left + (staticGravity ? left : 0))),
           uint32_t(int32_t(f.outline.top + (staticGravity ? top : 0))),
           uint32_t(std::max(1, int(f.outline.right - f.outline.left) - left - right)),
           uint32_t(std::max(1, int(f.outline.bottom - f.outline.top) - top - bottom))};
    xcb_configure_window(conn, client,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(conn);
}

void X11SizeMove::untile(xcb_window_t client)
{
    // KWin leaves a tiled or maximised window where it put it, whatever the program asks
    // for. Restoring a maximised window ends that; a tiled one is maximised and restored
    // again in height, which ends the tiling and keeps the tile's place.
    xcb_ewmh_connection_t* ewmh = backend().ewmh();
    bool maximised = false;
    xcb_ewmh_get_atoms_reply_t states;
    if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, client), &states, nullptr)) {
        for (uint32_t i = 0; i < states.atoms_len; ++i) {
            maximised = maximised || states.atoms[i] == ewmh->_NET_WM_STATE_MAXIMIZED_VERT
                || states.atoms[i] == ewmh->_NET_WM_STATE_MAXIMIZED_HORZ;
        }
        xcb_ewmh_get_atoms_reply_wipe(&states);
    }
    if (!maximised) {
        xcb_ewmh_request_change_wm_state(ewmh, backend().screenNumber(), client,
                                         XCB_EWMH_WM_STATE_ADD, ewmh->_NET_WM_STATE_MAXIMIZED_VERT,
                                         XCB_ATOM_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    }
    xcb_ewmh_request_change_wm_state(ewmh, backend().screenNumber(), client,
                                     XCB_EWMH_WM_STATE_REMOVE, ewmh->_NET_WM_STATE_MAXIMIZED_VERT,
                                     ewmh->_NET_WM_STATE_MAXIMIZED_HORZ,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
}

void X11SizeMove::finish(xcb_window_t frame)
{
    auto it = m_frames.find(frame);
    if (it == m_frames.end() || !it->second.inSizeMove)
        return;
    Frame& f = it->second;
    f.inSizeMove = false;
    f.held = false;
    f.releasing = false;
    f.settling = false;
    f.candidate = false;
    post(f.client, WM_EXITSIZEMOVE, 0, 0);
}

bool X11SizeMove::xcbEvent(xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        // Seen for this process's own windows, which select their structure events.
        if (ev->event != ev->window)
            break;
        forgetClient(ev->window);
        if (ev->parent != backend().rootWindow())
            watchFrame(topOf(ev->window), ev->window);
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (ev->event != ev->window || ev->override_redirect)
            break;
        for (const auto& [frame, f] : m_frames) {
            if (f.client == ev->window)
                return false;
        }
        watchFrame(topOf(ev->window), ev->window);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (ev->event != ev->window || !m_frames.count(ev->window))
            break;
        const LONG border = 2 * ev->border_width;
        configured(ev->window,
                   RECT{ev->x, ev->y, ev->x + ev->width + border, ev->y + ev->height + border});
        break;
    }
    case XCB_ENTER_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_enter_notify_event_t*>(event);
        auto it = m_frames.find(ev->event);
        if (it == m_frames.end() || ev->mode != XCB_NOTIFY_MODE_NORMAL)
            break;
        const LPARAM pos = LPARAM(WORD(ev->root_x)) | (LPARAM(WORD(ev->root_y)) << 16);
        post(it->second.client, WM_NCMOUSEMOVE, 0, pos);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (ev->event != ev->window)
            break;
        if (m_frames.erase(ev->window))
            backend().watchPointerOver(ev->window, XCB_NONE, false);
        forgetClient(ev->window);
        break;
    }
    default:
        break;
    }
    return false;
}

xcb_window_t X11SizeMove::topOf(xcb_window_t window) const
{
    // The ancestor that is a child of the root: the window manager's frame, or the window
    // itself while it has none.
    xcb_connection_t* conn = backend().connection();
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(conn, xcb_query_tree(conn, current), nullptr));
        if (!tree || tree->parent == XCB_NONE)
            return window;
        if (tree->parent == tree->root)
            return current;
        current = tree->parent;
    }
    return window;
}

} // namespace platform
