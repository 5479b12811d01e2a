// SPDX-License-Identifier: MIT
#include "x11backend.h"

#include "appbars.h"
#include "idle.h"
#include "opacity.h"
#include "compositorpointer.h"
#include "pointer.h"
#include "screens.h"
#include "sizemove.h"
#include "wminfo.h"
#include "wmstate.h"
#include "xcbreply.h"

#include "platform/qt/windowbridge.h"
#include "platform/qt/sessionidle.h"
#include "platform/qt/userdesktop.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

xcb_atom_t internAtom(xcb_connection_t* conn, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

X11Service::~X11Service() = default;

bool X11Service::xcbEvent(xcb_generic_event_t*)
{
    return false;
}

void X11Service::placing(xcb_window_t) {}

bool X11Service::isAppBar(HWND) const
{
    return false;
}

bool X11Service::appBarMessage(DWORD, APPBARDATA*, UINT_PTR*)
{
    return false;
}

class X11Backend::EventFilter : public QAbstractNativeEventFilter {
public:
    explicit EventFilter(X11Backend* backend) : m_backend(backend) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        return eventType == "xcb_generic_event_t"
            && m_backend->dispatch(static_cast<xcb_generic_event_t*>(message));
    }

private:
    X11Backend* m_backend;
};

std::unique_ptr<X11Backend> X11Backend::create()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    if (!conn || xcb_connection_has_error(conn))
        return nullptr;

    // Qt connects to the display DISPLAY names; its screen part picks the screen.
    int screenNumber = 0;
    char* host = nullptr;
    int display = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screenNumber))
        screenNumber = 0;
    std::free(host);
    xcb_screen_t* screen = nullptr;
    int i = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn)); it.rem;
         xcb_screen_next(&it), ++i) {
        if (i == screenNumber) {
            screen = it.data;
            break;
        }
    }
    if (!screen) {
        screenNumber = 0;
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    }
    if (!screen)
        return nullptr;

    std::unique_ptr<X11Backend> backend(new X11Backend(conn, screenNumber, screen, userRegistry()));
    if (!backend->m_ewmh)
        return nullptr;
    return backend;
}

bool X11Backend::displayReachable(const char* display)
{
    xcb_connection_t* conn = xcb_connect(display, nullptr);
    const bool ok = conn && !xcb_connection_has_error(conn);
    if (conn)
        xcb_disconnect(conn);
    return ok;
}

X11Backend::X11Backend(xcb_connection_t* conn, int screenNumber, xcb_screen_t* screen,
                       std::shared_ptr<Registry> registry)
    : Backend({this, this, this, this, registry.get(), this, &systemClocks()}),
      m_registry(std::move(registry)), m_conn(conn), m_screenNumber(screenNumber), m_screen(screen)
{
    auto ewmh = std::make_unique<xcb_ewmh_connection_t>();
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn, ewmh.get());
    if (!xcb_ewmh_init_atoms_replies(ewmh.get(), cookies, nullptr))
        return;
    m_ewmh = std::move(ewmh);
    m_wmStateAtom = internAtom(conn, "WM_STATE");
    m_opacityAtom = internAtom(conn, "_NET_WM_WINDOW_OPACITY");
    m_wmInfo = static_cast<X11WmInfo*>(addService(std::make_unique<X11WmInfo>(*this)));
    m_opacity = static_cast<X11Opacity*>(
        addService(std::make_unique<X11Opacity>(*this, *m_wmInfo, m_opacityAtom)));
    std::vector<IdleCandidate> idle = sessionIdleCandidates();
    const xcb_window_t root = m_screen->root;
    idle.push_back(
        {"MIT-SCREEN-SAVER", [conn, root] { return std::make_unique<X11Idle>(conn, root); }});
    m_idle = chooseIdleSource(idle);
    m_pointer = std::make_unique<X11Pointer>(conn, m_screen->root);
    if (m_pointer->onXWayland())
        m_compositorPointer = std::make_unique<CompositorPointer>();
    m_screens = static_cast<X11Screens*>(addService(std::make_unique<X11Screens>(*this)));
    m_wmState = static_cast<X11WmState*>(addService(std::make_unique<X11WmState>(*this)));
    addService(std::make_unique<X11AppBars>(*this));
    addService(std::make_unique<X11SizeMove>(*this));
    XcbReply<xcb_query_extension_reply_t> xinput(
        xcb_query_extension_reply(conn, xcb_query_extension(conn, 15, "XInputExtension"), nullptr));
    if (xinput && xinput->present)
        m_xinputOpcode = xinput->major_opcode;
    m_filter = std::make_unique<EventFilter>(this);
    qGuiApp->installNativeEventFilter(m_filter.get());
}

