// The root window's background pixmap under a real X server (Xvfb): published, read back over a
// screen's rectangle; absent, or a rectangle outside it, gives nothing. The two background
// properties are put back as they were after each test.

#include "Korvel/platform/RootPixmap.h"
#include "Korvel/stage/Wallpaper.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace korvel;

namespace {

// Works on the real root window of the server in DISPLAY. The two properties are saved and removed
// before each test, so that a test sees only what it publishes itself, and they are written back
// afterwards.
class RootPixmapX : public testing::Test {
protected:
    void SetUp() override
    {
        // After a skip in SetUp gtest still calls TearDown, which returns early because c is null.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server";
        c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        atom = intern("_XROOTPMAP_ID");
        altAtom = intern("ESETROOT_PMAP_ID");
        // Must come before clear(), which deletes the very properties being saved.
        saved = { save(atom), save(altAtom) };
        clear();
    }
    void TearDown() override
    {
        if (!c)
            return;
        // Removes what the test published. A property that was absent before has type none, is
        // passed over by the loop, and so stays absent.
        clear();
        // The server's background as it was: whoever drew it keeps it.
        for (const Saved& s : saved)
            if (s.type != XCB_NONE)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, s.atom, s.type, s.format,
                                    uint32_t(s.bytes.size() / (s.format / 8)), s.bytes.data());
        // Waits until the server has handled the changes, so the pixmap is freed only once neither
        // property names it through this test.
        xcb_aux_sync();
        if (pixmap)
            xcb_free_pixmap(c, pixmap);
        xcb_disconnect(c);
    }
    // A root property as it was before the test: its type (none when absent), format and bytes.
    struct Saved {
        xcb_atom_t atom = 0;
        xcb_atom_t type = XCB_NONE;
        uint8_t format = 32;
        std::vector<uint8_t> bytes;
    };
    Saved save(xcb_atom_t which)
    {
        Saved s;
        s.atom = which;
        // The first 0 keeps the server from deleting the property as it is read. The length is
        // counted in units of 32 bits, so up to 4 MiB is fetched.
        auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, which, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (r) {
            s.type = r->type;
            // The server reports format 0 for an absent property; 32 takes its place so that
            // format / 8 is never zero.
            s.format = r->format ? r->format : 32;
            auto* data = static_cast<const uint8_t*>(xcb_get_property_value(r));
            s.bytes.assign(data, data + xcb_get_property_value_length(r));
            std::free(r);
        }
        return s;
    }
    std::vector<Saved> saved;
    xcb_atom_t intern(const char* name)
    {
        // The 0 asks the server to create the atom if no client has named it yet. The reply is
        // allocated with malloc and belongs to the caller.
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    }
    void clear()
    {
        xcb_delete_property(c, screen->root, atom);
        xcb_delete_property(c, screen->root, altAtom);
        xcb_aux_sync();
    }
    // The server answers a client's requests in order, so once this reply is here all earlier
    // requests have been carried out. Without the round trip, capture, which is not given this
    // connection, could still see the old background.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    // A background of two halves: red on the left, blue on the right.
    void publish(xcb_atom_t which)
    {
        // Only one id is kept for TearDown to free, so a test publishes once at most.
        pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels, screen->height_in_pixels);
        xcb_gcontext_t gc = xcb_generate_id(c);
        uint32_t red = 0xff0000, blue = 0x0000ff;
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &red);
        xcb_rectangle_t left { 0, 0, uint16_t(screen->width_in_pixels / 2), screen->height_in_pixels };
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &left);
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &blue);
        xcb_rectangle_t right { int16_t(screen->width_in_pixels / 2), 0, uint16_t(screen->width_in_pixels / 2),
                                screen->height_in_pixels };
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &right);
        xcb_free_gc(c, gc);
        // The property's value is the pixmap's id, a single 32-bit item, not the picture itself.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, which, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        xcb_aux_sync();
    }

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_atom_t atom = 0, altAtom = 0;
    xcb_pixmap_t pixmap = 0;
};

TEST_F(RootPixmapX, ReadsThePublishedBackgroundOverTheRectangle)
{
    publish(atom);
    int w = screen->width_in_pixels;
    // The rectangle straddles the border between the halves: its columns 0 to 49 are red and 50 to
    // 99 blue, so columns 10 and 90 check both the offset and the order of the colours.
    auto b = RootPixmap::capture(w / 2 - 50, 10, 100, 40);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 100);
    EXPECT_EQ(b->pixel(10, 20), (BGRA { 0, 0, 255, 255 }));
    EXPECT_EQ(b->pixel(90, 20), (BGRA { 255, 0, 0, 255 }));
}

TEST_F(RootPixmapX, TheWallpaperOfAScreenIsTheRootBackgroundOverItsRectangle)
{
    publish(atom);
    int w = screen->width_in_pixels;
    auto b = Wallpaper::capture({ w / 2, 0, w / 2, 50 }); // a screen on the right half
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), w / 2);
    // Blue near the corner shows that the screen's own x offset was applied; a capture starting at
    // 0 would be red here.
    EXPECT_EQ(b->pixel(3, 3), (BGRA { 255, 0, 0, 255 }));
}

TEST_F(RootPixmapX, TheOlderPropertyNameServesToo)
{
    // SetUp removed both names, so the background can be found only through the second one.
    publish(altAtom);
    auto b = RootPixmap::capture(0, 0, 20, 20);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pixel(5, 5), (BGRA { 0, 0, 255, 255 }));
}

TEST_F(RootPixmapX, NothingWithoutThePropertyOrOutsideThePixmap)
{
    // This has to run before publish(), while neither property exists.
    EXPECT_FALSE(RootPixmap::capture(0, 0, 20, 20));
    publish(atom);
    // Both rectangles overlap the pixmap in part, by 10 of 20 columns here and 15 of 20 below. The
    // result must be nothing, not a clipped picture.
    EXPECT_FALSE(RootPixmap::capture(screen->width_in_pixels - 10, 0, 20, 20));
    EXPECT_FALSE(RootPixmap::capture(-5, 0, 20, 20));
}

} // namespace
