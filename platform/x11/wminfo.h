// SPDX-License-Identifier: MIT
// What the running window manager says about itself: its check window (and whether that
// window still names itself, which a window manager that ended leaves undone), its name
// and the hints it lists in _NET_SUPPORTED. Asked in two round trips when first wanted,
// then kept until the root's properties or the check window say it changed: the effects
// a desktop offers are asked at every start and at many a call.
#pragma once

#include "x11backend.h"

#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace platform {

class X11WmInfo : public X11Service {
public:
    struct Snapshot {
        // The root's _NET_SUPPORTING_WM_CHECK, and whether it could be read.
        bool hasCheck = false;
        xcb_window_t check = XCB_NONE;
        // Whether the check window names itself: a window manager runs.
        bool running = false;
        // Its _NET_WM_NAME, empty when there is none.
        std::string name;
        // The root's _NET_SUPPORTED.
        std::vector<xcb_atom_t> supported;
    };

    explicit X11WmInfo(X11Backend& backend);

    const Snapshot& now() const;

    bool xcbEvent(xcb_generic_event_t* event) override;

private:
    Snapshot ask() const;

    mutable Snapshot m_snapshot;
    mutable bool m_valid = false;
};

} // namespace platform