X11Backend::~X11Backend()
{
    m_compositorPointer.reset();
    m_filter.reset();
    while (!m_services.empty())
        m_services.pop_back();
    if (m_ewmh)
        xcb_ewmh_connection_wipe(m_ewmh.get());
}

xcb_atom_t X11Backend::atom(const char* name) const
{
    return internAtom(m_conn, name);
}

bool X11Backend::clientList(std::vector<xcb_window_t>* windows) const
{
    EwmhWindows clients;
    if (!clients.take(xcb_ewmh_get_client_list_reply(
            m_ewmh.get(), xcb_ewmh_get_client_list(m_ewmh.get(), m_screenNumber), clients.out(),
            nullptr)))
        return false;
    windows->assign(clients->windows, clients->windows + clients->windows_len);
    return true;
}

void X11Backend::selectPropertyChanges(xcb_window_t window)
{
    // Adds to what this connection already selects on the window (the toolkit's own
    // choice for its windows and the root).
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_conn, xcb_get_window_attributes(m_conn, window), nullptr));
    if (!attributes || (attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE))
        return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        m_conn, xcb_change_window_attributes_checked(m_conn, window, XCB_CW_EVENT_MASK, &mask)));
}

X11Service* X11Backend::addService(std::unique_ptr<X11Service> service)
{
    m_services.push_back(std::move(service));
    return m_services.back().get();
}

bool X11Backend::dispatch(xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_ENTER_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_enter_notify_event_t*>(event);
        if (m_pointerFrames.count(ev->event) && ev->mode != XCB_NOTIFY_MODE_GRAB) {
            m_pointerIn = ev->event;
            m_pointerAt = {ev->root_x, ev->root_y};
            m_pointerSeen = CompositorPointer::Clock::now();
        }
        break;
    }
    case XCB_LEAVE_NOTIFY: {
        // Into the client is still over the frame. Anywhere else the pointer may go where
        // the server no longer follows it (a Wayland surface, under XWayland): from now on
        // it is asked for.
        const auto* ev = reinterpret_cast<xcb_leave_notify_event_t*>(event);
        if (ev->event == m_pointerIn && ev->detail != XCB_NOTIFY_DETAIL_INFERIOR)
            m_pointerIn = XCB_NONE;
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        if (m_pointerFrames.count(ev->event)) {
            m_pointerIn = ev->event;
            m_pointerAt = {ev->root_x, ev->root_y};
            m_pointerSeen = CompositorPointer::Clock::now();
        }
        break;
    }
    case XCB_GE_GENERIC: {
        // An XInput 2 device event as xcb hands it on: its type at byte 8, the window at
        // 24, and after the 32 bytes of the header and xcb's full sequence number, the
        // root position at 36 and 40 in 16.16 fixed point.
        const auto* ev = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (!m_xinputOpcode || ev->extension != m_xinputOpcode)
            break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(event);
        uint16_t type;
        std::memcpy(&type, bytes + 8, sizeof type);
        constexpr uint16_t ButtonPress = 4, ButtonRelease = 5, Motion = 6, Enter = 7;
        // Other events of the extension are shorter; the event is 36 bytes and `length`
        // words long.
        if ((type != ButtonPress && type != ButtonRelease && type != Motion && type != Enter)
            || 36 + 4 * std::size_t(ev->length) < 44)
            break;
        uint32_t window;
        int32_t x, y;
        std::memcpy(&window, bytes + 24, sizeof window);
        std::memcpy(&x, bytes + 36, sizeof x);
        std::memcpy(&y, bytes + 40, sizeof y);
        // Only while the frame's crossings say the pointer is over it: a button held
        // there goes on reporting the pointer to the window after it has left. Let go, the
        // pointer may be anywhere, and is asked for until it crosses into a frame again.
        const auto watched = m_pointerFrames.find(m_pointerIn);
        if (watched == m_pointerFrames.end() || watched->second != window)
            break;
        if (type == ButtonRelease)
            m_pointerIn = XCB_NONE;
        else
            m_pointerAt = {LONG(x >> 16), LONG(y >> 16)};
        m_pointerSeen = CompositorPointer::Clock::now();
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_PROPERTY_NOTIFY:
        m_rects.clear();
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_pointerIn)
            m_pointerIn = XCB_NONE;
        break;
    default:
        break;
    }
    // The pointer is back where X follows it: the compositor's script goes.
    if (m_compositorPointer && m_pointerIn == XCB_NONE)
        m_compositorPointer->follow(false);
    if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
        // A layered window framed after its alpha was set: the new frame takes it too.
        const auto* ev = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        auto it = m_alpha.find(hwndFromId(ev->window));
        if (ev->event == ev->window && it != m_alpha.end() && ev->parent != rootWindow())
            m_opacity->set(ev->window, frameOf(ev->window), it->second);
    }
    // By index: a service may add another one while it handles an event.
    for (std::size_t i = 0; i < m_services.size(); ++i) {
        if (m_services[i]->xcbEvent(event))
            return true;
    }
    return false;
}

