// The window filter over plain records: which windows the cat may hide under, in which order, and in
// which coordinates.

#include "Korvel/platform/WindowList.h"

#include <gtest/gtest.h>

using namespace korvel::WindowList;

namespace {

// Stands for the program's own process; window() uses 77, so its records belong to someone else.
constexpr std::int64_t ownPid = 4242;

// Sets only bounds and owner. The other fields keep Record's defaults, and the "plain" case shows
// that such a record passes the filter.
Record window(PixelRect bounds)
{
    Record r;
    r.bounds = bounds;
    r.pid = 77;
    return r;
}

} // namespace

TEST(WindowListFilter, KeepsUsableWindowsInOrderAndConvertsToScreenPoints)
{
    // A run on a secondary screen at (1920, 0) with two device pixels per point.
    ScreenFrame screen {1920, 0, 2};
    // First window: (2020 - 1920) / 2 = 50, 100 / 2 = 50, and 800 × 600 halves to 400 × 300. The
    // second comes to exactly 260 × 180 points, the smallest size kept.
    std::vector<Record> list {window({2020, 100, 800, 600}), window({1920, 40, 520, 360})};
    std::vector<Bounds> got = usable(list, screen, ownPid);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Bounds {50, 50, 400, 300}));
    EXPECT_EQ(got[1], (Bounds {0, 20, 260, 180}));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Case {
    const char* name;
    Record record;
    bool kept;
};

class WindowListCases : public testing::TestWithParam<Case> {};

TEST_P(WindowListCases, Filter)
{
    // The default frame leaves sizes unscaled, so the limits in the cases read the same in pixels
    // and points.
    std::vector<Bounds> got = usable({GetParam().record}, ScreenFrame {}, ownPid);
    EXPECT_EQ(got.size(), GetParam().kept ? 1u : 0u);
}

// Starts from a record that passes and changes one thing, so a rejection can only come from that
// change.
Record with(auto change)
{
    Record r = window({10, 10, 600, 400});
    change(r);
    return r;
}

// The edges differ: an opacity of exactly 0.5 is rejected, while a size of exactly 260 × 180 is
// kept. Position plays no part, as the window far off the screen shows.
INSTANTIATE_TEST_SUITE_P(
    Records, WindowListCases,
    testing::Values(
        Case {"plain", with([](Record&) {}), true},
        Case {"unknownOwner", with([](Record& r) { r.pid.reset(); }), true},
        Case {"ownProcess", with([](Record& r) { r.pid = ownPid; }), false},
        Case {"notViewable", with([](Record& r) { r.viewable = false; }), false},
        Case {"notOrdinary", with([](Record& r) { r.ordinary = false; }), false},
        Case {"opaqueSet", with([](Record& r) { r.opacity = 1.0; }), true},
        Case {"justOverHalf", with([](Record& r) { r.opacity = 0.51; }), true},
        Case {"half", with([](Record& r) { r.opacity = 0.5; }), false},
        Case {"clear", with([](Record& r) { r.opacity = 0.0; }), false},
        Case {"exactMinimum", with([](Record& r) { r.bounds = {0, 0, 260, 180}; }), true},
        Case {"narrow", with([](Record& r) { r.bounds = {0, 0, 259, 400}; }), false},
        Case {"short", with([](Record& r) { r.bounds = {0, 0, 400, 179}; }), false},
        Case {"offScreenStillListed", with([](Record& r) { r.bounds = {-5000, -5000, 600, 400}; }), true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(WindowListFilter, SizeLimitsApplyInPoints)
{
    // 500 × 340 device pixels are only 250 × 170 points at two pixels per point.
    std::vector<Record> list {window({0, 0, 500, 340})};
    // At one pixel per point the same record is 500 × 340 points and passes both limits.
    EXPECT_EQ(usable(list, ScreenFrame {0, 0, 1}, ownPid).size(), 1u);
    EXPECT_TRUE(usable(list, ScreenFrame {0, 0, 2}, ownPid).empty());
}

TEST(WindowListFilter, NothingInNothingOut)
{
    EXPECT_TRUE(usable({}, ScreenFrame {}, ownPid).empty());
}
