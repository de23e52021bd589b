// The root window's background pixmap under a real X server: published, read back over a
// rectangle; absent, or a rectangle outside it, gives nothing.

#include "Korvel/platform/RootPixmap.h"
#include "fixtures/x11/PublishedBackground.h"

using namespace korvel;

namespace {

using RootBackground = korvel::testing::PublishedBackground;

TEST_F(RootBackground, ReadsThePublishedBackgroundOverTheRectangle)
{
    publish(atom);
    int w = screen->width_in_pixels;
    auto b = RootPixmap::capture(w / 2 - 50, 10, 100, 40);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 100);
    EXPECT_EQ(b->pixel(10, 20), (BGRA { 0, 0, 255, 255 }));
    EXPECT_EQ(b->pixel(90, 20), (BGRA { 255, 0, 0, 255 }));
}

TEST_F(RootBackground, TheOlderPropertyNameServesToo)
{
    publish(altAtom);
    auto b = RootPixmap::capture(0, 0, 20, 20);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pixel(5, 5), (BGRA { 0, 0, 255, 255 }));
}

TEST_F(RootBackground, NothingWithoutThePropertyOrOutsideThePixmap)
{
    EXPECT_FALSE(RootPixmap::capture(0, 0, 20, 20));
    publish(atom);
    EXPECT_FALSE(RootPixmap::capture(screen->width_in_pixels - 10, 0, 20, 20));
    EXPECT_FALSE(RootPixmap::capture(-5, 0, 20, 20));
}

} // namespace