QWidget* X11Backend::widgetOf(HWND hwnd) const
{
    if (!hwnd)
        return nullptr;
    if (WindowBridge* bridge = WindowBridge::instance()) {
        if (QWidget* w = bridge->widget(hwnd))
            return w;
    }
    return QWidget::find(WId(idFromHwnd(hwnd)));
}

bool X11Backend::pointerButtonHeld() const
{
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, rootWindow()), nullptr));
    return pointer && (pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
}

bool X11Backend::hasWindowManager() const
{
    // A window manager that died leaves the root's property behind but not its own window.
    return m_wmInfo->now().running;
}

bool X11Backend::wmSupports(xcb_atom_t atom) const
{
    const std::vector<xcb_atom_t>& supported = m_wmInfo->now().supported;
    return std::find(supported.begin(), supported.end(), atom) != supported.end();
}

std::string X11Backend::windowManagerName() const
{
    return m_wmInfo->now().name;
}

bool X11Backend::keepsWindowsOutOfTheirStruts() const
{
    // Mutter (and GNOME Shell on it) keeps every normal window inside the work area, the
    // window whose strut shrank it included: a bar would be pushed off its own strip, and
    // its strut grow after it. There is no EWMH way to tell; its name does.
    const std::string name = windowManagerName();
    return name == "Mutter" || name.rfind("GNOME Shell", 0) == 0;
}

bool X11Backend::keepsRequestsInTheWorkArea() const
{
    // KWin moves a window that its own program moves or sizes (ConfigureRequest) back
    // inside the work area when it was inside before; _NET_MOVERESIZE_WINDOW, which pagers
    // send, it carries out as asked.
    return windowManagerName() == "KWin";
}

bool X11Backend::showsOpacity() const
{
    return m_opacity->shown();
}

DesktopEffects X11Backend::effects() const
{
    DesktopEffects e;
    const bool wm = hasWindowManager();
    e.onTop = wm && wmSupports(m_ewmh->_NET_WM_STATE) && wmSupports(m_ewmh->_NET_WM_STATE_ABOVE);
    e.translucency = showsOpacity();
    e.docking = wm
        && (wmSupports(m_ewmh->_NET_WM_STRUT_PARTIAL) || wmSupports(m_ewmh->_NET_WM_STRUT))
        && wmSupports(m_ewmh->_NET_WORKAREA) && !keepsWindowsOutOfTheirStruts();
    e.idleInput = m_idle != nullptr;
    return e;
}

std::string X11Backend::idleSource() const
{
    return m_idle ? m_idle->name() : "pointer movement only";
}

bool X11Backend::displayLost() const
{
    return xcb_connection_has_error(m_conn) != 0;
}

namespace {

bool managedState(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32 || reply->value_len < 1)
        return false;
    const uint32_t state = *static_cast<const uint32_t*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
    return state != 0; // WithdrawnState
}

} // namespace

bool X11Backend::isManaged(xcb_window_t window) const
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, window, m_wmStateAtom, m_wmStateAtom, 0, 2), nullptr));
    return managedState(reply.get());
}

bool X11Backend::placement(xcb_window_t window, Placement* place) const
{
    // Both questions in one round trip: GetWindowRect runs in loops.
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(m_conn, window);
    const xcb_get_property_cookie_t stateCookie
        = xcb_get_property(m_conn, 0, window, m_wmStateAtom, m_wmStateAtom, 0, 2);
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_conn, treeCookie, nullptr));
    XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(m_conn, stateCookie, nullptr));
    if (!tree)
        return false;
    place->root = tree->root;
    place->managed = managedState(state.get());
    place->topLevel = tree->parent == tree->root || place->managed;
    place->outer = window;
    if (!place->managed)
        return true;
    // Window managers nest a client a level or two deep; the bound keeps a broken tree
    // from looping.
    xcb_window_t parent = tree->parent;
    for (int depth = 0; depth < 16 && parent != XCB_NONE && parent != place->root; ++depth) {
        place->outer = parent;
        XcbReply<xcb_query_tree_reply_t> up(
            xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr));
        if (!up)
            return false;
        parent = up->parent;
    }
    return true;
}

