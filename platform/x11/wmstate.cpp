// SPDX-License-Identifier: MIT
#include "wmstate.h"

#include "xcbreply.h"

#include <algorithm>

namespace platform {

// Asks for a window's stacking band and task-bar button, and remembers each wish so that it can be
// asked again. The setters store the wish and hand just that one to apply(), which turns it into
// atoms to add and remove; change() writes them to the property, sends them to the window manager,
// or both. When a window is mapped, xcbEvent() compares its property with the stored wish and
// repeats what is missing. The setters do not flush, so their caller has to.
X11WmState::X11WmState(X11Backend& backend) : X11Service(backend) {}

void X11WmState::setBand(xcb_window_t window, Band band)
{
    m_wanted[window].band = band;
    // Only the band is passed on, so a stored task-bar wish is not sent again with it.
    Wanted only;
    only.band = band;
    apply(window, only);
    if (!backend().hasWindowManager() && band != Band::Normal) {
        // Nobody keeps a band without a window manager; raising or lowering the window
        // once is the nearest thing.
        const uint32_t mode = band == Band::Above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
        xcb_configure_window(backend().connection(), window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
}

void X11WmState::setSkipTaskbar(xcb_window_t window, bool skip)
{
    m_wanted[window].skipTaskbar = skip;
    Wanted only;
    only.skipTaskbar = skip;
    apply(window, only);
}

bool X11WmState::above(xcb_window_t window) const
{
    auto it = m_wanted.find(window);
    // Answers from the stored wish, not the property, so it is true at once, before or without the
    // window manager acting.
    return it != m_wanted.end() && it->second.band == Band::Above;
}

void X11WmState::apply(xcb_window_t window, const Wanted& wanted)
{
    xcb_ewmh_connection_t* ewmh = backend().ewmh();
    std::vector<xcb_atom_t> add;
    std::vector<xcb_atom_t> remove;
    if (wanted.band) {
        switch (*wanted.band) {
        case Band::Above:
            add.push_back(ewmh->_NET_WM_STATE_ABOVE);
            // The opposite state goes too, or a window moved from Below to Above would carry both.
            remove.push_back(ewmh->_NET_WM_STATE_BELOW);
            break;
        case Band::Normal:
            remove.push_back(ewmh->_NET_WM_STATE_ABOVE);
            remove.push_back(ewmh->_NET_WM_STATE_BELOW);
            break;
        case Band::Below:
            add.push_back(ewmh->_NET_WM_STATE_BELOW);
            remove.push_back(ewmh->_NET_WM_STATE_ABOVE);
            break;
        }
    }
    // An unset wish touches nothing, while false actively removes the atom.
    if (wanted.skipTaskbar)
        (*wanted.skipTaskbar ? add : remove).push_back(ewmh->_NET_WM_STATE_SKIP_TASKBAR);
    change(window, add, remove);
}

namespace {

std::vector<xcb_atom_t> readState(xcb_ewmh_connection_t* ewmh, xcb_window_t window)
{
    EwmhAtoms reply;
    // A window without the property and a failed read both give an empty list.
    if (!reply.take(xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, window),
                                                reply.out(), nullptr)))
        return {};
    return std::vector<xcb_atom_t>(reply->atoms, reply->atoms + reply->atoms_len);
}

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t a)
{
    return std::find(atoms.begin(), atoms.end(), a) != atoms.end();
}

} // namespace

void X11WmState::change(xcb_window_t window, const std::vector<xcb_atom_t>& add,
                        const std::vector<xcb_atom_t>& remove)
{
    X11Backend& b = backend();
    xcb_ewmh_connection_t* ewmh = b.ewmh();
    const bool wm = b.hasWindowManager();
    if (!wm || !b.isManaged(window)) {
        // A window the window manager does not manage keeps the property itself; the window
        // manager reads it when the window is mapped.
        std::vector<xcb_atom_t> atoms = readState(ewmh, window);
        // The list is edited rather than rebuilt, so states set by others, such as fullscreen,
        // survive the write.
        for (xcb_atom_t a : remove)
            atoms.erase(std::remove(atoms.begin(), atoms.end(), a), atoms.end());
        for (xcb_atom_t a : add) {
            if (!contains(atoms, a))
                atoms.push_back(a);
        }
        xcb_ewmh_set_wm_state(ewmh, window, uint32_t(atoms.size()), atoms.data());
    }
    if (!wm)
        return;
    // Sent to a window that is not managed yet as well: one being mapped right now may have
    // had its property read already, and the window manager handles the message only after
    // it has taken the window on.
    const auto send = [&](xcb_ewmh_wm_state_action_t action, const std::vector<xcb_atom_t>& v) {
        // One message carries at most two atoms. Band Normal with skipTaskbar false removes three,
        // so they go as a pair and then one with an empty second place.
        for (std::size_t i = 0; i < v.size(); i += 2) {
            const xcb_atom_t second = i + 1 < v.size() ? v[i + 1] : xcb_atom_t(XCB_ATOM_NONE);
            xcb_ewmh_request_change_wm_state(ewmh, b.screenNumber(), window, action, v[i], second,
                                             XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
        }
    };
    // Removals go first, so a change of band does not pass through a moment with both states set.
    send(XCB_EWMH_WM_STATE_REMOVE, remove);
    send(XCB_EWMH_WM_STATE_ADD, add);
}

bool X11WmState::xcbEvent(xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_map_notify_event_t*>(event);
        auto it = m_wanted.find(ev->window);
        // The same map can also be reported through the parent; only the window's own report
        // counts, so the state is read once.
        if (it == m_wanted.end() || ev->event != ev->window)
            break;
        // Only what got lost: asking again for a state the window has may restack it.
        xcb_ewmh_connection_t* ewmh = backend().ewmh();
        const std::vector<xcb_atom_t> atoms = readState(ewmh, ev->window);
        const bool above = contains(atoms, ewmh->_NET_WM_STATE_ABOVE);
        const bool below = contains(atoms, ewmh->_NET_WM_STATE_BELOW);
        const bool skip = contains(atoms, ewmh->_NET_WM_STATE_SKIP_TASKBAR);
        Wanted lost;
        if (const auto band = it->second.band) {
            // A band holds only if the opposite atom is absent as well: with Above wanted and both
            // atoms present, it counts as lost and is asked for again.
            const bool holds = *band == Band::Above ? above && !below
                : *band == Band::Below              ? below && !above
                                                    : !above && !below;
            if (!holds)
                lost.band = band;
        }
        // This works both ways: an atom still present when false was wanted is lost too.
        if (it->second.skipTaskbar && *it->second.skipTaskbar != skip)
            lost.skipTaskbar = it->second.skipTaskbar;
        if (lost.band || lost.skipTaskbar) {
            apply(ev->window, lost);
            // No caller flushes after an event, so the requests would otherwise wait in the
            // buffer.
            xcb_flush(backend().connection());
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* ev = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        // The server can give the id to a new window, which would inherit the old wish if the
        // entry stayed.
        if (ev->event == ev->window)
            m_wanted.erase(ev->window);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace platform
