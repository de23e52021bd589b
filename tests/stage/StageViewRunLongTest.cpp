// A whole sample-desktop run on the live stage, driven by real frames from the dock to finished, with
// an icon dragged through XTest while the robot cleans, a screenshot of the running stage, and the
// stage closed at the end; without a window manager and under openbox. A minute and more of real
// time each, and slower on a busy machine (frames are capped at 0.05 s of simulation): long.

#include "stage/support/LiveStage.h"

using namespace korvel;
using namespace korvel::livestage;

namespace {

TEST_P(LiveStage, ASampleRunPlaysToFinishedWithAnIconDraggedByTheMouse)
{
    TempDir dir;
    auto telemetry = std::make_shared<Telemetry>(dir / "telemetry.txt");
    launch(sampleSim(), telemetry);
    ASSERT_TRUE(waitFor(5, [&] { return managed(); }, pump));

    // Once the robot is cleaning, the user drags an icon far from it.
    ASSERT_TRUE(waitFor(40, [&] { return sim->phase == Phase::cleaning && sim->phaseT > 0.5f; }, pump))
        << "never cleaning";
    Item* icon = nullptr;
    for (Item& item : sim->items) {
        if (!item.inBin && !item.protected_ && item.flight == Flight::none && !item.icon.ingesting
            && distance(item.icon.pos, sim->pos) > 400 && item.icon.pos.x > 150 && item.icon.pos.x < size.x - 150
            && item.icon.pos.y > 150 && item.icon.pos.y < size.y - 150) {
            icon = &item;
            break;
        }
    }
    ASSERT_NE(icon, nullptr);
    dragIcon(*icon);
    ASSERT_FALSE(HasFailure());

    // What a person sees at this moment.
    const std::string shot = std::string(PLUMETA_BINARY_DIR) + "/stage-live-" + (wm ? "openbox" : "bare");
    runProcess("xwd", { "-root", "-silent", "-out", shot + ".xwd" });
    runProcess("convert", { shot + ".xwd", shot + ".png" });
    std::filesystem::remove(shot + ".xwd");

    x.release();
    ASSERT_TRUE(waitFor(1, [&] { return !icon->grabbed; }, pump));
    EXPECT_GT(length(icon->icon.vel), 0.0f) << "released without a throw";

    // The shell's part once the robot is done: put everything back.
    // (a minute of simulation; more on a machine too busy for 20 frames a second, whose frames are
    // capped at 0.05 s each)
    ASSERT_TRUE(waitFor(180, [&] { return sim->phase == Phase::done || sim->phase == Phase::finished; }, pump))
        << "stuck in " << phaseName(sim->phase);
    if (sim->phase == Phase::done)
        sim->putBack();
    ASSERT_TRUE(waitFor(60, [&] { return finishedCalls > 0; }, pump)) << "stuck in " << phaseName(sim->phase);
    EXPECT_EQ(sim->phase, Phase::finished);
    // Frames go on until the shell stops them; the finish is told once.
    // (long enough for the once-a-second telemetry line of the finished phase)
    const long drawn = stage->framesDrawn();
    waitFor(1.5, [] { return false; }, pump);
    EXPECT_GT(stage->framesDrawn(), drawn + 10);
    EXPECT_EQ(finishedCalls, 1);

    stage->close();
    EXPECT_TRUE(stage->closed());
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_TRUE(waitFor(2, [&] { return !x.attributes(id); }, pump)) << "the window is still there";
    const long closedAt = stage->framesDrawn();
    waitFor(0.3, [] { return false; }, pump);
    EXPECT_EQ(stage->framesDrawn(), closedAt);

    telemetry.reset();
    stage.reset(); // the last owner of the telemetry closes its file
    std::ifstream in(dir / "telemetry.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("finished"), std::string::npos) << text.str();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, LiveStage, testing::Values(Wm::none, Wm::openbox), wmName);

} // namespace