bool X11Backend::isTopLevel(HWND hwnd, xcb_window_t window) const
{
    // The toolkit knows its own windows without asking the server: each of its windows
    // is a top-level X window, and a child widget never is one.
    if (const QWidget* widget = widgetOf(hwnd))
        return widget->isWindow();
    Placement place;
    return placement(window, &place) && place.topLevel;
}

xcb_window_t X11Backend::frameOf(xcb_window_t window) const
{
    Placement place;
    return placement(window, &place) ? place.outer : window;
}

bool X11Backend::isWindow(HWND hwnd) const
{
    xcb_window_t id;
    if (!windowId(hwnd, &id))
        return false;
    if (WindowBridge* bridge = WindowBridge::instance(); bridge && bridge->widget(hwnd))
        return true;
    XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, id), nullptr));
    return reply != nullptr;
}

bool X11Backend::windowRect(HWND hwnd, RECT* rect) const
{
    xcb_window_t window;
    if (!windowId(hwnd, &window))
        return false;
    if (auto known = m_rects.find(window); known != m_rects.end()) {
        *rect = known->second;
        return true;
    }
    Placement place;
    if (!placement(window, &place))
        return false;
    // A top-level window is as large as its frame; a child window is its own rectangle.
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, place.outer), nullptr));
    if (!geometry)
        return false;
    LONG left = geometry->x;
    LONG top = geometry->y;
    if (!place.topLevel) {
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            m_conn, xcb_translate_coordinates(m_conn, window, place.root, 0, 0), nullptr));
        if (!origin)
            return false;
        left = origin->dst_x - geometry->border_width;
        top = origin->dst_y - geometry->border_width;
    }
    const LONG border = 2 * geometry->border_width;
    *rect = {left, top, left + geometry->width + border, top + geometry->height + border};
    if (place.managed && place.outer != window)
        frameBeingMade(window, rect);
    // Only this process's own framed windows: the structure events of their clients
    // (the toolkit's choice) and of their frames (the size-move watch) reach this
    // connection, and tell when the rectangle changes. Another program's window could
    // change unseen.
    if (place.managed && place.outer != window) {
        QWidget* w = widgetOf(hwnd);
        if (w && w->isWindow()) {
            XcbReply<xcb_get_window_attributes_reply_t> frame(xcb_get_window_attributes_reply(
                m_conn, xcb_get_window_attributes(m_conn, place.outer), nullptr));
            if (frame && (frame->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY))
                m_rects[window] = *rect;
        }
    }
    return true;
}

void X11Backend::frameBeingMade(xcb_window_t window, RECT* rect) const
{
    // A window manager (KWin) may make a frame at 1 x 1 and size it round its client only
    // later: a frame smaller than its client is not the window's size yet. The client and
    // the window manager's word on the frame's extents tell it then.
    XcbReply<xcb_get_geometry_reply_t> client(
        xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr));
    if (!client
        || (rect->right - rect->left >= client->width
            && rect->bottom - rect->top >= client->height))
        return;
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, window, m_screen->root, 0, 0), nullptr));
    if (!origin)
        return;
    xcb_ewmh_get_extents_reply_t extents = {};
    if (!xcb_ewmh_get_frame_extents_reply(
            m_ewmh.get(), xcb_ewmh_get_frame_extents(m_ewmh.get(), window), &extents, nullptr))
        extents = {};
    const LONG left = origin->dst_x - LONG(extents.left);
    const LONG top = origin->dst_y - LONG(extents.top);
    *rect = {left, top, origin->dst_x + client->width + LONG(extents.right),
             origin->dst_y + client->height + LONG(extents.bottom)};
}

