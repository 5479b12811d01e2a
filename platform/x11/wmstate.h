// SPDX-License-Identifier: MIT
// The window manager's _NET_WM_STATE of a window: its stacking band and whether it has a
// task-bar button.
#pragma once

#include "x11backend.h"

#include <map>
#include <optional>

namespace platform {

class X11WmState : public X11Service {
public:
    enum class Band { Normal, Above, Below };

    explicit X11WmState(X11Backend& backend);

    void setBand(xcb_window_t window, Band band);
    void setSkipTaskbar(xcb_window_t window, bool skip);
    // Whether the window was last asked into the topmost band.
    bool above(xcb_window_t window) const;

    bool xcbEvent(xcb_generic_event_t* event) override;

private:
    struct Wanted {
        std::optional<Band> band;
        std::optional<bool> skipTaskbar;
    };

    void apply(xcb_window_t window, const Wanted& wanted);
    void change(xcb_window_t window, const std::vector<xcb_atom_t>& add,
                const std::vector<xcb_atom_t>& remove);

    // What was last asked for each window, so that it holds again after the window was
    // withdrawn (hidden) and mapped anew: the window manager drops the state on withdrawal.
    std::map<xcb_window_t, Wanted> m_wanted;
};

} // namespace platform
