// SPDX-License-Identifier: MIT
// The shell's app-bar service on an EWMH desktop. A reservation is the bar window's
// _NET_WM_STRUT_PARTIAL and _NET_WM_STRUT, with the window on every desktop while it holds
// one; other clients' struts are what a bar gives way to; the work area is the window
// manager's _NET_WORKAREA. Bars hear ABN_POSCHANGED when the work area or another client's
// strut changes (a panel under a bar leaves the work area as it is) and ABN_FULLSCREENAPP
// from the full-screen watch (fullscreen.h); the auto-hide bars of the edges are
// autohide.h's. Bars of every process carry a marker property, and on its own edge a bar
// gives way only to the bars that the window manager took on before it (its client list's
// order).
#pragma once

#include "autohide.h"
#include "fullscreen.h"
#include "x11backend.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <set>
#include <vector>

namespace platform {

class X11AppBars : public X11Service {
public:
    explicit X11AppBars(X11Backend& backend);
    ~X11AppBars() override;

    bool xcbEvent(xcb_generic_event_t* event) override;
    bool appBarMessage(DWORD message, APPBARDATA* data, UINT_PTR* result) override;
    bool isAppBar(HWND hwnd) const override { return m_bars.count(hwnd) != 0; }
    // A bar placed by its owner is looked at once the window manager has placed it.
    void placing(xcb_window_t window) override;

private:
    struct Bar {
        UINT callbackMessage = 0;
        UINT edge = 0xFFFF;
        RECT reserved;
        // The strut last written for it, empty for none.
        std::vector<uint32_t> strut;
        // Where keepInStrips() last sent the bar across its edge, and where it stood then.
        LONG sentAcross = 0;
        LONG seenAcross = 0;
        bool sent = false;
    };

    void adjust(HWND hwnd, UINT edge, RECT* rc) const;
    std::set<xcb_window_t> laterBars(HWND hwnd) const;
    void reserve(HWND hwnd, Bar& bar, UINT edge, const RECT& rc);
    // Puts the bars back on their strips; a bar sent back is looked at again, up to
    // `attempts` times in all.
    void keepInStrips(int attempts);
    // The height of the window manager's title bar over the bar's window, 0 for none.
    LONG titleBarHeight(HWND hwnd) const;
    void watch();
    void watchClients();
    void reservationsMayHaveChanged();
    std::map<xcb_window_t, std::vector<uint32_t>> otherStruts() const;
    void learnReservations();
    RECT reservedArea() const;
    void republish(xcb_window_t window);
    // Shell notifications arrive later, as posted messages do, never from inside the
    // call that caused them.
    void notifyAll(WPARAM code, LPARAM lParam);

    std::map<HWND, Bar> m_bars;
    X11AutoHideEdges m_autoHide;
    X11FullScreenWatch m_fullScreen;
    xcb_atom_t m_barAtom = XCB_NONE;
    bool m_watching = false;
    // Bars with an ABN_POSCHANGED on its way, and how many.
    std::map<HWND, int> m_placing;
    // The look at the bars after their owners placed them, and whether keepInStrips() is
    // placing them itself.
    QTimer m_placed;
    bool m_keeping = false;
    RECT m_workArea;
    // What the desktop reserves at each edge (ABE_LEFT ...) as the work area shows it, the
    // other clients' struts and this process's own strips aside.
    LONG m_reservedDepth[4] = {};
    std::map<xcb_window_t, std::vector<uint32_t>> m_otherStruts;
    std::set<xcb_window_t> m_clients;
    QObject m_context;
};

} // namespace platform
