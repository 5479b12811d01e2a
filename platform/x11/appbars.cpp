// SPDX-License-Identifier: MIT
#include "appbars.h"

#include "screens.h"
#include "xcbreply.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <set>
#include <vector>

namespace platform {

namespace {

// How long the window manager is given to take a newly mapped bar on before its strut is
// checked.
constexpr int RepublishMs = 250;
// How many times, RepublishMs apart, a bar is sent back to its strip while the window
// manager leaves it elsewhere.
constexpr int PlaceAttempts = 8;

bool isEdge(UINT edge)
{
    return edge <= ABE_BOTTOM;
}

bool isEmpty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// Whether [a0, a1] and [b0, b1] share a pixel.
bool overlaps(LONG a0, LONG a1, LONG b0, LONG b1)
{
    return a0 <= b1 && b0 <= a1;
}

// The strut of a strip reserved on an edge; struts are measured from the edges of the whole
// X screen.
xcb_ewmh_wm_strut_partial_t strutOf(UINT edge, const RECT& r, LONG screenWidth, LONG screenHeight)
{
    const auto at = [](LONG v) { return uint32_t(std::max<LONG>(0, v)); };
    xcb_ewmh_wm_strut_partial_t s = {};
    switch (edge) {
    case ABE_LEFT:
        s.left = at(r.right);
        s.left_start_y = at(r.top);
        s.left_end_y = at(r.bottom - 1);
        break;
    case ABE_RIGHT:
        s.right = at(screenWidth - r.left);
        s.right_start_y = at(r.top);
        s.right_end_y = at(r.bottom - 1);
        break;
    case ABE_TOP:
        s.top = at(r.bottom);
        s.top_start_x = at(r.left);
        s.top_end_x = at(r.right - 1);
        break;
    case ABE_BOTTOM:
        s.bottom = at(screenHeight - r.top);
        s.bottom_start_x = at(r.left);
        s.bottom_end_x = at(r.right - 1);
        break;
    }
    return s;
}

std::vector<uint32_t> fields(const xcb_ewmh_wm_strut_partial_t& s)
{
    return {s.left,           s.right,         s.top,         s.bottom,      s.left_start_y,
            s.left_end_y,     s.right_start_y, s.right_end_y, s.top_start_x, s.top_end_x,
            s.bottom_start_x, s.bottom_end_x};
}

} // namespace

X11AppBars::X11AppBars(X11Backend& backend)
    : X11Service(backend), m_autoHide(backend),
      m_fullScreen(
          backend, [this](xcb_window_t window) { return m_bars.count(hwndFromId(window)) != 0; },
          [this](bool fullScreen) { notifyAll(ABN_FULLSCREENAPP, fullScreen ? 1 : 0); }),
      m_barAtom(backend.atom("_WENLO_APP_BAR"))
{
    // As the shell does when the screen or its work area changes: every bar hears
    // ABN_POSCHANGED and docks again at the edge where it now is.
    backend.screens().onChange([this] {
        if (!m_watching)
            return;
        this->backend().workArea(&m_workArea);
        m_otherStruts = otherStruts();
        learnReservations();
        notifyAll(ABN_POSCHANGED, 0);
    });
    m_placed.setSingleShot(true);
    m_placed.setInterval(RepublishMs);
    QObject::connect(&m_placed, &QTimer::timeout, &m_context,
                     [this] { keepInStrips(PlaceAttempts - 1); });
}

void X11AppBars::placing(xcb_window_t window)
{
    if (!m_keeping && m_bars.count(hwndFromId(window)))
        m_placed.start();
}

X11AppBars::~X11AppBars()
{
    xcb_connection_t* conn = backend().connection();
    for (auto& [hwnd, bar] : m_bars) {
        xcb_window_t window;
        if (windowId(hwnd, &window)) {
            xcb_delete_property(conn, window, backend().ewmh()->_NET_WM_STRUT_PARTIAL);
            xcb_delete_property(conn, window, backend().ewmh()->_NET_WM_STRUT);
            xcb_delete_property(conn, window, m_barAtom);
        }
    }
    xcb_flush(conn);
}

bool X11AppBars::appBarMessage(DWORD message, APPBARDATA* data, UINT_PTR* result)
{
    const HWND hwnd = data->hWnd;
    auto bar = m_bars.find(hwnd);
    const bool registered = bar != m_bars.end();
    *result = FALSE;
    switch (message) {
    case ABM_NEW:
        // Refused where the window manager cannot reserve an edge for the bar.
        if (!registered && backend().isWindow(hwnd) && backend().effects().docking) {
            m_bars[hwnd].callbackMessage = data->uCallbackMessage;
            xcb_window_t window;
            if (windowId(hwnd, &window)) {
                const uint32_t one = 1;
                xcb_change_property(backend().connection(), XCB_PROP_MODE_REPLACE, window,
                                    m_barAtom, XCB_ATOM_CARDINAL, 32, 1, &one);
            }
            watch();
            *result = TRUE;
        }
        break;
    case ABM_REMOVE:
        if (registered) {
            reserve(hwnd, bar->second, 0xFFFF, RECT{});
            for (UINT edge = ABE_LEFT; edge <= ABE_BOTTOM; ++edge)
                m_autoHide.release(hwnd, edge);
            xcb_window_t window;
            if (windowId(hwnd, &window))
                xcb_delete_property(backend().connection(), window, m_barAtom);
            m_bars.erase(bar);
            xcb_flush(backend().connection());
            *result = TRUE;
        }
        break;
    case ABM_QUERYPOS:
        if (registered) {
            adjust(hwnd, data->uEdge, &data->rc);
            *result = TRUE;
        }
        break;
    case ABM_SETPOS:
        if (registered) {
            adjust(hwnd, data->uEdge, &data->rc);
            reserve(hwnd, bar->second, data->uEdge, data->rc);
            xcb_flush(backend().connection());
            *result = TRUE;
        }
        break;
    case ABM_ACTIVATE:
    case ABM_WINDOWPOSCHANGED:
        // The window manager keeps the stacking and the struts follow the window: there
        // is nothing to catch up with.
        *result = registered ? TRUE : FALSE;
        break;
    case ABM_GETAUTOHIDEBAR: {
        *result = reinterpret_cast<UINT_PTR>(m_autoHide.bar(data->uEdge));
        break;
    }
    case ABM_SETAUTOHIDEBAR:
        if (isEdge(data->uEdge)) {
            *result = data->lParam ? m_autoHide.claim(hwnd, data->uEdge)
                                   : m_autoHide.release(hwnd, data->uEdge);
            xcb_flush(backend().connection());
        }
        break;
    default:
        // ABM_GETSTATE and ABM_GETTASKBARPOS: EWMH has no task bar of its own to describe.
        return false;
    }
    return true;
}

std::map<xcb_window_t, std::vector<uint32_t>> X11AppBars::otherStruts() const
{
    // Every managed window's strut but this process's bars'.
    auto struts = backend().screens().struts();
    for (auto it = struts.begin(); it != struts.end();) {
        if (m_bars.count(hwndFromId(it->first)))
            it = struts.erase(it);
        else
            ++it;
    }
    return struts;
}

void X11AppBars::learnReservations()
{
    // What the desktop reserves besides the X clients' struts (a panel that is a Wayland
    // surface) shows only in the work area, where this process's own struts show as well.
    // On a side none of this process's bars reserves, the work area tells what the desktop
    // reserves there; on the others it hides under the bars' strips, and what it showed
    // before stays.
    X11Screens& screens = backend().screens();
    const RECT desktop = screens.desktop();
    const RECT area = screens.workArea();
    bool own[4] = {};
    for (const auto& [hwnd, bar] : m_bars) {
        if (isEdge(bar.edge) && !isEmpty(bar.reserved))
            own[bar.edge] = true;
    }
    // Only what the other clients' struts do not explain; those are given way to anyway,
    // and may go while a bar covers their side.
    LONG struts[4] = {};
    for (const auto& [window, strut] : otherStruts()) {
        if (strut.size() == 12) {
            struts[ABE_LEFT] = std::max(struts[ABE_LEFT], LONG(strut[0]));
            struts[ABE_RIGHT] = std::max(struts[ABE_RIGHT], LONG(strut[1]));
            struts[ABE_TOP] = std::max(struts[ABE_TOP], LONG(strut[2]));
            struts[ABE_BOTTOM] = std::max(struts[ABE_BOTTOM], LONG(strut[3]));
        }
    }
    // Depths from the edges, which hold while the screen changes size.
    const LONG depth[4] = {area.left - desktop.left, area.top - desktop.top,
                           desktop.right - area.right, desktop.bottom - area.bottom};
    for (UINT side = ABE_LEFT; side <= ABE_BOTTOM; ++side) {
        if (!own[side])
            m_reservedDepth[side] = depth[side] > struts[side] ? depth[side] : 0;
    }
}

RECT X11AppBars::reservedArea() const
{
    const RECT desktop = backend().screens().desktop();
    const RECT r{desktop.left + m_reservedDepth[ABE_LEFT], desktop.top + m_reservedDepth[ABE_TOP],
                 desktop.right - m_reservedDepth[ABE_RIGHT],
                 desktop.bottom - m_reservedDepth[ABE_BOTTOM]};
    return isEmpty(r) ? desktop : r;
}

std::set<xcb_window_t> X11AppBars::laterBars(HWND hwnd) const
{
    std::set<xcb_window_t> later;
    std::vector<xcb_window_t> clients;
    if (!backend().clientList(&clients))
        return later;
    // A bar the window manager has not taken on yet comes after all the others.
    const xcb_window_t self = xcb_window_t(idFromHwnd(hwnd));
    const auto at = std::find(clients.begin(), clients.end(), self);
    const std::vector<xcb_window_t> after(at == clients.end() ? at : at + 1, clients.end());

    xcb_connection_t* conn = backend().connection();
    std::vector<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t w : after)
        cookies.push_back(xcb_get_property(conn, 0, w, m_barAtom, XCB_ATOM_CARDINAL, 0, 1));
    for (std::size_t i = 0; i < after.size(); ++i) {
        XcbReply<xcb_get_property_reply_t> marker(
            xcb_get_property_reply(conn, cookies[i], nullptr));
        if (marker && marker->type == XCB_ATOM_CARDINAL && marker->value_len > 0)
            later.insert(after[i]);
    }
    return later;
}

