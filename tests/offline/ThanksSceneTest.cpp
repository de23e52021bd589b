// The thank-you film's scene material: the digit slots spell "500", the made-up desktop keeps clear
// of the dock, and the floor and the desktop are the same on every call.

#include "Korvel/offline/ThanksVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>

namespace korvel {
namespace {

TEST(ThanksScene, FortyNineDigitSlotsSpellFiveHundred)
{
    const auto slots = ThanksVideo::digitSlots();
    ASSERT_EQ(slots.size(), 49u);
    EXPECT_EQ(slots.front(), (Vec2 { 320, 118 }));
    EXPECT_EQ(slots[1], (Vec2 { 320, 178 })) << "down the first column of the 5";
    EXPECT_EQ(slots.back(), (Vec2 { 1280, 418 })) << "the middle of the last 0's right column";
    for (const Vec2& p : slots) {
        EXPECT_GE(p.x, 320.0f);
        EXPECT_LE(p.x, 1280.0f);
        EXPECT_GE(p.y, 118.0f);
        EXPECT_LE(p.y, 478.0f);
    }
}

bool inDockZone(Vec2 p) { return std::fabs(p.x - 800.0f) < 230.0f && p.y > 590.0f; }

TEST(ThanksScene, OneHundredThirtyItemsNoneInFrontOfTheDockTheSameEveryTime)
{
    const auto a = ThanksVideo::entries();
    const auto b = ThanksVideo::entries();
    ASSERT_EQ(a.size(), 130u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_FALSE(inDockZone(a[i].center)) << i;
        EXPECT_EQ(a[i].center, b[i].center) << i;
        EXPECT_EQ(a[i].name, b[i].name) << i;
        EXPECT_FALSE(a[i].url);
        EXPECT_FALSE(a[i].ficha);
        if (i < 49) {
            EXPECT_EQ(a[i].name, "") << i;
            EXPECT_EQ(a[i].bytes, 40'000'000);
            EXPECT_EQ(a[i].kind, Kind::folder);
        }
    }
    // Fillers are numbered from 10 in the templates' order; 11 to 13 fall in front of the dock and
    // are dropped, their numbers used up.
    EXPECT_EQ(a[49].name, "Screenshot 2026-10-10.png");
    EXPECT_EQ(a[50].name, "to-delete-later 14");
    EXPECT_EQ(a[49].center, (Vec2 { 0x1.ea2088p+7f, 0x1.7b01b4p+9f })) << "(245.06, 758.01)";
    int pictures = 0;
    for (std::size_t i = 49; i < a.size(); ++i) {
        EXPECT_NE(a[i].name, "");
        EXPECT_EQ(a[i].image.has_value(), a[i].kind == Kind::image) << a[i].name;
        pictures += a[i].image ? 1 : 0;
        EXPECT_EQ(a[i].name.find("old-site-27"), std::string::npos) << "filler 17 carries its replacement name";
        EXPECT_EQ(a[i].name.find("to-delete-later 64"), std::string::npos) << "filler 54 too";
    }
    EXPECT_GT(pictures, 0);
}

TEST(ThanksScene, TheFloorIsTheSamePictureEveryTime)
{
    const Bitmap a = ThanksVideo::floor();
    const Bitmap b = ThanksVideo::floor();
    ASSERT_EQ(a.width(), 3840);
    ASSERT_EQ(a.height(), 2160);
    EXPECT_TRUE(a == b);
    // Opaque wood everywhere (the planks cover the picture edge to edge).
    for (auto [x, y] : { std::pair { 0, 0 }, { 3839, 0 }, { 0, 2159 }, { 1920, 1080 }, { 3839, 2159 } })
        EXPECT_EQ(a.pixel(x, y).a, 255) << x << "," << y;
}

} // namespace
} // namespace korvel
