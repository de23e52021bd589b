#pragma once
// The one owner of xcb's replies: xcb hands each reply out as malloc'd memory for the caller to free.
//
//     XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, cookie, nullptr));

#include <cstdlib>
#include <memory>

namespace korvel {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace korvel