bool X11Backend::setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    xcb_window_t window;
    if (!windowId(hwnd, &window) || !isWindow(hwnd))
        return false;
    bool ok = true;
    if (!(flags & SWP_NOZORDER))
        ok = restack(window, insertAfter);
    const bool geometry = (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
    m_rects.clear();
    if (ok && geometry) {
        if (!(flags & SWP_NOSIZE))
            m_askedSizes[hwnd] = {LONG(cx), LONG(cy)};
        for (const auto& service : m_services)
            service->placing(window);
        ok = moveResize(hwnd, x, y, cx, cy, flags);
    }
    xcb_flush(m_conn);
    // The toolkit reports a move or resize of its own windows once the window manager has
    // carried it out (WindowBridge); anything else is reported now.
    QWidget* widget = widgetOf(hwnd);
    if (ok && !(geometry && widget && widget->isWindow())) {
        WINDOWPOS pos;
        pos.hwnd = hwnd;
        pos.hwndInsertAfter = insertAfter;
        pos.x = x;
        pos.y = y;
        pos.cx = cx;
        pos.cy = cy;
        pos.flags = flags;
        procedures().send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    }
    return ok;
}

bool X11Backend::restack(xcb_window_t window, HWND insertAfter)
{
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST
        || insertAfter == HWND_BOTTOM) {
        // A window manager without the band's state would leave the window where it is.
        const xcb_atom_t band = insertAfter == HWND_TOPMOST ? m_ewmh->_NET_WM_STATE_ABOVE
            : insertAfter == HWND_BOTTOM                    ? m_ewmh->_NET_WM_STATE_BELOW
                                                            : xcb_atom_t(XCB_ATOM_NONE);
        if (band != XCB_ATOM_NONE && hasWindowManager() && !wmSupports(band))
            return false;
        m_wmState->setBand(window,
                           insertAfter == HWND_TOPMOST      ? X11WmState::Band::Above
                               : insertAfter == HWND_BOTTOM ? X11WmState::Band::Below
                                                            : X11WmState::Band::Normal);
        return true;
    }
    // HWND_TOP: the top of its band; another window: right behind that one.
    xcb_window_t sibling = XCB_NONE;
    uint32_t mode = XCB_STACK_MODE_ABOVE;
    if (insertAfter != HWND_TOP) {
        if (!windowId(insertAfter, &sibling) || !isWindow(insertAfter))
            return false;
        mode = XCB_STACK_MODE_BELOW;
    }
    if (hasWindowManager() && isManaged(window)) {
        xcb_ewmh_request_restack_window(m_ewmh.get(), m_screenNumber, window, sibling,
                                        xcb_stack_mode_t(mode));
        return true;
    }
    uint32_t values[2];
    uint16_t mask = XCB_CONFIG_WINDOW_STACK_MODE;
    int n = 0;
    if (sibling != XCB_NONE) {
        mask |= XCB_CONFIG_WINDOW_SIBLING;
        values[n++] = sibling;
    }
    values[n++] = mode;
    // The server refuses a window that is not a sibling.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(m_conn, xcb_configure_window_checked(m_conn, window, mask, values)));
    return !error;
}

void X11Backend::requestMoveResize(xcb_window_t window, bool move, bool size, int x, int y,
                                   int width, int height, xcb_ewmh_client_source_type_t source)
{
    // North-west gravity: x and y place the frame's outer corner.
    int mask = 0;
    if (move)
        mask |= XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y;
    if (size)
        mask |= XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT;
    xcb_ewmh_request_moveresize_window(m_ewmh.get(), m_screenNumber, window, XCB_GRAVITY_NORTH_WEST,
                                       source, xcb_ewmh_moveresize_window_opt_flags_t(mask),
                                       uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height));
}

