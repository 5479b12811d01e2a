// SPDX-License-Identifier: MIT
#include "platform/sim/simdesktop.h"
#include "platform/sim/simshell.h"

#include <algorithm>

namespace platform {

namespace {

// ABE_LEFT to ABE_BOTTOM run from 0 to 3 and UINT has no sign, so one upper bound is enough. The
// 0xFFFF given to a new bar fails this test.
bool isEdge(UINT edge)
{
    return edge <= ABE_BOTTOM;
}

// An inverted rectangle counts as empty too, which matters because giveWay can push one side past
// its opposite.
bool isEmpty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// The comparisons are strict, so rectangles that only touch do not intersect: a strip ending at x
// = 40 leaves one starting at x = 40 alone.
bool intersects(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A bar takes up room only after ABM_SETPOS has given it a real edge and a non-empty rectangle.
bool holdsStrip(const SimShell::AppBar& b)
{
    return isEdge(b.edge) && !isEmpty(b.reserved);
}

// Moves the side of `r` that faces the bar's edge past the bar's strip.
void giveWay(const SimShell::AppBar& b, RECT* r)
{
    // The max and min let a side move only inward. With strips ending at 62 and 48 on the left,
    // r->left ends at 62 in either order. An edge outside the four leaves `r` as it is.
    switch (b.edge) {
    case ABE_LEFT:
        r->left = std::max(r->left, b.reserved.right);
        break;
    case ABE_RIGHT:
        r->right = std::min(r->right, b.reserved.left);
        break;
    case ABE_TOP:
        r->top = std::max(r->top, b.reserved.bottom);
        break;
    case ABE_BOTTOM:
        r->bottom = std::min(r->bottom, b.reserved.top);
        break;
    }
}

} // namespace

// Handles one app bar request: it changes the bar list or the auto-hide owners, writes any
// adjusted rectangle back into `data`, and logs the call with its answer. `data` must not be null,
// as it is read at once.
UINT_PTR SimShell::message(DWORD message, APPBARDATA* data)
{
    const HWND hwnd = data->hWnd;
    const UINT edge = data->uEdge;
    // This iterator holds only until m_bars changes, so no case uses it after adding a bar,
    // forgetting one or notifying the others.
    auto bar = std::find_if(m_bars.begin(), m_bars.end(),
                            [hwnd](const AppBar& b) { return b.hwnd == hwnd; });
    const bool registered = bar != m_bars.end();
    UINT_PTR result = 0;

    switch (message) {
    case ABM_NEW:
        // A second ABM_NEW for the same window answers 0 and keeps the first entry with its
        // callback message.
        if (!registered && m_desktop->windows().isWindow(hwnd)) {
            // New bars go to the end, and adjust relies on that registration order to decide who
            // yields on a shared edge.
            m_bars.push_back({hwnd, data->uCallbackMessage, 0xFFFF, {}});
            result = TRUE;
        }
        break;
    case ABM_REMOVE:
        // The shell answers TRUE whether or not the window was an app bar.
        if (registered)
            forget(hwnd);
        result = TRUE;
        break;
    case ABM_QUERYPOS:
        // A query changes only the caller's rectangle; the stored strip stays and no other bar
        // hears of it.
        if (registered) {
            adjust(hwnd, edge, &data->rc);
            result = TRUE;
        }
        break;
    case ABM_SETPOS:
        if (registered) {
            adjust(hwnd, edge, &data->rc);
            // If the other bars leave no room, an empty strip is stored, while the caller still
            // sees the squeezed rectangle in data->rc.
            const RECT granted = isEmpty(data->rc) ? RECT{} : data->rc;
            // Strips are compared rather than raw fields, with an invalid edge counting as no
            // strip. Setting the same strip again therefore notifies nobody, which lets bars that
            // answer each other's notices settle.
            const RECT old = isEdge(bar->edge) ? bar->reserved : RECT{};
            bar->edge = edge;
            bar->reserved = granted;
            const RECT now = isEdge(edge) ? granted : RECT{};
            result = TRUE;
            if (!EqualRect(&old, &now))
                notifyOthers(hwnd, ABN_POSCHANGED, 0);
        }
        break;
    case ABM_GETAUTOHIDEBAR:
        result = reinterpret_cast<UINT_PTR>(autoHideBar(edge));
        break;
    case ABM_SETAUTOHIDEBAR:
        if (isEdge(edge)) {
            const HWND owner = autoHideBar(edge);
            // A non-zero lParam claims the edge, zero releases it. If A holds the left edge, B
            // gets 0 for both, while A may claim again and still get TRUE. The window need not be
            // a registered bar.
            if (data->lParam) {
                if (!owner || owner == hwnd) {
                    m_autoHide[edge] = hwnd;
                    result = TRUE;
                }
            } else if (owner == hwnd) {
                m_autoHide.erase(edge);
                result = TRUE;
            }
        }
        break;
    case ABM_ACTIVATE:
    case ABM_WINDOWPOSCHANGED:
        result = registered ? TRUE : FALSE;
        break;
    default:
        // ABM_GETSTATE and ABM_GETTASKBARPOS: this desktop has no task bar of its own.
        break;
    }
    // Logged last, so the entry holds the adjusted rectangle and the answer. A call that a bar
    // makes while being notified comes before the call that caused the notice.
    m_calls.push_back({message, hwnd, edge, data->rc, data->lParam, result});
    return result;
}

void SimShell::adjust(HWND hwnd, UINT edge, RECT* rc) const
{
    // Whatever edge is asked for, the rectangle gives way to every other bar it overlaps,
    // on the side that bar stands on: a left task bar pushes the left side inward. On its
    // own edge a bar gives way only to the bars registered before it, which stand nearer
    // the edge; giving way to a later one, which stands inside it, would push the two
    // inward in turn without end.
    bool later = false;
    // Each push works on the rectangle left by the earlier ones. A top bar asking for x from 0 to
    // 1920 beside a left strip ending at 62 gets 62 to 1920.
    for (const AppBar& b : m_bars) {
        if (b.hwnd == hwnd) {
            later = true;
            continue;
        }
        if (later && b.edge == edge)
            continue;
        if (holdsStrip(b) && intersects(b.reserved, *rc))
            giveWay(b, rc);
    }
}

// Unlike adjust, this needs no overlap test: each strip cuts the area on its own side. An area of
// 1920 by 1080 with a left strip ending at 62 and a bottom strip starting at 1040 becomes (62, 0,
// 1920, 1040).
void SimShell::shrinkWorkArea(RECT* area) const
{
    for (const AppBar& b : m_bars) {
        if (holdsStrip(b))
            giveWay(b, area);
    }
}

// Auto-hide edges are released first, before the early return, because a window can own one
// without being in m_bars.
void SimShell::forget(HWND hwnd)
{
    for (auto it = m_autoHide.begin(); it != m_autoHide.end();) {
        if (it->second == hwnd)
            it = m_autoHide.erase(it);
        else
            ++it;
    }
    auto bar = std::find_if(m_bars.begin(), m_bars.end(),
                            [hwnd](const AppBar& b) { return b.hwnd == hwnd; });
    if (bar == m_bars.end())
        return;
    // Must be read before the erase, which ends the iterator. The notice goes out after it, so
    // bars that reposition themselves in answer no longer yield to this one.
    const bool reserved = holdsStrip(*bar);
    m_bars.erase(bar);
    if (reserved)
        notifyOthers(hwnd, ABN_POSCHANGED, 0);
}

void SimShell::notifyOthers(HWND hwnd, WPARAM code, LPARAM lParam)
{
    // A bar may answer by moving itself, which changes the list: walk a copy and skip
    // bars that went away meanwhile.
    const std::vector<AppBar> bars = m_bars;
    for (const AppBar& b : bars) {
        // The lookup goes to the live list, not the copy. A null `hwnd` excludes nobody, which is
        // how setFullScreenApp reaches every bar.
        if (b.hwnd != hwnd && appBar(b.hwnd))
            m_desktop->procedures().send(b.hwnd, b.callbackMessage, code, lParam);
    }
}

// The pointer leads into m_bars and is good only until the list next changes.
const SimShell::AppBar* SimShell::appBar(HWND hwnd) const
{
    for (const AppBar& b : m_bars) {
        if (b.hwnd == hwnd)
            return &b;
    }
    return nullptr;
}

std::vector<HWND> SimShell::appBars() const
{
    std::vector<HWND> list;
    for (const AppBar& b : m_bars)
        list.push_back(b.hwnd);
    return list;
}

// Uses find because operator[] would add an owner for an edge that was merely asked about.
HWND SimShell::autoHideBar(UINT edge) const
{
    auto it = m_autoHide.find(edge);
    return it == m_autoHide.end() ? nullptr : it->second;
}

void SimShell::setFullScreenApp(bool open)
{
    m_fullScreenApp = open;
    notifyOthers(nullptr, ABN_FULLSCREENAPP, open ? 1 : 0);
}

// A null `hwnd` and a negative `message` each match everything, so calls(nullptr, -1) returns the
// whole log, oldest first.
std::vector<SimShell::Call> SimShell::calls(HWND hwnd, long message) const
{
    std::vector<Call> list;
    for (const Call& c : m_calls) {
        if ((!hwnd || c.hwnd == hwnd) && (message < 0 || c.message == DWORD(message)))
            list.push_back(c);
    }
    return list;
}

UINT_PTR SimDesktop::appBarMessage(DWORD message, APPBARDATA* data)
{
    return m_shell.message(message, data);
}

void SimDesktop::moveByUser(HWND hwnd, const RECT& rect)
{
    Window* w = window(hwnd);
    if (!w || EqualRect(&w->rect, &rect))
        return;
    // The flags compare the new rectangle with the old, so they must be worked out before w->rect
    // is overwritten. Going from (10, 10, 110, 60) to (20, 10, 120, 60) keeps 100 by 50 and sets
    // SWP_NOSIZE only.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (rect.left == w->rect.left && rect.top == w->rect.top)
        flags |= SWP_NOMOVE;
    if (rect.right - rect.left == w->rect.right - w->rect.left
        && rect.bottom - rect.top == w->rect.bottom - w->rect.top)
        flags |= SWP_NOSIZE;
    // Stored before the callback and the message, so that handlers reading the window see its new
    // place.
    w->rect = rect;
    if (onRectChanged)
        onRectChanged(hwnd, rect);
    sendPosChanged(hwnd, nullptr, rect, flags);
}

void SimDesktop::beginSizeMove(HWND hwnd)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    m_sizeMoveWindow = hwnd;
    // Starting from the current rectangle means that ending without a step moves nothing.
    m_outline = w->rect;
    procedures().send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

RECT SimDesktop::sizeMoveStep(HWND hwnd, const RECT& rect, WPARAM sizingSide)
{
    if (hwnd != m_sizeMoveWindow || !window(hwnd))
        return rect;
    RECT r = rect;
    // The handler may edit `r` through the pointer in lParam, and the edited rectangle becomes the
    // outline. A sizingSide of 0 means a move.
    procedures().send(hwnd, sizingSide ? WM_SIZING : WM_MOVING, sizingSide,
                      reinterpret_cast<LPARAM>(&r));
    m_outline = r;
    // Without full-window dragging only the outline follows the steps, and the window itself moves
    // in endSizeMove.
    if (m_dragFull)
        moveByUser(hwnd, r);
    return r;
}

void SimDesktop::endSizeMove(HWND hwnd)
{
    if (hwnd != m_sizeMoveWindow)
        return;
    // Cleared first so that a step made from a handler below is ignored. The last move comes
    // before WM_EXITSIZEMOVE, and does nothing if the window already sits at the outline.
    m_sizeMoveWindow = nullptr;
    moveByUser(hwnd, m_outline);
    procedures().send(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// Runs a whole drag and returns the rectangle after each step as the window's handlers left it.
std::vector<RECT> SimDesktop::drag(HWND hwnd, const std::vector<RECT>& steps)
{
    std::vector<RECT> outlines;
    beginSizeMove(hwnd);
    for (const RECT& r : steps)
        outlines.push_back(sizeMoveStep(hwnd, r));
    endSizeMove(hwnd);
    return outlines;
}

HWND SimDesktop::movePointerOverFrame(POINT p)
{
    moveCursor(p);
    // The first visible window in m_order that contains the point gets the message. Right and
    // bottom edges lie outside, so windows side by side never both match.
    for (HWND hwnd : m_order) {
        const Window* w = window(hwnd);
        if (!w || !w->visible || p.x < w->rect.left || p.x >= w->rect.right || p.y < w->rect.top
            || p.y >= w->rect.bottom)
            continue;
        constexpr WPARAM HTCAPTION = 2;
        // Screen coordinates can be negative: x = -1 becomes 0xFFFF in the low word, which the
        // receiver reads back as a signed 16-bit value. y goes in the high word.
        procedures().send(hwnd, WM_NCMOUSEMOVE, HTCAPTION,
                          LPARAM(WORD(std::int16_t(p.x)))
                              | (LPARAM(WORD(std::int16_t(p.y))) << 16));
        return hwnd;
    }
    return nullptr;
}

} // namespace platform
