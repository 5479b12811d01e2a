// SPDX-License-Identifier: MIT
// Replies of xcb requests are the caller's to free with the C library's free(); so are the
// errors and events xcb hands out. The EWMH library fills a struct of its own instead,
// whose data stays the caller's until the matching wipe function frees it.
#pragma once

#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template<typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

template<typename T, void (*Wipe)(T*)> class EwmhReply {
public:
    EwmhReply() = default;
    ~EwmhReply()
    {
        if (m_valid)
            Wipe(&m_value);
    }
    EwmhReply(const EwmhReply&) = delete;
    EwmhReply& operator=(const EwmhReply&) = delete;

    // For the reply function to fill; then take() its result.
    T* out() { return &m_value; }
    bool take(std::uint8_t filled)
    {
        m_valid = filled != 0;
        return m_valid;
    }
    explicit operator bool() const { return m_valid; }
    const T* operator->() const { return &m_value; }

private:
    T m_value{};
    bool m_valid = false;
};

using EwmhWindows = EwmhReply<xcb_ewmh_get_windows_reply_t, xcb_ewmh_get_windows_reply_wipe>;
using EwmhAtoms = EwmhReply<xcb_ewmh_get_atoms_reply_t, xcb_ewmh_get_atoms_reply_wipe>;
using EwmhStrings
    = EwmhReply<xcb_ewmh_get_utf8_strings_reply_t, xcb_ewmh_get_utf8_strings_reply_wipe>;
using EwmhWorkArea = EwmhReply<xcb_ewmh_get_workarea_reply_t, xcb_ewmh_get_workarea_reply_wipe>;

} // namespace platform
