// Replies of xcb requests are the caller's to free with the C library's free().
#pragma once

#include <cstdlib>
#include <memory>

namespace win {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template<typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace win
