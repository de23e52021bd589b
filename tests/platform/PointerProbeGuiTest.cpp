// The pointer probe against real windows: the answer follows the stacking (a window above ours hides
// it from the pointer), the position is relative to our window, and a window manager that reframes
// our window after the probe was made is followed.

#include "Korvel/platform/PointerProbe.h"

#include "fixtures/DesktopSession.h"
#include "fixtures/x11/XSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace korvel;

namespace {

// On an X server of the test's own, which has no window manager until the test starts one.
class Probe : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.ok())
            GTEST_SKIP() << "no X server of our own (Xvfb)";
        x.emplace();
        ASSERT_TRUE(x->ok());
    }
    void TearDown() override { x.reset(); }
    DesktopSession server { DesktopSession::Parts::x };
    std::optional<XClient> x;
};

TEST_F(Probe, AnswersWhetherOurWindowIsTopmostUnderThePointer)
{
    const xcb_window_t ours = x->makeWindow(0, 0, 800, 600);
    x->makeWindow(100, 100, 200, 150); // above ours
    PointerProbe probe(x->conn(), ours);

    x->moveTo(150, 150);
    auto over = probe.sample();
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->overWindow);

    x->moveTo(500, 400);
    auto mine = probe.sample();
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->overWindow);
    EXPECT_EQ(mine->x, 500);
    EXPECT_EQ(mine->y, 400);

    // Outside every window: the root is under the pointer.
    x->moveTo(1200, 800);
    auto outside = probe.sample();
    ASSERT_TRUE(outside);
    EXPECT_FALSE(outside->overWindow);
}

TEST_F(Probe, FollowsAWindowManagerThatFramesTheWindowLater)
{
    const xcb_window_t ours = x->makeWindow(300, 200, 600, 400);
    PointerProbe probe(x->conn(), ours);
    x->moveTo(600, 400);
    ASSERT_TRUE(probe.sample() && probe.sample()->overWindow);

    Openbox wm;
    ASSERT_TRUE(wm.running()) << wm.problem();
    const auto framed = [&] {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x->conn(), xcb_query_tree(x->conn(), ours), nullptr);
        const bool inFrame = tree && tree->parent != x->root();
        std::free(tree);
        return inFrame;
    };
    ASSERT_TRUE(waitFor(5, framed)) << "openbox did not frame the window";
    // Openbox puts the window into a frame of its own (the root's child under the pointer is then the
    // frame) and may move it while it settles: asked again wherever the window now is.
    std::optional<PointerProbe::Sample> s;
    EXPECT_TRUE(waitFor(5, [&] {
        const auto g = x->geometry(ours);
        if (!g)
            return false;
        x->moveTo(g->x + 50, g->y + 50);
        s = probe.sample();
        return s && s->overWindow && s->x == 50 && s->y == 50;
    })) << (s ? "over: " + std::to_string(s->overWindow) + " at " + std::to_string(s->x) + ", " + std::to_string(s->y)
              : std::string("no answer"));
}

TEST_F(Probe, AWindowThatIsGoneGivesNoAnswer)
{
    xcb_window_t gone = 0;
    {
        XClient other;
        gone = other.makeWindow(0, 0, 100, 100);
    }
    x->sync();
    PointerProbe probe(x->conn(), gone);
    EXPECT_FALSE(probe.sample());
}

} // namespace
