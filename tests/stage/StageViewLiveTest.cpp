// The live stage on a real X server, without a window manager and under openbox: the window's hints
// as the server and the window manager see them, the pointer rule against a real window above the
// stage, the pace of the frames, an icon dragged through XTest, and the stage closing (by us or by
// the window manager) and opening again. A whole run to its end is StageViewRunLongTest.cpp.

#include "stage/support/LiveStage.h"

using namespace korvel;
using namespace korvel::livestage;

namespace {

TEST_P(LiveStage, TheWindowIsAnOpaqueStageBelowOrdinaryWindowsThatDoesNotTakeTheFocus)
{
    // The user is working in another program's window.
    xcb_window_t other = x.makeWindow(200, 200, 500, 400);
    if (wm) {
        // Asked again until the window manager has taken the new window on.
        ASSERT_TRUE(waitFor(5, [&] {
            x.focus(other);
            return x.activeWindow() == other;
        }));
    }
    launch(sampleSim());
    ASSERT_TRUE(waitFor(5, [&] { return managed(); }, pump));

    const auto attributes = x.attributes(id);
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(attributes->override_redirect);
    const auto g = x.geometry(id);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(g->width, int(size.x));
    EXPECT_EQ(g->height, int(size.y));

    const std::vector<std::string> state = x.atoms(id, "_NET_WM_STATE");
    for (const char* s : { "_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" })
        EXPECT_TRUE(has(state, s)) << s;
    EXPECT_FALSE(has(state, "_NET_WM_STATE_ABOVE"));
    // On every desktop: the state as asked for, which a window manager that keeps stickiness in the
    // desktop number alone (openbox) takes off again while it keeps the window on all desktops.
    if (!wm) {
        EXPECT_TRUE(has(state, "_NET_WM_STATE_STICKY"));
    }
    EXPECT_EQ(x.values(id, "_NET_WM_DESKTOP"), std::vector<std::uint32_t> { 0xFFFFFFFFu });
    EXPECT_EQ(x.atoms(id, "_NET_WM_WINDOW_TYPE"), std::vector<std::string> { "_NET_WM_WINDOW_TYPE_NORMAL" });
    const std::vector<std::uint32_t> motif = x.values(id, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & 2u) << "decorations not given";
    EXPECT_EQ(motif[2], 0u) << "decorated";
    EXPECT_EQ(x.values(id, "_COMPTON_SHADOW"), std::vector<std::uint32_t> { 0 });
    EXPECT_EQ(x.values(id, "_NET_WM_OPAQUE_REGION"),
              (std::vector<std::uint32_t> { 0, 0, std::uint32_t(size.x), std::uint32_t(size.y) }));
    // It takes the focus when clicked (keys reach it) …
    const std::vector<std::uint32_t> wmHints = x.values(id, "WM_HINTS");
    ASSERT_GE(wmHints.size(), 2u);
    EXPECT_TRUE((wmHints[0] & 1u) && wmHints[1] == 1u) << "does not accept input";
    // … but was shown without taking it.
    std::vector<std::uint32_t> userTimeWindow = x.values(id, "_NET_WM_USER_TIME_WINDOW");
    const xcb_window_t timeHolder = userTimeWindow.empty() ? id : userTimeWindow[0];
    EXPECT_EQ(x.values(timeHolder, "_NET_WM_USER_TIME"), std::vector<std::uint32_t> { 0 });

    if (wm) {
        EXPECT_EQ(x.activeWindow(), other) << "the stage took the focus";
        EXPECT_EQ(x.values(id, "_NET_FRAME_EXTENTS"), (std::vector<std::uint32_t> { 0, 0, 0, 0 }));
        // Stacked under the ordinary window although it was mapped after it.
        const std::vector<xcb_window_t> stack = x.stacking();
        const auto at = [&](xcb_window_t w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        EXPECT_LT(at(id), at(other));
    }
}

TEST_P(LiveStage, APointerOverAnotherWindowAboveTheStageIsNoMouse)
{
    launch(sampleSim());
    ASSERT_TRUE(waitFor(5, [&] { return managed(); }, pump));
    // A window mapped after the stage: above it with or without a window manager.
    x.makeWindow(100, 100, 400, 300);
    x.moveTo(250, 250);
    waitFor(0.3, [] { return false; }, pump);
    EXPECT_FALSE(sim->mouse) << "pointer over the other window reached the simulation";

    x.moveTo(1000, 600);
    ASSERT_TRUE(waitFor(2, [&] { return sim->mouse.has_value(); }, pump));
    EXPECT_EQ(*sim->mouse, Vec2(1000, 600));

    x.moveTo(300, 200);
    ASSERT_TRUE(waitFor(2, [&] { return !sim->mouse.has_value(); }, pump));

    // The same window is where the coward can hide while the stage is up, and no longer after it.
    const std::vector<CatActor::Rect> hideouts = CatActor::windows();
    EXPECT_TRUE(std::any_of(hideouts.begin(), hideouts.end(), [](const CatActor::Rect& r) {
        return r.contains({ 250, 250 }) && r.width >= 400 && r.height >= 300;
    })) << hideouts.size() << " windows";
    stage->close();
    EXPECT_TRUE(CatActor::windows().empty());
}

TEST_P(LiveStage, FramesKeepTheDisplaysPaceWhenSwapsDoNotWait)
{
    launch(sampleSim());
    const long before = stage->framesDrawn();
    const auto t0 = std::chrono::steady_clock::now();
    waitFor(1.5, [] { return false; }, pump);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = double(stage->framesDrawn() - before) / seconds;
    double refresh = QGuiApplication::primaryScreen()->refreshRate();
    if (!(refresh >= 20 && refresh <= 500))
        refresh = 60;
    // Xvfb's swaps return at once; unpaced, this machine draws several hundred frames a second.
    EXPECT_LE(rate, refresh * 1.25);
    EXPECT_GT(stage->framesDrawn(), before);
}

TEST_P(LiveStage, AnIconDraggedThroughXTestFollowsThePointerAndIsThrown)
{
    launch(sampleSim());
    ASSERT_TRUE(waitFor(5, [&] { return managed(); }, pump));
    // An icon far from the dock while the robot drops in: nothing else takes it.
    Item* icon = nullptr;
    for (Item& item : sim->items) {
        if (!item.protected_ && distance(item.icon.pos, sim->dockPos) > 500 && item.icon.pos.x > 150
            && item.icon.pos.x < size.x - 150 && item.icon.pos.y > 150 && item.icon.pos.y < size.y - 150) {
            icon = &item;
            break;
        }
    }
    ASSERT_NE(icon, nullptr);
    dragIcon(*icon);
    ASSERT_FALSE(HasFailure());
    x.release();
    ASSERT_TRUE(waitFor(5, [&] { return !icon->grabbed; }, pump));
    EXPECT_GT(length(icon->icon.vel), 0.0f) << "released without a throw";
    stage->close();
    EXPECT_TRUE(waitFor(5, [&] { return !x.attributes(id); }, pump)) << "the window is still there";
}

TEST_P(LiveStage, ASecondRunOpensANewWindowAfterTheFirstClosed)
{
    launch(sampleSim());
    const xcb_window_t first = id;
    stage.reset(); // destroying the stage closes it
    EXPECT_TRUE(waitFor(2, [&] { return !x.attributes(first); }, pump));
    launch(sampleSim());
    EXPECT_NE(id, first);
    ASSERT_TRUE(waitFor(5, [&] { return managed(); }, pump));
    stage->close();
    stage->close(); // twice is harmless
}

TEST_P(LiveStage, TheWindowManagerClosingTheStageEndsItsFrames)
{
    if (!wm)
        GTEST_SKIP() << "closing a window is the window manager's request";
    launch(sampleSim());
    ASSERT_TRUE(waitFor(5, [&] { return managed(); }, pump));
    int closedCalls = 0;
    stage->onClosed = [&] { ++closedCalls; };
    xcb_client_message_event_t e {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = id;
    e.type = x.atom("_NET_CLOSE_WINDOW");
    e.data.data32[1] = 2;
    xcb_send_event(x.conn(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&e));
    x.sync();
    ASSERT_TRUE(waitFor(5, [&] { return closedCalls > 0; }, pump));
    EXPECT_TRUE(stage->closed());
    const long drawn = stage->framesDrawn();
    waitFor(0.3, [] { return false; }, pump);
    EXPECT_EQ(stage->framesDrawn(), drawn);
    EXPECT_EQ(closedCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, LiveStage, testing::Values(Wm::none, Wm::openbox), wmName);

} // namespace
