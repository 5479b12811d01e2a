// SPDX-License-Identifier: MIT
// The real X11 desktop behind the win:: functions, on Qt's own xcb connection.
//
// A window handle is the X window id (QWidget::winId()). Stacking bands and the task-bar
// button go through the window manager's EWMH states, the layered alpha is
// _NET_WM_WINDOW_OPACITY (a compositor shows it), the last input comes from the session
// (sessionidle.h) or else MIT-SCREEN-SAVER, and the registry is the one the real desktops
// share (userdesktop.h), an INI file in the user's configuration folder. What the window manager
// does not support (its _NET_SUPPORTED, a compositing manager owning _NET_WM_CM_S<screen>) is
// reported as a failure of the operation that needs it.
//
// Pieces that need X events (app bars, the window manager's size-move drags) are services
// of their own (X11Service), added with addService(); each sees every X event Qt receives.
//
// The backend uses Qt's connection: make it after the QGuiApplication and destroy it before.
#pragma once

#include "platform/backend.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QWidget;

namespace platform {

// The X window a handle names; false for one that cannot name any (X ids have 29 bits).
inline bool windowId(HWND hwnd, xcb_window_t* id)
{
    const std::uintptr_t v = idFromHwnd(hwnd);
    if (v == 0 || v > 0x1FFFFFFF)
        return false;
    *id = xcb_window_t(v);
    return true;
}

class X11Backend;
class CompositorPointer;
class X11WmState;
class X11Idle;
class X11Opacity;
class X11Pointer;
class X11Screens;
class X11WmInfo;
class SessionIdle;

class WENLO_PLATFORM_EXPORT X11Service {
public:
    explicit X11Service(X11Backend& backend) : m_backend(backend) {}
    virtual ~X11Service();
    X11Service(const X11Service&) = delete;
    X11Service& operator=(const X11Service&) = delete;

    // Every X event of Qt's connection, before Qt sees it; true swallows it.
    virtual bool xcbEvent(xcb_generic_event_t* event);
    // Shell app-bar messages: true when this service answers them, with *result set.
    virtual bool appBarMessage(DWORD message, APPBARDATA* data, UINT_PTR* result);
    // This process is about to ask for a new position or size of one of its windows.
    virtual void placing(xcb_window_t window);
    // Whether the window is an app bar the shell took (a docked window).
    virtual bool isAppBar(HWND hwnd) const;

protected:
    X11Backend& backend() const { return m_backend; }

private:
    X11Backend& m_backend;
};

// One object stands behind the services that ask the X server; the pieces that need X
// events of their own are X11Services it holds.
class WENLO_PLATFORM_EXPORT X11Backend : public Windows,
                                         public WindowHooks,
                                         public Shell,
                                         public Input,
                                         public Modules,
                                         public Backend {
public:
    // Null unless the application runs on Qt's xcb platform with a working connection.
    static std::unique_ptr<X11Backend> create();
    // Whether an X server takes a connection at `display` (null: $DISPLAY); for choosing
    // the toolkit's platform before it exists.
    static bool displayReachable(const char* display);
    ~X11Backend() override;

    const char* name() const override { return "x11"; }

    // For services: the connection and its EWMH atoms, the screen and its root.
    xcb_connection_t* connection() const { return m_conn; }
    xcb_ewmh_connection_t* ewmh() const { return m_ewmh.get(); }
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t rootWindow() const { return m_screen->root; }
    xcb_atom_t atom(const char* name) const;
    // The window manager's _NET_CLIENT_LIST, in the order it took the windows on; false
    // when it has none.
    bool clientList(std::vector<xcb_window_t>* windows) const;
    // Makes the window's property changes reach this connection too.
    void selectPropertyChanges(xcb_window_t window);

    // The toolkit widget of a handle: the one the WindowBridge knows, else any widget of
    // this process with that native id; null for other windows.
    QWidget* widgetOf(HWND hwnd) const;
    // Whether an EWMH window manager runs now.
    bool hasWindowManager() const;
    // Whether a pointer button is held on the X server (a drag by the window manager
    // holds one; the program's own placements do not).
    bool pointerButtonHeld() const;
    // Whether the running window manager lists `atom` in its _NET_SUPPORTED.
    bool wmSupports(xcb_atom_t atom) const;
    // The running window manager's _NET_WM_NAME, empty when none.
    std::string windowManagerName() const;
    // Whether the window manager pushes a window out of the strip its own strut reserves.
    bool keepsWindowsOutOfTheirStruts() const;
    // Whether the window manager keeps a window that its own program moves or sizes
    // inside the work area, so that only a request made as the shell (a pager's) can put
    // it on a strip outside it.
    bool keepsRequestsInTheWorkArea() const;
    // Whether a compositing manager owns this screen's _NET_WM_CM_S selection and shows
    // _NET_WM_WINDOW_OPACITY.
    bool showsOpacity() const;
    // Whether the window manager manages the window (it has a WM_STATE other than
    // Withdrawn): state changes then go to the window manager as client messages.
    bool isManaged(xcb_window_t window) const;
    // The window that holds a managed window on the screen (the window manager's frame,
    // a child of the root), else the window itself.
    xcb_window_t frameOf(xcb_window_t window) const;

    // The screen geometry: the screen's size, its monitors and their work areas.
    X11Screens& screens() const { return *m_screens; }
    // Where the server says the pointer is, and whether it is XWayland.
    const X11Pointer& pointer() const { return *m_pointer; }
    // The outer size this process last asked for the window to have, in the server's
    // pixels; false when it asked for none.
    bool askedSize(HWND hwnd, LONG* width, LONG* height) const;

    // The pointer's crossings of and moves over a frame of this process's windows, which the
    // connection selects on it, tell where the pointer is while it is over one of them, so
    // that GetMessagePos then costs no round trip.
    void watchPointerOver(xcb_window_t frame, xcb_window_t client, bool on);

    // Services live as long as the backend; they are destroyed in reverse order.
    X11Service* addService(std::unique_ptr<X11Service> service);

    bool isWindow(HWND hwnd) const override;
    bool isTopmost(HWND hwnd) const override;
    bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                      UINT flags) override;
    bool windowRect(HWND hwnd, RECT* rect) const override;
    LONG exStyle(HWND hwnd) const override;
    bool setExStyle(HWND hwnd, LONG style) override;
    bool setKeepsTaskbarButton(HWND hwnd, bool keep) override;
    bool setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags) override;
    bool layeredAlpha(HWND hwnd, BYTE* alpha, DWORD* flags) const override;
    bool redraw(HWND hwnd, UINT flags) override;
    bool updateWindow(HWND hwnd) override;

    void windowRemoved(HWND hwnd) override;

    int systemMetric(int index) const override;
    bool workArea(RECT* rect) const override;
    UINT_PTR appBarMessage(DWORD message, APPBARDATA* data) override;
    bool appDataFolder(std::u16string* folder, bool create) override;

    bool cursorPos(POINT* point) const override;
    DWORD messagePos() const override;
    // The compositor's answer where it is later than X's and X has the pointer over one
    // of our frames.
    bool compositorPointer(POINT* point) const;
    bool lastInputTick(DWORD* tick) const override;
    std::string idleSource() const override;

    bool hasEntry(const std::string& module, const std::string& entry) const override;

    DesktopEffects effects() const override;
    bool displayLost() const override;