void X11AppBars::adjust(HWND hwnd, UINT edge, RECT* rc) const
{
    // Whatever edge is asked for, the rectangle gives way to every other client's strut
    // that it overlaps, on the side that strut is on.
    const LONG screenWidth = backend().systemMetric(SM_CXSCREEN);
    const LONG screenHeight = backend().systemMetric(SM_CYSCREEN);
    auto struts = otherStruts();
    // This process's other bars count as well.
    for (const auto& [other, bar] : m_bars) {
        if (other != hwnd && isEdge(bar.edge) && !isEmpty(bar.reserved))
            struts[xcb_window_t(idFromHwnd(other))]
                = fields(strutOf(bar.edge, bar.reserved, screenWidth, screenHeight));
    }
    // Except a later bar on the same edge: it stands inside this one, and its strut, which
    // is measured from the screen's edge, covers this bar's own strip as well. Giving way
    // to it would push the two inward in turn without end.
    if (isEdge(edge)) {
        static const int side[4] = {0, 2, 1, 3}; // left, top, right, bottom in a strut
        for (xcb_window_t later : laterBars(hwnd)) {
            auto it = struts.find(later);
            if (it != struts.end())
                it->second[side[edge]] = 0;
        }
    }
    X11Screens& screens = backend().screens();
    if (isEdge(edge)) {
        // The bar docks at an outer edge of the whole screen and is fitted to the monitor
        // that stands there: its length along the edge and its outer side are that
        // monitor's work area, as others leave it. An edge between two monitors is none a
        // strut could reserve, as struts are measured from the screen's outer edges.
        const X11Screens::Monitor monitor = screens.monitorAtEdge(edge, *rc);
        const RECT area = screens.workAreaOf(monitor, struts, reservedArea());
        // The proposal's own sides are the desktop's work area, which this bar's strip may
        // already have shrunk: the outer side is the monitor's, not the proposal's.
        if (edge == ABE_LEFT || edge == ABE_RIGHT) {
            rc->top = area.top;
            rc->bottom = area.bottom;
            if (edge == ABE_LEFT)
                rc->left = area.left;
            else
                rc->right = area.right;
        } else {
            rc->left = area.left;
            rc->right = area.right;
            if (edge == ABE_TOP)
                rc->top = area.top;
            else
                rc->bottom = area.bottom;
        }
    }
    for (const auto& [window, s] : struts) {
        if (s.size() != 12)
            continue;
        const LONG top = rc->top, bottom = rc->bottom - 1;
        const LONG left = rc->left, right = rc->right - 1;
        if (s[0] && overlaps(top, bottom, s[4], s[5]))
            rc->left = std::max(rc->left, LONG(s[0]));
        if (s[1] && overlaps(top, bottom, s[6], s[7]))
            rc->right = std::min(rc->right, screenWidth - LONG(s[1]));
        if (s[2] && overlaps(left, right, s[8], s[9]))
            rc->top = std::max(rc->top, LONG(s[2]));
        if (s[3] && overlaps(left, right, s[10], s[11]))
            rc->bottom = std::min(rc->bottom, screenHeight - LONG(s[3]));
    }
    // A bar across the top or the bottom is granted as deep as the window is, not the
    // whole height it was offered: its strip is never more than the bar.
    if (edge == ABE_TOP || edge == ABE_BOTTOM) {
        RECT window;
        if (backend().windowRect(hwnd, &window) && window.bottom > window.top) {
            const LONG depth = window.bottom - window.top;
            if (edge == ABE_TOP)
                rc->bottom = std::min(rc->bottom, rc->top + depth);
            else
                rc->top = std::max(rc->top, rc->bottom - depth);
        }
    }
}

