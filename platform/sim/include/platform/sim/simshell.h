// SPDX-License-Identifier: MIT
// The shell's application desktop toolbar service of the simulated desktop: registered
// app bars, the strips of the desktop they reserve, one auto-hide bar per edge, and the
// notifications the shell sends them (a reservation that moved, a full-screen application
// that opened or closed).
#pragma once

#include "platform/winapi.h"

#include <map>
#include <vector>

namespace platform {

class Backend;

class SimShell {
public:
    struct AppBar {
        HWND hwnd = nullptr;
        UINT callbackMessage = 0;
        // The edge and rectangle of the last ABM_SETPOS; an empty rectangle reserves nothing.
        UINT edge = 0xFFFF;
        RECT reserved;
    };

    // One SHAppBarMessage call: what the caller passed, the rectangle it got back and the
    // result.
    struct Call {
        DWORD message;
        HWND hwnd;
        UINT edge;
        RECT rc;
        LPARAM lParam;
        UINT_PTR result;
    };

    // Notifications go to the bars' window procedures through `desktop`.
    explicit SimShell(Backend* desktop) : m_desktop(desktop) {}

    UINT_PTR message(DWORD message, APPBARDATA* data);

    // Takes the reserved strips off `area`, edge by edge.
    void shrinkWorkArea(RECT* area) const;
    // The window is gone: its registration, reservation and auto-hide claim end.
    void forget(HWND hwnd);

    const AppBar* appBar(HWND hwnd) const;
    std::vector<HWND> appBars() const;
    // The auto-hide bar of an edge, or null.
    HWND autoHideBar(UINT edge) const;

    // A full-screen application opens or closes: every app bar gets ABN_FULLSCREENAPP.
    void setFullScreenApp(bool open);
    bool fullScreenApp() const { return m_fullScreenApp; }

    // The calls made so far, for one window (null: all) and one message (-1: all).
    std::vector<Call> calls(HWND hwnd = nullptr, long message = -1) const;
    void clearCalls() { m_calls.clear(); }

private:
    void adjust(HWND hwnd, UINT edge, RECT* rc) const;
    void notifyOthers(HWND hwnd, WPARAM code, LPARAM lParam);

    Backend* m_desktop;
    std::vector<AppBar> m_bars; // in registration order
    std::map<UINT, HWND> m_autoHide;
    bool m_fullScreenApp = false;
    std::vector<Call> m_calls;
};

} // namespace platform
