// SPDX-License-Identifier: MIT
#include "sizemove.h"

#include "xcbreply.h"

#include <memory>

namespace win {

namespace {

// How often the pointer is looked at while a drag runs, how long the window manager is
// given to let go after the button came up, and to carry out the final placement.
constexpr int PollMs = 25;
constexpr int ReleaseMs = 30;
constexpr int SettleMs = 500;

constexpr uint16_t ButtonsMask = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;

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
}

X11SizeMove::~X11SizeMove() = default;

bool X11SizeMove::buttonHeld() const
{
    xcb_connection_t* conn = backend().connection();
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(conn, xcb_query_pointer(conn, backend().rootWindow()), nullptr));
    return pointer && (pointer->mask & ButtonsMask);
}

void X11SizeMove::post(xcb_window_t client, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QTimer::singleShot(0, &m_context, [this, client, msg, wParam, lParam] {
        backend().send(hwndFromId(client), msg, wParam, lParam);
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
        | XCB_EVENT_MASK_ENTER_WINDOW;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        conn, xcb_change_window_attributes_checked(conn, frame, XCB_CW_EVENT_MASK, &mask)));
    if (error)
        return;
    Frame& f = m_frames[frame];
    f = Frame{};
    f.client = client;
    backend().windowRect(hwndFromId(client), &f.rect);
}

void X11SizeMove::forgetClient(xcb_window_t client)
{
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        if (it->second.client == client)
            it = m_frames.erase(it);
        else
            ++it;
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
    if (f.settling) {
        if (EqualRect(&rect, &f.outline))
            finish(frame);
        return;
    }
    if (!f.inSizeMove) {
        // Only a drag holds a button; the program's own placements do not.
        if (!buttonHeld())
            return;
        f.inSizeMove = true;
        f.outline = before;
        f.outlineFrame = before;
        post(f.client, WM_ENTERSIZEMOVE, 0, 0);
        m_poll.start();
    }
    const bool sized = (before.right - before.left) != (rect.right - rect.left)
        || (before.bottom - before.top) != (rect.bottom - rect.top);
    const UINT msg = sized ? WM_SIZING : WM_MOVING;
    const WPARAM side = sized ? sizingSide(before, rect) : 0;
    const xcb_window_t client = f.client;
    QTimer::singleShot(0, &m_context, [this, frame, client, msg, side, rect] {
        auto it = m_frames.find(frame);
        const bool dragging = it != m_frames.end() && it->second.inSizeMove && !it->second.settling;
        RECT r = rect;
        if (dragging) {
            // Each side moves on from where the procedure left it.
            const Frame& f = it->second;
            r = {f.outline.left + rect.left - f.outlineFrame.left,
                 f.outline.top + rect.top - f.outlineFrame.top,
                 f.outline.right + rect.right - f.outlineFrame.right,
                 f.outline.bottom + rect.bottom - f.outlineFrame.bottom};
        }
        backend().send(hwndFromId(client), msg, side, reinterpret_cast<LPARAM>(&r));
        it = m_frames.find(frame);
        if (dragging && it != m_frames.end() && it->second.inSizeMove && !it->second.settling) {
            it->second.outline = r;
            it->second.outlineFrame = rect;
        }
    });
}

void X11SizeMove::poll()
{
    bool moving = false;
    for (const auto& [frame, f] : m_frames)
        moving = moving || (f.inSizeMove && !f.releasing);
    if (!moving) {
        m_poll.stop();
        return;
    }
    if (buttonHeld())
        return;
    m_poll.stop();
    for (auto& [frame, f] : m_frames) {
        if (!f.inSizeMove || f.releasing)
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
    if (!backend().windowRect(hwndFromId(f.client), &now) || EqualRect(&now, &f.outline)) {
        finish(frame);
        return;
    }
    // The window takes the shape its procedure gave the outline, as it would have taken
    // it step by step on a desktop that drags windows itself.
    f.settling = true;
    const unsigned generation = ++f.generation;
    backend().setWindowPos(hwndFromId(f.client), HWND_TOP, int(f.outline.left), int(f.outline.top),
                           int(f.outline.right - f.outline.left),
                           int(f.outline.bottom - f.outline.top), SWP_NOZORDER | SWP_NOACTIVATE);
    QTimer::singleShot(SettleMs, &m_context, [this, frame, generation] {
        auto it = m_frames.find(frame);
        if (it != m_frames.end() && it->second.settling && it->second.generation == generation)
            finish(frame);
    });
}

void X11SizeMove::finish(xcb_window_t frame)
{
    auto it = m_frames.find(frame);
    if (it == m_frames.end() || !it->second.inSizeMove)
        return;
    Frame& f = it->second;
    f.inSizeMove = false;
    f.releasing = false;
    f.settling = false;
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
        m_frames.erase(ev->window);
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

} // namespace win