void X11AppBars::reserve(HWND hwnd, Bar& bar, UINT edge, const RECT& rc)
{
    xcb_window_t window;
    if (!windowId(hwnd, &window))
        return;
    const RECT granted = isEdge(edge) && !isEmpty(rc) ? rc : RECT{};
    const RECT old = isEdge(bar.edge) ? bar.reserved : RECT{};
    bar.edge = edge;
    bar.reserved = rc;
    // A strut is measured from the screen's edges: the same strip on a screen of another
    // size is another strut.
    const std::vector<uint32_t> strut = isEmpty(granted)
        ? std::vector<uint32_t>()
        : fields(strutOf(edge, granted, backend().systemMetric(SM_CXSCREEN),
                         backend().systemMetric(SM_CYSCREEN)));
    const bool sameStrut = strut == bar.strut;
    bar.strut = strut;
    if (EqualRect(&granted, &old) && sameStrut)
        return;

    X11Backend& b = backend();
    xcb_ewmh_connection_t* ewmh = b.ewmh();
    // A window that is mapped, or that the toolkit has asked to map, changes desktop through
    // the window manager; only a withdrawn one carries the property for the window manager
    // to read when it takes the window on. Written while the window manager is taking the
    // window on, the property can be read half-way (xfwm4 then puts the window on its last
    // desktop, out of sight); a request it has not seen yet is made again once the window
    // is mapped (republish()).
    QWidget* widget = b.widgetOf(hwnd);
    const bool managed = b.hasWindowManager()
        && ((widget && widget->isWindow() && widget->isVisible()) || b.isManaged(window));
    const auto setDesktop = [&](uint32_t desktop) {
        if (managed)
            xcb_ewmh_request_change_wm_desktop(ewmh, b.screenNumber(), window, desktop,
                                               XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        else
            xcb_ewmh_set_wm_desktop(ewmh, window, desktop);
    };
    if (isEmpty(granted)) {
        // A window manager that reads only the older property keeps the reservation of a
        // deleted one (fluxbox); a strut of zeros it gives back. The properties go once it
        // has had the time to read them, unless the bar has reserved a strip again.
        xcb_ewmh_set_wm_strut_partial(ewmh, window, xcb_ewmh_wm_strut_partial_t{});
        xcb_ewmh_set_wm_strut(ewmh, window, 0, 0, 0, 0);
        QTimer::singleShot(RepublishMs, &m_context, [this, hwnd, window] {
            auto it = m_bars.find(hwnd);
            if ((it != m_bars.end() && isEdge(it->second.edge) && !isEmpty(it->second.reserved))
                || !backend().isWindow(hwnd))
                return;
            xcb_connection_t* conn = backend().connection();
            xcb_delete_property(conn, window, backend().ewmh()->_NET_WM_STRUT_PARTIAL);
            xcb_delete_property(conn, window, backend().ewmh()->_NET_WM_STRUT);
            xcb_flush(conn);
        });
        if (!isEmpty(old)) {
            uint32_t current = 0;
            if (!xcb_ewmh_get_current_desktop_reply(
                    ewmh, xcb_ewmh_get_current_desktop(ewmh, b.screenNumber()), &current, nullptr))
                current = 0;
            setDesktop(current);
        }
        return;
    }

    const xcb_ewmh_wm_strut_partial_t s
        = strutOf(edge, granted, b.systemMetric(SM_CXSCREEN), b.systemMetric(SM_CYSCREEN));
    xcb_ewmh_set_wm_strut_partial(ewmh, window, s);
    xcb_ewmh_set_wm_strut(ewmh, window, s.left, s.right, s.top, s.bottom);
    if (isEmpty(old)) {
        // Only the window's own desktop would shrink otherwise.
        setDesktop(0xFFFFFFFF);
    }
    QTimer::singleShot(RepublishMs, &m_context, [this] { keepInStrips(PlaceAttempts); });
}

LONG X11AppBars::titleBarHeight(HWND hwnd) const
{
    xcb_window_t window;
    xcb_ewmh_get_extents_reply_t extents;
    if (!windowId(hwnd, &window)
        || !xcb_ewmh_get_frame_extents_reply(backend().ewmh(),
                                             xcb_ewmh_get_frame_extents(backend().ewmh(), window),
                                             &extents, nullptr))
        return 0;
    return LONG(extents.top);
}

void X11AppBars::keepInStrips(int attempts)
{
    // Some window managers (KWin) move every window into the work area when it shrinks,
    // the bar that shrank it included, and one still taking the window on may give it back
    // the size it was mapped with over the size its owner asked for: the bar goes back to
    // the edge of its own strip and as long as the strip, keeping its depth (an expanded
    // auto-hide bar is deeper than its strip). A request can be undone as well, or left
    // undone (KWin again): a bar sent back is looked at again a little later, a few times,
    // unless a button is held, as the user may be dragging it off its edge.
    if (attempts < PlaceAttempts && backend().pointerButtonHeld())
        return;
    bool sent = false;
    m_keeping = true;
    for (auto& [hwnd, bar] : m_bars) {
        // A bar about to hear that the reservations changed places itself anew: its
        // present strip is about to go.
        if (!isEdge(bar.edge) || isEmpty(bar.reserved) || m_placing.count(hwnd))
            continue;
        RECT r;
        if (!backend().windowRect(hwnd, &r))
            continue;
        // What the server reports may still be where the bar was before a move or resize
        // its owner has just asked for and the window manager has not carried out yet:
        // along the edge the bar stands where its strip does, whatever the report says, so
        // that a stale report cannot undo that move, and a size it must get back is the
        // one its owner last asked for, not the report's.
        LONG width = r.right - r.left;
        LONG height = r.bottom - r.top;
        const bool vertical = bar.edge == ABE_LEFT || bar.edge == ABE_RIGHT;
        const LONG length = vertical ? bar.reserved.bottom - bar.reserved.top
                                     : bar.reserved.right - bar.reserved.left;
        bool resize = (vertical ? height : width) != length;
        if (resize) {
            LONG askedWidth = 0;
            LONG askedHeight = 0;
            if (backend().askedSize(hwnd, &askedWidth, &askedHeight)) {
                width = askedWidth;
                height = askedHeight;
            }
            (vertical ? height : width) = length;
        }
        LONG x = bar.edge == ABE_RIGHT ? bar.reserved.right - width : bar.reserved.left;
        LONG y = bar.edge == ABE_BOTTOM ? bar.reserved.bottom - height : bar.reserved.top;
        if (!resize && x == r.left && y == r.top)
            continue;
        // A window manager may keep a part of every frame on the screen as wide as its title
        // bar (xfwm4), and so hold a collapsed strip, narrower than that, short of the screen
        // edge, however often it is sent there. Sent there once already and still held at
        // the same place, the strip grows to the edge from where it is held; the strut stays
        // the strip's.
        if (vertical && !resize && y == r.top && bar.sent && bar.sentAcross == x
            && bar.seenAcross == r.left) {
            const LONG held
                = bar.edge == ABE_RIGHT ? bar.reserved.right - r.left : r.right - bar.reserved.left;
            if (held > width && held <= titleBarHeight(hwnd)) {
                x = bar.edge == ABE_RIGHT ? r.left : bar.reserved.left;
                width = held;
                resize = true;
            }
        }
        backend().setWindowPos(hwnd, HWND_TOP, int(x), int(y), int(width), int(height),
                               SWP_NOZORDER | SWP_NOACTIVATE | (resize ? 0 : SWP_NOSIZE));
        bar.sent = true;
        bar.sentAcross = x;
        bar.seenAcross = r.left;
        sent = true;
    }
    m_keeping = false;
    if (sent && attempts > 1)
        QTimer::singleShot(RepublishMs, &m_context,
                           [this, attempts] { keepInStrips(attempts - 1); });
}

void X11AppBars::watch()
{
    if (m_watching)
        return;
    m_watching = true;
    backend().selectPropertyChanges(backend().rootWindow());
    backend().workArea(&m_workArea);
    m_otherStruts = otherStruts();
    learnReservations();
    watchClients();
    m_fullScreen.check();
}

void X11AppBars::watchClients()
{
    // A client's strut can change at any time; its property changes tell.
    std::vector<xcb_window_t> clients;
    if (!backend().clientList(&clients))
        return;
    std::set<xcb_window_t> now(clients.begin(), clients.end());
    for (xcb_window_t w : now) {
        if (!m_clients.count(w))
            backend().selectPropertyChanges(w);
    }
    m_clients = std::move(now);
}

void X11AppBars::reservationsMayHaveChanged()
{
    RECT area;
    backend().workArea(&area);
    auto struts = otherStruts();
    const std::vector<LONG> reserved(m_reservedDepth, m_reservedDepth + 4);
    learnReservations();
    if (EqualRect(&area, &m_workArea) && struts == m_otherStruts
        && reserved == std::vector<LONG>(m_reservedDepth, m_reservedDepth + 4))
        return;
    m_workArea = area;
    m_otherStruts = std::move(struts);
    notifyAll(ABN_POSCHANGED, 0);
}

void X11AppBars::republish(xcb_window_t window)
{
    // A strut written while the window manager was still taking the window on can be
    // read without the work area being worked out again; written anew, it counts.
    auto it = m_bars.find(hwndFromId(window));
    if (it == m_bars.end() || !isEdge(it->second.edge) || isEmpty(it->second.reserved))
        return;
    const RECT& r = it->second.reserved;
    // Asked for again: a desktop given before the window was taken on may not hold.
    xcb_ewmh_request_change_wm_desktop(backend().ewmh(), backend().screenNumber(), window,
                                       0xFFFFFFFF, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    // The window manager's own work area: the one worked out from the struts would count
    // this bar's strut whether the window manager took it or not.
    const RECT area = backend().screens().workArea();
    const bool holds = it->second.edge == ABE_LEFT ? area.left >= r.right
        : it->second.edge == ABE_RIGHT             ? area.right <= r.left
        : it->second.edge == ABE_TOP               ? area.top >= r.bottom
                                                   : area.bottom <= r.top;
    if (holds) {
        xcb_flush(backend().connection());
        return;
    }
    Bar bar = it->second;
    reserve(it->first, it->second, 0xFFFF, RECT{});
    reserve(it->first, it->second, bar.edge, bar.reserved);
    xcb_flush(backend().connection());
}

void X11AppBars::notifyAll(WPARAM code, LPARAM lParam)
{
    for (const auto& [hwnd, bar] : m_bars) {
        const HWND h = hwnd;
        const UINT message = bar.callbackMessage;
        if (code == ABN_POSCHANGED)
            ++m_placing[h];
        QTimer::singleShot(0, &m_context, [this, h, message, code, lParam] {
            if (m_bars.count(h))
                backend().procedures().send(h, message, code, lParam);
            if (code == ABN_POSCHANGED && --m_placing[h] <= 0) {
                m_placing.erase(h);
                // Whether the window manager carried out the move the bar made.
                QTimer::singleShot(RepublishMs, &m_context,
                                   [this] { keepInStrips(PlaceAttempts - 1); });
            }
        });
    }
}

bool X11AppBars::xcbEvent(xcb_generic_event_t* event)
{
    if (m_autoHide.xcbEvent(event))
        return true;
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        if (!m_watching)
            break;
        const auto* ev = reinterpret_cast<xcb_property_notify_event_t*>(event);
        xcb_ewmh_connection_t* ewmh = backend().ewmh();
        if (ev->window == backend().rootWindow()) {
            if (ev->atom == ewmh->_NET_CLIENT_LIST)
                watchClients();
            if (ev->atom == ewmh->_NET_WORKAREA || ev->atom == ewmh->_NET_CURRENT_DESKTOP
                || ev->atom == ewmh->_NET_CLIENT_LIST)
                reservationsMayHaveChanged();
            if (ev->atom == ewmh->_NET_WORKAREA) {
                // The window manager may move the windows into the new work area only
                // after it has published it: the bars are looked at again once it has.
                QTimer::singleShot(0, &m_context, [this] { keepInStrips(PlaceAttempts); });
                QTimer::singleShot(RepublishMs, &m_context,
                                   [this] { keepInStrips(PlaceAttempts - 1); });
            }
        } else if ((ev->atom == ewmh->_NET_WM_STRUT_PARTIAL || ev->atom == ewmh->_NET_WM_STRUT)
                   && !m_bars.count(hwndFromId(ev->window))) {
            reservationsMayHaveChanged();
        }
        m_fullScreen.propertyChanged(ev->window, ev->atom);
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (ev->event == ev->window && m_bars.count(hwndFromId(ev->window))) {
            const xcb_window_t window = ev->window;
            QTimer::singleShot(RepublishMs, &m_context, [this, window] { republish(window); });
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        m_fullScreen.windowDestroyed(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
        break;
    default:
        break;
    }
    return false;
}

} // namespace platform