bool X11Backend::moveResize(HWND hwnd, int x, int y, int cx, int cy, UINT flags)
{
    xcb_window_t window;
    if (!windowId(hwnd, &window))
        return false;
    // Windows sizes include the frame; X sizes are the client's.
    const xcb_get_geometry_cookie_t clientCookie = xcb_get_geometry(m_conn, window);
    RECT outer;
    const bool measured = windowRect(hwnd, &outer);
    XcbReply<xcb_get_geometry_reply_t> client(
        xcb_get_geometry_reply(m_conn, clientCookie, nullptr));
    if (!client || !measured)
        return false;
    int frameWidth = int(outer.right - outer.left) - client->width;
    int frameHeight = int(outer.bottom - outer.top) - client->height;
    // The frame and the client change in two steps while the window manager carries out
    // an earlier request, so the difference can be caught half-way; the window manager's
    // own word on its frame holds throughout.
    xcb_ewmh_get_extents_reply_t extents;
    if (isManaged(window)
        && xcb_ewmh_get_frame_extents_reply(
            m_ewmh.get(), xcb_ewmh_get_frame_extents(m_ewmh.get(), window), &extents, nullptr)) {
        frameWidth = int(extents.left + extents.right) + 2 * client->border_width;
        frameHeight = int(extents.top + extents.bottom) + 2 * client->border_width;
    }
    const bool move = !(flags & SWP_NOMOVE);
    const bool size = !(flags & SWP_NOSIZE);
    const int width = std::max(1, cx - frameWidth);
    const int height = std::max(1, cy - frameHeight);

    const bool wmAsked = hasWindowManager() && isManaged(window);
    QWidget* widget = widgetOf(hwnd);
    const bool scaled = widget && widget->isWindow() && X11Screens::scale(widget->screen()) != 1.0;
    if (scaled && wmAsked)
        dropSizeIncrements(window);
    if (widget && widget->isWindow() && wmAsked && keepsRequestsInTheWorkArea()) {
        // Such a window manager keeps a move or resize that the toolkit asks for inside
        // the work area, often without a word back: a bar would not reach its own strip
        // that way, and the toolkit would go on believing the window is where it asked, so
        // that menus open away from their titles. Asked for as a pager asks, the window
        // goes where it is sent, and the toolkit hears of it from the window manager as
        // of any other move.
        RECT area;
        workArea(&area);
        const LONG left = move ? x : outer.left;
        const LONG top = move ? y : outer.top;
        const LONG right = left + (size ? cx : outer.right - outer.left);
        const LONG bottom = top + (size ? cy : outer.bottom - outer.top);
        if (left < area.left || top < area.top || right > area.right || bottom > area.bottom) {
            requestMoveResize(window, move, size, x, y, width, height,
                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
            return true;
        }
    }
    if (scaled && wmAsked) {
        // At another scale the toolkit rounds a rectangle to whole toolkit pixels, and has
        // the window manager size the window in steps of the scale: a bar would not match
        // its strip, and each round trip through the toolkit's pixels could widen it. Asked
        // for in the server's pixels, the window gets exactly the rectangle asked for, and
        // the toolkit hears of it from the window manager as of any other move.
        requestMoveResize(window, move, size, x, y, width, height,
                          XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        return true;
    }
    if (widget && widget->isWindow() && !scaled) {
        // Through the widget, so that the toolkit's idea of its geometry stays right;
        // move() places the frame, resize() sizes the client, like the X values above.
        // The toolkit's pixels are the server's here.
        const QPoint to(x, y);
        const QSize sized(width, height);
        // A window manager that moved the frame without telling the client (KWin, when the
        // work area shrinks), or that gave the window the size it was mapped with over a
        // resize asked for while it was taking the window on (KWin again), leaves the
        // toolkit believing the window is where and as large as it asked: a move or resize
        // back there would be no change to it, so the window manager is asked itself.
        const bool staleMove
            = move && widget->pos() == to && (outer.left != x || outer.top != y) && wmAsked;
        const bool staleSize = size && widget->size() == sized
            && (client->width != width || client->height != height) && wmAsked;
        // A resize in place is no move to the toolkit, which then asks for the new size
        // at a corner of its own reckoning: the first time after the window was framed
        // (openbox), the client went to where the frame's corner was meant to be, and the
        // window ended a frame's width up and to the left. Asked of the window manager,
        // the frame's corner stays; the toolkit hears of the new size as of any other.
        if (move && size && wmAsked && widget->pos() == to && widget->size() != sized) {
            requestMoveResize(window, true, true, x, y, width, height,
                              XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
            return true;
        }
        if (move)
            widget->move(to);
        if (size)
            widget->resize(sized);
        if (staleMove || staleSize)
            requestMoveResize(window, staleMove, staleSize, x, y, width, height,
                              XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        return true;
    }
    if (wmAsked) {
        requestMoveResize(window, move, size, x, y, width, height,
                          XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        return true;
    }
    uint32_t values[4];
    uint16_t mask = 0;
    int n = 0;
    if (move) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values[n++] = uint32_t(x);
        values[n++] = uint32_t(y);
    }
    if (size) {
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values[n++] = uint32_t(width);
        values[n++] = uint32_t(height);
    }
    xcb_configure_window(m_conn, window, mask, values);
    return true;
}

bool X11Backend::askedSize(HWND hwnd, LONG* width, LONG* height) const
{
    auto it = m_askedSizes.find(hwnd);
    if (it == m_askedSizes.end())
        return false;
    *width = it->second.first;
    *height = it->second.second;
    return true;
}

void X11Backend::dropSizeIncrements(xcb_window_t window)
{
    // The toolkit asks for sizes in steps of its scale (two server pixels at 1.5 and at 2,
    // from a base size of its own), which the window manager applies to every size this
    // process asks for. The toolkit writes the hints anew when it sizes the window itself.
    constexpr uint32_t ResizeIncrement = 1u << 6;
    constexpr uint32_t BaseSize = 1u << 8;
    XcbReply<xcb_get_property_reply_t> hints(
        xcb_get_property_reply(m_conn,
                               xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                               nullptr));
    if (!hints || hints->format != 32 || xcb_get_property_value_length(hints.get()) < 18 * 4)
        return;
    uint32_t v[18];
    std::memcpy(v, xcb_get_property_value(hints.get()), sizeof v);
    if (!(v[0] & ResizeIncrement) || (v[9] <= 1 && v[10] <= 1))
        return;
    v[0] &= ~(ResizeIncrement | BaseSize);
    v[9] = v[10] = v[15] = v[16] = 0;
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, v);
}

bool X11Backend::setExStyle(HWND hwnd, LONG style)
{
    xcb_window_t window;
    if (!windowId(hwnd, &window))
        return false;
    if (!isWindow(hwnd))
        return false;
    const LONG old = exStyle(hwnd);
    m_styles.set(hwnd, style);
    const LONG taskbarBits = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW;
    if ((old ^ style) & taskbarBits) {
        // A tool window has no task-bar button unless it asks for one with WS_EX_APPWINDOW.
        m_wmState->setSkipTaskbar(window, skipsTaskbar(hwnd, style));
    }
    if ((old & WS_EX_LAYERED) && !(style & WS_EX_LAYERED)) {
        m_opacity->clear(window, frameOf(window));
        m_alpha.erase(hwnd);
    }
    xcb_flush(m_conn);
    return true;
}

LONG X11Backend::exStyle(HWND hwnd) const
{
    return m_styles.get(hwnd);
}

bool X11Backend::skipsTaskbar(HWND hwnd, LONG style) const
{
    if (!(style & WS_EX_TOOLWINDOW) || (style & WS_EX_APPWINDOW))
        return false;
    if (!m_keepButton.count(hwnd))
        return true;
    for (const auto& service : m_services) {
        if (service->isAppBar(hwnd))
            return true;
    }
    return false;
}

bool X11Backend::setKeepsTaskbarButton(HWND hwnd, bool keep)
{
    xcb_window_t window;
    if (!windowId(hwnd, &window))
        return false;
    if (keep)
        m_keepButton.insert(hwnd);
    else
        m_keepButton.erase(hwnd);
    // Asked again at every call: the window may have docked or floated since.
    const LONG style = exStyle(hwnd);
    const bool skip = skipsTaskbar(hwnd, style);
    m_wmState->setSkipTaskbar(window, skip);
    xcb_flush(m_conn);
    return !skip && (style & WS_EX_TOOLWINDOW) && !(style & WS_EX_APPWINDOW);
}

bool X11Backend::setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags)
{
    xcb_window_t window;
    // A colour key has no counterpart here, and only a top-level window takes an opacity.
    if (!windowId(hwnd, &window) || !(exStyle(hwnd) & WS_EX_LAYERED) || flags != LWA_ALPHA
        || !isTopLevel(hwnd, window))
        return false;
    // Kept on the window for a compositing manager started later; without one that
    // shows it, nothing does now.
    // The frame as the size-move watch knows it: a fade sets the alpha every 10 ms, and
    // asking the server for the frame each time would make every step wait.
    xcb_window_t frame = window;
    for (const auto& [watched, client] : m_pointerFrames) {
        if (client == window)
            frame = watched;
    }
    m_opacity->set(window, frame, alpha);
    m_alpha[hwnd] = alpha;
    return showsOpacity();
}

bool X11Backend::layeredAlpha(HWND hwnd, BYTE* alpha, DWORD* flags) const
{
    auto it = m_alpha.find(hwnd);
    if (it == m_alpha.end() || !(exStyle(hwnd) & WS_EX_LAYERED))
        return false;
    *alpha = it->second;
    *flags = LWA_ALPHA;
    return true;
}

bool X11Backend::isTopmost(HWND hwnd) const
{
    xcb_window_t window;
    return windowId(hwnd, &window) && m_wmState->above(window);
}

bool X11Backend::redraw(HWND hwnd, UINT flags)
{
    if (QWidget* widget = widgetOf(hwnd)) {
        if (flags & RDW_UPDATENOW)
            widget->repaint();
        else
            widget->update();
        xcb_flush(m_conn);
        return true;
    }
    xcb_window_t window;
    if (!windowId(hwnd, &window) || !isWindow(hwnd))
        return false;
    // Another program's window: an exposure asks its owner to paint it again.
    xcb_clear_area(m_conn, 1, window, 0, 0, 0, 0);
    xcb_flush(m_conn);
    return true;
}

bool X11Backend::updateWindow(HWND hwnd)
{
    if (QWidget* widget = widgetOf(hwnd)) {
        widget->repaint();
        xcb_flush(m_conn);
        return true;
    }
    // Another program paints its windows itself; there is nothing pending here to flush.
    return isWindow(hwnd);
}

int X11Backend::systemMetric(int index) const
{
    switch (index) {
    // The whole X screen, as its outer edges are the ones a bar docks on; RandR may have
    // changed its size since the connection was made.
    case SM_CXSCREEN:
        return int(m_screens->desktop().right);
    case SM_CYSCREEN:
        return int(m_screens->desktop().bottom);
    case SM_CXBORDER: {
        // The window manager draws the borders: the side of its frame around this
        // process's windows. Window managers differ (openbox 1 pixel, xfwm4 5), and a
        // window is never narrower than its frame.
        int border = 1;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const WId id = w->internalWinId();
            xcb_ewmh_get_extents_reply_t extents;
            if (id && w->isVisible() && w->windowType() != Qt::Popup
                && xcb_ewmh_get_frame_extents_reply(
                    m_ewmh.get(), xcb_ewmh_get_frame_extents(m_ewmh.get(), xcb_window_t(id)),
                    &extents, nullptr)) {
                border = std::max({border, int(extents.left), int(extents.right)});
                break;
            }
        }
        return border;
    }
    default:
        return toolkitMetric(index);
    }
}

bool X11Backend::workArea(RECT* rect) const
{
    // As on Windows, the primary monitor's work area.
    const X11Screens& screens = *m_screens;
    *rect = screens.workAreaOf(screens.primary(), screens.struts(), screens.workArea());
    return true;
}

void X11Backend::watchPointerOver(xcb_window_t frame, xcb_window_t client, bool on)
{
    if (on) {
        m_pointerFrames[frame] = client;
        return;
    }
    m_pointerFrames.erase(frame);
    if (m_pointerIn == frame)
        m_pointerIn = XCB_NONE;
}

bool X11Backend::compositorPointer(POINT* point) const
{
    // Only while X has the pointer over one of our frames: XWayland may have lost it
    // there without a word, and the compositor's word is the later one.
    if (!m_compositorPointer)
        return false;
    m_compositorPointer->follow(m_pointerIn != XCB_NONE);
    return m_pointerIn != XCB_NONE && m_compositorPointer->position(m_pointerSeen, point);
}

DWORD X11Backend::messagePos() const
{
    POINT compositor;
    if (compositorPointer(&compositor))
        return packedPoint(compositor);
    // Where the pointer was at the last event: over a watched frame the events themselves
    // tell, without a round trip; elsewhere the server is asked.
    if (m_pointerIn == XCB_NONE)
        return Input::messagePos();
    return packedPoint(m_pointerAt);
}

bool X11Backend::cursorPos(POINT* point) const
{
    if (compositorPointer(point))
        return true;
    return m_pointer->position(point);
}

bool X11Backend::lastInputTick(DWORD* tick) const
{
    return m_idle && m_idle->lastInputTick(clocks().tickCount(), tick);
}

bool X11Backend::hasEntry(const std::string& module, const std::string& entry) const
{
    if (canonicalModuleName(module) == "user32" && entry == "GetLastInputInfo" && !m_idle)
        return false;
    return Modules::hasEntry(module, entry);
}

void X11Backend::windowRemoved(HWND hwnd)
{
    m_askedSizes.erase(hwnd);
    m_styles.forget(hwnd);
}

UINT_PTR X11Backend::appBarMessage(DWORD message, APPBARDATA* data)
{
    UINT_PTR result = 0;
    for (std::size_t i = 0; i < m_services.size(); ++i) {
        if (m_services[i]->appBarMessage(message, data, &result))
            return result;
    }
    return Shell::appBarMessage(message, data);
}

bool X11Backend::appDataFolder(std::u16string* folder, bool create)
{
    return userAppDataFolder(folder, create);
}

} // namespace platform
