// SPDX-License-Identifier: MIT
// The one auto-hide bar of each screen edge, held across processes as an X selection of
// the edge. The selections belong to an unmapped window of this process, so the claims end
// with the connection, also when the process dies. Another program's bar is known only by
// its claim on the edge, not by its window.
#pragma once

#include "x11backend.h"

#include <map>

namespace platform {

class X11AutoHideEdges : public X11Service {
public:
    explicit X11AutoHideEdges(X11Backend& backend);
    ~X11AutoHideEdges() override;

    // This process's auto-hide bar of the edge, or null.
    HWND bar(UINT edge) const;
    // False when another bar, of this process or another, holds the edge.
    bool claim(HWND hwnd, UINT edge);
    // False when the bar did not hold the edge.
    bool release(HWND hwnd, UINT edge);

    // Losing an edge's selection, and requests to convert it; true for those, which are
    // this service's alone.
    bool xcbEvent(xcb_generic_event_t* event) override;

private:
    std::map<UINT, HWND> m_bars;
    xcb_atom_t m_edgeAtoms[4] = {};
    xcb_window_t m_owner = XCB_NONE;
};

} // namespace platform
