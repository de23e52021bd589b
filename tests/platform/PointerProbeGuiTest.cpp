// The pointer probe against real windows: the answer follows the stacking (a window above ours hides
// it from the pointer), the position is relative to our window, and a window manager that reframes
// our window after the probe was made is followed.

#include "Korvel/platform/PointerProbe.h"

#include "fixtures/x11/XSession.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace korvel;

namespace {

class Probe : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server";
        if (Openbox::present())
            GTEST_SKIP() << "a window manager is running";
        ASSERT_TRUE(x.ok());
    }
    XClient x;
};

TEST_F(Probe, AnswersWhetherOurWindowIsTopmostUnderThePointer)
{
    const xcb_window_t ours = x.makeWindow(0, 0, 800, 600);
    x.makeWindow(100, 100, 200, 150); // above ours
    PointerProbe probe(x.conn(), ours);

    x.moveTo(150, 150);
    auto over = probe.sample();
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->overWindow);

    x.moveTo(500, 400);
    auto mine = probe.sample();
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->overWindow);
    EXPECT_EQ(mine->x, 500);
    EXPECT_EQ(mine->y, 400);

    // Outside every window: the root is under the pointer.
    x.moveTo(1200, 800);
    auto outside = probe.sample();
    ASSERT_TRUE(outside);
    EXPECT_FALSE(outside->overWindow);
}

TEST_F(Probe, FollowsAWindowManagerThatFramesTheWindowLater)
{
    const xcb_window_t ours = x.makeWindow(300, 200, 600, 400);
    PointerProbe probe(x.conn(), ours);
    x.moveTo(600, 400);
    ASSERT_TRUE(probe.sample() && probe.sample()->overWindow);

    Openbox wm;
    ASSERT_TRUE(wm.running()) << wm.problem();
    // Openbox puts the window into a frame of its own: the root's child under the pointer is the frame.
    ASSERT_TRUE(waitFor(5, [&] { return !x.values(ours, "_NET_FRAME_EXTENTS").empty(); }));
    const auto g = x.geometry(ours);
    ASSERT_TRUE(g);
    x.moveTo(g->x + 50, g->y + 50);
    auto s = probe.sample();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->overWindow);
    EXPECT_EQ(s->x, 50);
    EXPECT_EQ(s->y, 50);
}

TEST_F(Probe, AWindowThatIsGoneGivesNoAnswer)
{
    xcb_window_t gone = 0;
    {
        XClient other;
        gone = other.makeWindow(0, 0, 100, 100);
    }
    x.sync();
    PointerProbe probe(x.conn(), gone);
    EXPECT_FALSE(probe.sample());
}

} // namespace
