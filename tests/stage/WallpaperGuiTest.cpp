// A screen's wallpaper is the root window's published background over that screen's rectangle.

#include "Korvel/stage/Wallpaper.h"
#include "fixtures/x11/PublishedBackground.h"

using namespace korvel;

namespace {

using RootBackground = korvel::testing::PublishedBackground;

TEST_F(RootBackground, TheWallpaperOfAScreenIsTheRootBackgroundOverItsRectangle)
{
    publish(atom);
    int w = screen->width_in_pixels;
    auto b = Wallpaper::capture({ w / 2, 0, w / 2, 50 }); // a screen on the right half
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), w / 2);
    EXPECT_EQ(b->pixel(3, 3), (BGRA { 255, 0, 0, 255 }));
}

} // namespace
