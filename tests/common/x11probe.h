// SPDX-License-Identifier: MIT
// Reads back from the X server what a test's windows look like, independently of the
// backend under test: properties through xcb, geometry and input through the X tools.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

namespace x11probe {

// Waits for the window manager and the X server: generous, since the machine may be
// busy; a passing test waits only as long as it must.
constexpr int kDesktopWait = 20000;

xcb_connection_t* connection();
xcb_window_t root();
xcb_atom_t atom(const char* name);

// The atoms of a window's _NET_WM_STATE by name ("_NET_WM_STATE_ABOVE", ...).
QStringList wmState(xcb_window_t window);
std::optional<quint32> cardinal(xcb_window_t window, const char* property);
QList<quint32> cardinals(xcb_window_t window, const char* property);
// _NET_CLIENT_LIST_STACKING of the root, bottom first. Some window managers (xfwm4)
// publish it only once a second window is managed.
QList<xcb_window_t> stacking();
// _NET_CLIENT_LIST of the root: the windows the window manager has taken on.
QList<xcb_window_t> clients();
// Whether the window manager has finished taking the window on: it has put the window
// into a frame of its own and set its WM_STATE. A window can be in the stacking list
// before either.
bool framed(xcb_window_t window);
// Whether `upper` stands above `lower` in the window manager's stacking list (under
// fluxbox, which does not keep that list in order, in the server's order of their frames).
bool isAbove(xcb_window_t upper, xcb_window_t lower);

// Whether a compositing manager holds the screen's _NET_WM_CM_S0 selection.
bool compositorRuns();

// Runs an X tool on the test's display: whether it succeeded, and its output (empty on
// failure).
bool exec(const QString& program, const QStringList& args, QString* output = nullptr);
QString run(const QString& program, const QStringList& args);
// Runs a shell command while the event loop goes on, as a window manager's drag needs the
// test to answer it: whether it ended with status 0 within 20 seconds.
bool runAsync(const QString& command);
// The parent window xwininfo reports, and a window's outer rectangle per xwininfo.
xcb_window_t parentOf(xcb_window_t window);
QRect outerRect(xcb_window_t window);

// The owner of the screen's XEmbed tray selection (_NET_SYSTEM_TRAY_S0), or none.
xcb_window_t trayOwner();

// An XEmbed system tray (trayer) on the test's desktop while it lives, as a desktop panel
// has one: the host then leaves the task-bar button to the plug-ins.
class XEmbedTray {
public:
    XEmbedTray();
    ~XEmbedTray();
    XEmbedTray(const XEmbedTray&) = delete;
    XEmbedTray& operator=(const XEmbedTray&) = delete;

    // Starts it and waits until it owns the tray selection.
    bool start();

private:
    struct Process;
    std::unique_ptr<Process> m_process;
};

// A window of another client on a connection of its own, as another program's would be.
class ForeignWindow {
public:
    // An override-redirect window is one the window manager leaves alone.
    explicit ForeignWindow(const QRect& geometry, bool overrideRedirect = false);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    xcb_window_t id() const { return m_window; }
    // Sets a CARDINAL property on the window through its own connection, so that it
    // comes before whatever this window does next (being mapped, say).
    void setCardinals(const char* property, const QList<quint32>& values);
    void map();

private:
    xcb_connection_t* m_conn;
    xcb_window_t m_window;
};

} // namespace x11probe
