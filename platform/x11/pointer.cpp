// SPDX-License-Identifier: MIT
#include "pointer.h"

#include "xcbreply.h"

#include <xcb/randr.h>

#include <cstring>

namespace platform {

// Reads the pointer's place from the server and turns it into the one to report. The constructor
// settles once, by the RandR output names, whether the server is XWayland. Each position() call
// then makes one QueryPointer round trip and passes the reply with that flag to place(), which
// decides without asking the server anything.
bool onXWayland(xcb_connection_t* conn, xcb_window_t root)
{
    // A request of an extension the server lacks would end the connection.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(conn, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            conn, xcb_randr_get_screen_resources_current(conn, root), nullptr));
    if (!resources)
        return false;
    const xcb_randr_output_t* outputs
        = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            conn, xcb_randr_get_output_info(conn, outputs[i], resources->config_timestamp),
            nullptr));
        // An output that gives no answer is passed over; a later one may still carry the name.
        if (!info)
            continue;
        static constexpr char prefix[] = "XWAYLAND";
        const int length = xcb_randr_get_output_info_name_length(info.get());
        // The name in the reply has a length and no terminating NUL, so the length is checked
        // before that many bytes are compared.
        if (length >= int(sizeof prefix - 1)
            && std::memcmp(xcb_randr_get_output_info_name(info.get()), prefix, sizeof prefix - 1)
                == 0)
            return true;
    }
    return false;
}

// The qualifier is needed: inside the class, onXWayland names the member without arguments.
X11Pointer::X11Pointer(xcb_connection_t* conn, xcb_window_t root)
    : m_conn(conn), m_root(root), m_xwayland(platform::onXWayland(conn, root))
{
}

bool X11Pointer::position(POINT* point) const
{
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr));
    if (!reply)
        return false;
    *point = place(*reply, m_xwayland);
    return true;
}

POINT X11Pointer::place(const xcb_query_pointer_reply_t& reply, bool xwayland)
{
    constexpr uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3
        | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    // All three must hold: with button 1 down, for example, the root coordinates are reported even
    // though no child is named.
    if (xwayland && reply.child == XCB_NONE && !(reply.mask & buttons))
        return Nowhere;
    return {reply.root_x, reply.root_y};
}

} // namespace platform