private:
    class EventFilter;
    struct Placement {
        xcb_window_t root = XCB_NONE;
        // The frame of a managed window, else the window itself.
        xcb_window_t outer = XCB_NONE;
        bool managed = false;
        bool topLevel = false;
    };

    X11Backend(xcb_connection_t* conn, int screenNumber, xcb_screen_t* screen,
               std::shared_ptr<Registry> registry);
    bool dispatch(xcb_generic_event_t* event);
    bool restack(xcb_window_t window, HWND insertAfter);
    bool moveResize(HWND hwnd, int x, int y, int cx, int cy, UINT flags);
    // Asks the window manager to move (x, y: the frame's outer corner) and/or size (the
    // client's width and height) a managed window.
    void requestMoveResize(xcb_window_t window, bool move, bool size, int x, int y, int width,
                           int height, xcb_ewmh_client_source_type_t source);
    bool placement(xcb_window_t window, Placement* place) const;
    // Lets the window manager give a toolkit window any size in the server's pixels.
    void dropSizeIncrements(xcb_window_t window);
    // Whether the window is a child of the root, or held there by the window manager.
    bool isTopLevel(HWND hwnd, xcb_window_t window) const;
    void frameBeingMade(xcb_window_t window, RECT* rect) const;

    std::shared_ptr<Registry> m_registry;
    StyleWords m_styles;
    xcb_connection_t* m_conn;
    int m_screenNumber;
    xcb_screen_t* m_screen;
    std::unique_ptr<xcb_ewmh_connection_t> m_ewmh;
    xcb_atom_t m_wmStateAtom = XCB_ATOM_NONE;
    xcb_atom_t m_opacityAtom = XCB_ATOM_NONE;
    std::unique_ptr<EventFilter> m_filter;
    std::vector<std::unique_ptr<X11Service>> m_services;
    X11WmState* m_wmState = nullptr;
    X11Screens* m_screens = nullptr;
    std::map<HWND, std::pair<LONG, LONG>> m_askedSizes;
    // Whether the window shows no task-bar button: its style says so, and no rule to keep
    // one holds (a docked bar needs none).
    bool skipsTaskbar(HWND hwnd, LONG style) const;
    // Windows that keep their task-bar button whatever their style says, unless docked.
    std::set<HWND> m_keepButton;
    // The first of the session's sources and MIT-SCREEN-SAVER that answers; null when
    // none does (only pointer movement counts then).
    std::unique_ptr<SessionIdle> m_idle;
    std::unique_ptr<X11Pointer> m_pointer;
    X11WmInfo* m_wmInfo = nullptr;
    X11Opacity* m_opacity = nullptr;
    // The constant alpha of each layered window, as last set.
    std::map<HWND, BYTE> m_alpha;
    // The outer rectangles of this process's top-level windows as last asked of the server;
    // every change of a window's structure or properties that reaches this connection, and
    // every placement asked for here, drops them all (a bar's check each second, and loops
    // over GetWindowRect, then cost no round trips while nothing moves).
    mutable std::map<xcb_window_t, RECT> m_rects;
    // The watched frames, the one the pointer is over (none when it is over none of them or
    // nobody knows), and where it was last seen there.
    std::map<xcb_window_t, xcb_window_t> m_pointerFrames; // frame, its client
    // The toolkit takes the pointer's moves over its windows as XInput 2 events, which
    // come to the client, not its frame: their extension's opcode, 0 where there is none.
    uint8_t m_xinputOpcode = 0;
    xcb_window_t m_pointerIn = XCB_NONE;
    POINT m_pointerAt{};
    std::chrono::steady_clock::time_point m_pointerSeen{};
    // Under XWayland, where the compositor says the pointer is; null elsewhere.
    std::unique_ptr<CompositorPointer> m_compositorPointer;
};

} // namespace platform
