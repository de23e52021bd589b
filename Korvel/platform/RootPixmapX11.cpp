// Reads the root window's background pixmap through xcb.

#include "Korvel/platform/RootPixmap.h"
#include "Korvel/platform/XcbReply.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace korvel::RootPixmap {

namespace {

template <class T>
using Reply = XcbReply<T>;

// Accepts the property only as a 32-bit value of type PIXMAP that is not zero. Every other outcome
// is none, which lets capture() go on to the second property name.
std::optional<xcb_pixmap_t> pixmapOf(xcb_connection_t* c, xcb_window_t root, const char* atomName)
{
    // The 1 means "only if it exists": asking for an unknown name does not create the atom on the
    // server.
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(atomName)), atomName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> prop(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!prop || prop->type != XCB_ATOM_PIXMAP || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 4)
        return std::nullopt;
    xcb_pixmap_t p = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(prop.get()));
    if (p == XCB_NONE)
        return std::nullopt;
    return p;
}

} // namespace

std::optional<Bitmap> capture(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || !std::getenv("DISPLAY"))
        return std::nullopt;
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
    // Takes ownership before the error check, because xcb_connect() returns an object even when it
    // fails and that object must be disconnected too.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> conn(c, xcb_disconnect);
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen number that xcb_connect() took from DISPLAY; rem reaches zero when there
    // are fewer screens.
    for (int i = 0; i < screenNo && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return std::nullopt;
    xcb_screen_t* screen = it.data;

    std::optional<xcb_pixmap_t> pix = pixmapOf(c, screen->root, "_XROOTPMAP_ID");
    if (!pix)
        pix = pixmapOf(c, screen->root, "ESETROOT_PMAP_ID");
    if (!pix)
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, *pix), nullptr));
    // The server answers a request that reaches outside a pixmap with an error. For example, x
    // 1800 and width 200 end at 2000, too far for a pixmap 1920 wide.
    if (!geo || x < 0 || y < 0 || x + width > geo->width || y + height > geo->height)
        return std::nullopt;
    if (geo->depth != 24 && geo->depth != 32)
        return std::nullopt;

    std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
    // Row bands keep each request well under the server's maximum request size.
    const int band = std::max(1, (1 << 20) / (width * 4));
    // At width 1920 a row takes 7680 bytes, so a band has 1048576 / 7680 = 136 rows; a height of
    // 1080 needs seven full bands and a last one of 128.
    for (int top = 0; top < height; top += band) {
        int rows = std::min(band, height - top);
        Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, *pix, static_cast<int16_t>(x), static_cast<int16_t>(y + top),
                          static_cast<uint16_t>(width), static_cast<uint16_t>(rows), ~0u),
            nullptr));
        if (!img)
            return std::nullopt;
        const std::uint8_t* data = xcb_get_image_data(img.get());
        int len = xcb_get_image_data_length(img.get());
        // The row distance is worked out from the reply's length, since the server may pad rows.
        // Less than four bytes per pixel means a layout this copy cannot read.
        int stride = rows > 0 ? len / rows : 0;
        if (stride < width * 4)
            return std::nullopt;
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* dst = out.data() + std::size_t(top + r) * width * 4;
            std::memcpy(dst, data + std::size_t(r) * stride, std::size_t(width) * 4);
            for (int px = 0; px < width; ++px)
                dst[px * 4 + 3] = 255; // a 24-bit pixmap leaves the fourth byte undefined
        }
    }
    return Bitmap(width, height, std::move(out));
}

} // namespace korvel::RootPixmap
