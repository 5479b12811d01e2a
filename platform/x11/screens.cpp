// SPDX-License-Identifier: MIT
#include "screens.h"

#include "platform/qt/screenpixels.h"
#include "xcbreply.h"

#include <xcb/randr.h>

#include <QTimer>

#include <algorithm>

namespace platform {

// Keeps the X screen's rectangle in m_desktop and measures monitors, work areas and struts against
// it. refresh() reads the root's size first and the monitors after it, in the constructor and
// again on RandR or root configure events. monitors(), workArea() and struts() ask the server at
// each call, and workAreaOf() combines their results without a request. When refresh() finds a
// difference, xcbEvent() tells the listeners later, from the event loop.
bool intersects(const RECT& a, const RECT& b)
{
    // Right and bottom are exclusive, so neighbours do not meet: 0..1920 and 1920..3840 fail at
    // 1920 < 1920.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT intersection(const RECT& a, const RECT& b)
{
    // Rectangles that are apart would come out inverted below. The zero rectangle lets callers
    // test a single axis to learn whether anything is left.
    if (!intersects(a, b))
        return RECT{};
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

namespace {

// How much [a0, a1) and [b0, b1) share.
LONG shared(LONG a0, LONG a1, LONG b0, LONG b1)
{
    // For [0, 1080) and [900, 1500) this is 1080 - 900 = 180; ranges that are apart give a
    // negative difference, which becomes 0.
    return std::max<LONG>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Whether the inclusive range [from, to] of a strut meets [a0, a1).
bool inRange(uint32_t from, uint32_t to, LONG a0, LONG a1)
{
    // The strut's end belongs to it and a1 does not: 0..1919 meets [0, 1920) but not [1920, 3840),
    // since 1920 <= 1919 is false.
    return LONG(from) < a1 && a0 <= LONG(to);
}

} // namespace

X11Screens::X11Screens(X11Backend& backend) : X11Service(backend)
{
    xcb_connection_t* conn = backend.connection();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(conn, &xcb_randr_id);
    if (randr && randr->present) {
        m_randrEvent = randr->first_event;
        XcbReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(conn, xcb_randr_query_version(conn, 1, 5), nullptr));
        // No reply counts as no monitor support, and readMonitors() then reports the whole screen
        // as one monitor.
        m_hasMonitors = version
            && (version->major_version > 1
                || (version->major_version == 1 && version->minor_version >= 5));
        // The toolkit selects the same on the root for its own screens; a client has one
        // selection per window, so this one keeps all of the toolkit's.
        xcb_randr_select_input(
            conn, backend.rootWindow(),
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    }
    // Fills m_desktop before anyone can ask for it. The result is of no use here, as no listener
    // can be registered yet.
    refresh();
}

X11Screens::~X11Screens() = default;

// Clips against m_desktop, so refresh() must have stored the new size before it calls this. The
// result is never empty and its first entry is always primary, which primary() and monitorAtEdge()
// rely on when they take front().
std::vector<X11Screens::Monitor> X11Screens::readMonitors() const
{
    std::vector<Monitor> monitors;
    if (m_hasMonitors) {
        xcb_connection_t* conn = backend().connection();
        // The last argument, 1, asks for active monitors only.
        XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
            conn, xcb_randr_get_monitors(conn, backend().rootWindow(), 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                const RECT r{m->x, m->y, m->x + m->width, m->y + m->height};
                // A monitor outside the screen shows nothing of it.
                const RECT on = intersection(r, m_desktop);
                if (on.right > on.left)
                    monitors.push_back({on, m->primary != 0});
            }
        }
    }
    if (monitors.empty())
        monitors.push_back({m_desktop, true});
    // The primary one first; without one, the first RandR names stands for it.
    std::stable_partition(monitors.begin(), monitors.end(),
                          [](const Monitor& m) { return m.primary; });
    monitors.front().primary = true;
    return monitors;
}

// Compares the new state with the last one refresh() stored. If the root's geometry cannot be
// read, the old size stays and the monitors are still read again.
bool X11Screens::refresh()
{
    xcb_connection_t* conn = backend().connection();
    XcbReply<xcb_get_geometry_reply_t> root(
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, backend().rootWindow()), nullptr));
    RECT desktop = m_desktop;
    if (root)
        desktop = {0, 0, root->width, root->height};
    const RECT before = m_desktop;
    const std::vector<Monitor> old = m_monitors;
    m_desktop = desktop;
    m_monitors = readMonitors();
    // The sizes must be compared first, because std::equal takes as many elements from m_monitors
    // as old has. The order counts too: the same monitors in another order are a change.
    const bool same = EqualRect(&before, &m_desktop) && old.size() == m_monitors.size()
        && std::equal(old.begin(), old.end(), m_monitors.begin(),
                      [](const Monitor& a, const Monitor& b) {
                          return EqualRect(&a.rect, &b.rect) && a.primary == b.primary;
                      });
    return !same;
}

std::vector<X11Screens::Monitor> X11Screens::monitors() const
{
    // m_monitors is left alone, so a monitor that appeared without an event still counts as a
    // change at the next refresh().
    return readMonitors();
}

X11Screens::Monitor X11Screens::monitorAtEdge(UINT edge, const RECT& near) const
{
    const std::vector<Monitor> all = monitors();
    const Monitor* best = nullptr;
    // Starting below 0 lets a monitor at the edge win even if it shares nothing with `near`.
    LONG bestShare = -1;
    for (const Monitor& m : all) {
        const RECT& r = m.rect;
        // Any value other than the three named is treated as the bottom edge.
        const bool atEdge = edge == ABE_LEFT ? r.left == m_desktop.left
            : edge == ABE_RIGHT              ? r.right == m_desktop.right
            : edge == ABE_TOP                ? r.top == m_desktop.top
                                             : r.bottom == m_desktop.bottom;
        if (!atEdge)
            continue;
        const LONG share = edge == ABE_LEFT || edge == ABE_RIGHT
            ? shared(r.top, r.bottom, near.top, near.bottom)
            : shared(r.left, r.right, near.left, near.right);
        // With monitors at 0..1080 and 1080..2160 on the left edge and `near` at 900..1500, the
        // shares are 180 and 420, so the lower one wins. On a tie the earlier one stays, which
        // favours the primary.
        if (share > bestShare) {
            best = &m;
            bestShare = share;
        }
    }
    return best ? *best : all.front();
}

RECT X11Screens::workArea() const
{
    xcb_ewmh_connection_t* ewmh = backend().ewmh();
    const int screen = backend().screenNumber();
    // Both requests go out before either reply is awaited, so the two cost one round trip.
    const xcb_get_property_cookie_t desktopCookie = xcb_ewmh_get_current_desktop(ewmh, screen);
    const xcb_get_property_cookie_t areaCookie = xcb_ewmh_get_workarea(ewmh, screen);
    uint32_t current = 0;
    if (!xcb_ewmh_get_current_desktop_reply(ewmh, desktopCookie, &current, nullptr))
        current = 0;
    EwmhWorkArea areas;
    // The list may hold fewer areas than there are desktops, so the index is checked before it is
    // used.
    if (areas.take(xcb_ewmh_get_workarea_reply(ewmh, areaCookie, areas.out(), nullptr))
        && current < areas->workarea_len) {
        const xcb_ewmh_geometry_t& g = areas->workarea[current];
        const RECT r{LONG(g.x), LONG(g.y), LONG(g.x + g.width), LONG(g.y + g.height)};
        // Right after the screen shrank, the window manager's word may still be the old one.
        const RECT on = intersection(r, m_desktop);
        if (on.right > on.left)
            return on;
    }
    return m_desktop;
}

// Windows with neither property are absent from the map, and without a client list the map is
// empty. All requests are sent before the first reply is read, so the wait does not grow by a
// round trip or two for each window.
std::map<xcb_window_t, X11Screens::Strut> X11Screens::struts() const
{
    xcb_ewmh_connection_t* ewmh = backend().ewmh();
    const uint32_t width = uint32_t(m_desktop.right);
    const uint32_t height = uint32_t(m_desktop.bottom);
    std::map<xcb_window_t, Strut> struts;
    std::vector<xcb_window_t> clients;
    if (!backend().clientList(&clients))
        return struts;
    std::vector<xcb_get_property_cookie_t> partial;
    std::vector<xcb_get_property_cookie_t> plain;
    for (xcb_window_t w : clients) {
        partial.push_back(xcb_ewmh_get_wm_strut_partial(ewmh, w));
        plain.push_back(xcb_ewmh_get_wm_strut(ewmh, w));
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        xcb_ewmh_wm_strut_partial_t s;
        xcb_ewmh_get_extents_reply_t e;
        const bool hasPartial = xcb_ewmh_get_wm_strut_partial_reply(ewmh, partial[i], &s, nullptr);
        // Fetched even when the partial strut is there, so that no reply is left waiting on the
        // connection.
        const bool hasPlain = xcb_ewmh_get_wm_strut_reply(ewmh, plain[i], &e, nullptr);
        // The partial strut wins where both exist. The ends are inclusive, hence the - 1: on a
        // screen 1080 high the left and right struts run from 0 to 1079.
        if (!hasPartial && hasPlain)
            s = {e.left, e.right,    e.top, e.bottom,  0, height - 1,
                 0,      height - 1, 0,     width - 1, 0, width - 1};
        if (hasPartial || hasPlain)
            struts[clients[i]]
                = {s.left,           s.right,         s.top,         s.bottom,      s.left_start_y,
                   s.left_end_y,     s.right_start_y, s.right_end_y, s.top_start_x, s.top_end_x,
                   s.bottom_start_x, s.bottom_end_x};
    }
    return struts;
}

// Strut widths count from the screen's outer edges, not the monitor's. On a screen 3840 wide a
// right strut of 40 puts the limit at 3800: a monitor at 1920..3840 is cut there, while one at
// 0..1920 keeps its right side. Several struts on a side do not add up; the one reaching furthest
// in counts.
RECT X11Screens::workAreaOf(const Monitor& monitor, const std::map<xcb_window_t, Strut>& struts,
                            const RECT& workArea) const
{
    const RECT& m = monitor.rect;
    RECT r = m;
    for (const auto& [window, s] : struts) {
        // The fields are read up to index 11, and the type does not fix the length.
        if (s.size() != 12)
            continue;
        if (s[0] && inRange(s[4], s[5], m.top, m.bottom))
            r.left = std::max(r.left, LONG(s[0]));
        if (s[1] && inRange(s[6], s[7], m.top, m.bottom))
            r.right = std::min(r.right, m_desktop.right - LONG(s[1]));
        if (s[2] && inRange(s[8], s[9], m.left, m.right))
            r.top = std::max(r.top, LONG(s[2]));
        if (s[3] && inRange(s[10], s[11], m.left, m.right))
            r.bottom = std::min(r.bottom, m_desktop.bottom - LONG(s[3]));
    }
    if (m.left == m_desktop.left)
        r.left = std::max(r.left, workArea.left);
    if (m.right == m_desktop.right)
        r.right = std::min(r.right, workArea.right);
    if (m.top == m_desktop.top)
        r.top = std::max(r.top, workArea.top);
    if (m.bottom == m_desktop.bottom)
        r.bottom = std::min(r.bottom, workArea.bottom);
    // Struts that leave nothing of the monitor leave it as it is rather than empty.
    if (r.left >= r.right || r.top >= r.bottom)
        return m;
    return r;
}

qreal X11Screens::scale(const QScreen* screen)
{
    return screenScale(screen);
}

// Listeners cannot be removed, so whatever one captures must stay valid as long as events arrive
// here. They run in the order they were added, and must not add another while running, since that
// could move the vector being walked.
void X11Screens::onChange(std::function<void()> listener)
{
    m_listeners.push_back(std::move(listener));
}

bool X11Screens::xcbEvent(xcb_generic_event_t* event)
{
    // The top bit only marks events that a client sent with SendEvent.
    const uint8_t type = event->response_type & 0x7f;
    bool changed = false;
    // Without RandR the base is 0, and the sums would then match numbers that are not RandR's.
    if (m_randrEvent
        && (type == m_randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY
            || type == m_randrEvent + XCB_RANDR_NOTIFY)) {
        changed = true;
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        const auto* ev = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        changed = ev->window == backend().rootWindow();
    }
    // The size is taken at once: what comes after it on the connection (the window
    // manager's new work area) is measured against it. The listeners hear of a mode
    // switch, which comes as several events, once, after the toolkit has seen them too.
    if (changed && refresh() && !m_pending) {
        // refresh() has run by now even if a call was already pending, so m_desktop is current and
        // only the notification is merged.
        m_pending = true;
        // With m_context as the receiver the call is dropped if this object goes first. The flag
        // is cleared before the listeners run, so a change arriving meanwhile schedules another
        // round.
        QTimer::singleShot(0, &m_context, [this] {
            m_pending = false;
            for (const auto& listener : m_listeners)
                listener();
        });
    }
    return false;
}

} // namespace platform
