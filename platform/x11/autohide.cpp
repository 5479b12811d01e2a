// SPDX-License-Identifier: MIT
#include "autohide.h"

#include "xcbreply.h"

#include <string>

namespace platform {

// Lets at most one bar per screen edge be the auto-hide bar, using one X selection per edge as the
// lock between processes. A claim looks in m_bars first, then asks the server, and is recorded
// only once the server names m_owner as the holder; releasing it or a SelectionClear event drops
// the record again. All edges share one owner window, created by the first claim that finds its
// edge free.
X11AutoHideEdges::X11AutoHideEdges(X11Backend& backend) : X11Service(backend)
{
    // The order must match ABE_LEFT (0) to ABE_BOTTOM (3), because the edge value indexes
    // m_edgeAtoms directly. On screen 0, edge 1 gives _WENLO_AUTOHIDE_BAR_S0_TOP.
    static const char* const edges[] = {"LEFT", "TOP", "RIGHT", "BOTTOM"};
    for (int i = 0; i < 4; ++i) {
        const std::string name
            = "_WENLO_AUTOHIDE_BAR_S" + std::to_string(backend.screenNumber()) + "_" + edges[i];
        m_edgeAtoms[i] = backend.atom(name.c_str());
    }
}

X11AutoHideEdges::~X11AutoHideEdges()
{
    if (m_owner == XCB_NONE)
        return;
    // The server gives up a window's selections when the window is destroyed, so this frees every
    // edge still held.
    xcb_destroy_window(backend().connection(), m_owner);
    xcb_flush(backend().connection());
}

HWND X11AutoHideEdges::bar(UINT edge) const
{
    auto it = m_bars.find(edge);
    return it == m_bars.end() ? nullptr : it->second;
}

bool X11AutoHideEdges::claim(HWND hwnd, UINT edge)
{
    auto held = m_bars.find(edge);
    // Claiming again for the same bar succeeds without asking the server.
    if (held != m_bars.end())
        return held->second == hwnd;
    xcb_connection_t* conn = backend().connection();
    const xcb_atom_t atom = m_edgeAtoms[edge];
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom), nullptr));
    // A failed query counts as a refusal, so an edge is not taken on a guess.
    if (!owner || (owner->owner != XCB_NONE && owner->owner != m_owner))
        return false;
    if (m_owner == XCB_NONE) {
        m_owner = xcb_generate_id(conn);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(conn, 0, m_owner, backend().rootWindow(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    }
    xcb_set_selection_owner(conn, m_owner, atom, XCB_CURRENT_TIME);
    // Another process may have been quicker: the owner tells.
    XcbReply<xcb_get_selection_owner_reply_t> now(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom), nullptr));
    if (!now || now->owner != m_owner)
        return false;
    m_bars[edge] = hwnd;
    return true;
}

bool X11AutoHideEdges::release(HWND hwnd, UINT edge)
{
    auto held = m_bars.find(edge);
    if (held == m_bars.end() || held->second != hwnd)
        return false;
    m_bars.erase(held);
    xcb_set_selection_owner(backend().connection(), XCB_NONE, m_edgeAtoms[edge], XCB_CURRENT_TIME);
    return true;
}

bool X11AutoHideEdges::xcbEvent(xcb_generic_event_t* event)
{
    // The top bit only marks events sent by another client and is masked off.
    switch (event->response_type & 0x7f) {
    case XCB_SELECTION_CLEAR: {
        const auto* ev = reinterpret_cast<xcb_selection_clear_event_t*>(event);
        if (ev->owner != m_owner || m_owner == XCB_NONE)
            return false;
        // Taken by another program: this process no longer holds that edge.
        for (UINT edge = ABE_LEFT; edge <= ABE_BOTTOM; ++edge) {
            // Each edge has its own selection, so losing one leaves the bars of the other edges in
            // place.
            if (m_edgeAtoms[edge] == ev->selection)
                m_bars.erase(edge);
        }
        return true;
    }
    case XCB_SELECTION_REQUEST: {
        const auto* ev = reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (ev->owner != m_owner || m_owner == XCB_NONE)
            return false;
        // The claim carries no data: refuse every conversion.
        xcb_selection_notify_event_t reply = {};
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.time = ev->time;
        reply.requestor = ev->requestor;
        reply.selection = ev->selection;
        reply.target = ev->target;
        // A notify with no property is how a refusal is told; without it the requestor would wait
        // for an answer.
        reply.property = XCB_NONE;
        xcb_send_event(backend().connection(), 0, ev->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&reply));
        xcb_flush(backend().connection());
        return true;
    }
    default:
        return false;
    }
}

} // namespace platform
