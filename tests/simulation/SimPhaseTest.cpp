// The step loop and the phase machine: status lines, the phase changes and what triggers them, the
// pause, the run clock, the sound levels and the once-only hooks.

#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/Sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace korvel {
namespace {

// These tests put a Sim straight into a phase by writing its fields, advance it by one step or a
// counted loop, and read the fields back. Tables cover the status lines and the phase triggers;
// the tests after them follow behaviour that needs several steps or a recorded sound. A
// RecordingAudio must be attached before the steps it is to hear, since the sound checks read its
// calls and its last target levels. The step is 1/120 s, so loops of 120 steps stand for one
// second.
constexpr float dt = harness::kStep;

// A new Sim starts in dropping with its clocks at zero, and several tests rely on that by setting
// only phaseT or nothing at all. The two default icons give the lanes and the hunt something to
// do.
std::unique_ptr<Sim> sceneSim(std::vector<Vec2> centres = { { 400.0f, 300.0f }, { 1100.0f, 400.0f } })
{
    return std::make_unique<Sim>(Vec2(1600.0f, 900.0f), Vec2(0.0f, 25.0f), Vec2(1600.0f, 900.0f), scenes::at(centres));
}

// ---- Status lines ----

struct StatusCase {
    const char* name;
    std::function<void(Sim&)> setup;
    const char* status;
};

class StatusLine : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, IsWrittenByThePhase)
{
    auto sim = sceneSim();
    GetParam().setup(*sim);
    // Only the phase update runs, not a whole step, so the line is checked apart from the pause
    // and pick-up handling.
    sim->updatePhase(dt);
    EXPECT_EQ(sim->status, GetParam().status);
}

// Writes the phase directly, without the work done on a normal change, so a case that needs a
// route has to call planLanes itself. A case with its own phaseT must set it after this call, or
// 0.1 overwrites it.
void in(Sim& s, Phase p) { s.phase = p; s.phaseT = 0.1f; }

// Some phases choose between lines. Undocking looks at wasEmptyingMidRun, and done looks at what
// was discarded and whether the run is real. A heavy file changes the line while cleaning (0.4 is
// enough) but not while hunting, even at 0.9. The cleaning cases plan their lanes first, because
// an empty path would end the phase. The finished case sets a line beforehand to show that this
// phase leaves it alone.
INSTANTIATE_TEST_SUITE_P(Phases, StatusLine,
    testing::Values(
        StatusCase { "dropping", [](Sim& s) { in(s, Phase::dropping); }, "Aterrizando" },
        StatusCase { "leavingTheDock", [](Sim& s) { in(s, Phase::undocking); }, "Saliendo de la base" },
        StatusCase { "backToWork", [](Sim& s) { in(s, Phase::undocking); s.wasEmptyingMidRun = true; }, "De vuelta al trabajo" },
        StatusCase { "scanning", [](Sim& s) { in(s, Phase::scanning); }, "Mapeando tu escritorio" },
        StatusCase { "cleaning", [](Sim& s) { in(s, Phase::cleaning); s.planLanes(); }, "Limpiando" },
        StatusCase { "heavy", [](Sim& s) { in(s, Phase::cleaning); s.planLanes(); s.heavy = 0.4f; }, "Archivo gordo. Apretando…" },
        StatusCase { "hunting", [](Sim& s) { in(s, Phase::hunting); }, "Recogiendo los rezagados" },
        StatusCase { "huntingHeavy", [](Sim& s) { in(s, Phase::hunting); s.heavy = 0.9f; }, "Recogiendo los rezagados" },
        StatusCase { "goingHome", [](Sim& s) { s.goDock(false); }, "Volviendo a casa" },
        StatusCase { "binFull", [](Sim& s) { s.goDock(true); }, "Depósito lleno, a la base" },
        StatusCase { "docking", [](Sim& s) { in(s, Phase::docking); }, "Entrando marcha atrás en la base" },
        StatusCase { "emptying", [](Sim& s) { in(s, Phase::emptying); }, "Self-emptying" },
        StatusCase { "done", [](Sim& s) { in(s, Phase::done); }, "Todo limpio" },
        StatusCase { "trashed", [](Sim& s) { in(s, Phase::done); s.discarded = CleanMode::trash; }, "A la papelera (simulación)" },
        StatusCase { "trashedReal", [](Sim& s) { in(s, Phase::done); s.discarded = CleanMode::trash; s.realRun = true; }, "A la papelera" },
        StatusCase { "archived", [](Sim& s) { in(s, Phase::done); s.discarded = CleanMode::delete_; }, "Archivado (simulación)" },
        StatusCase { "archivedReal", [](Sim& s) { in(s, Phase::done); s.discarded = CleanMode::delete_; s.realRun = true; }, "Archivado" },
        StatusCase { "tidying", [](Sim& s) { in(s, Phase::tidying); }, "Ordenando en columnas" },
        StatusCase { "tidied", [](Sim& s) { in(s, Phase::tidied); }, "Vista previa del orden" },
        StatusCase { "puttingBack", [](Sim& s) { in(s, Phase::puttingBack); }, "Devolviéndolo todo a su sitio" },
        StatusCase { "leaving", [](Sim& s) { in(s, Phase::leaving); }, "Todo está en su sitio" },
        StatusCase { "finishedKeepsTheLast", [](Sim& s) { in(s, Phase::finished); s.status = "Todo está en su sitio"; }, "Todo está en su sitio" }),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(StatusLine, PauseAndPickUpWriteTheirOwnUntilTheNextStep)
{
    // The pause line is written by the step itself, whereas pickUp writes its line at once. The
    // robot is never put down here, so the last check shows that the next step brings back the
    // phase's line even while it is held.
    auto sim = sceneSim();
    sim->paused = true;
    sim->step(dt);
    EXPECT_EQ(sim->status, "En pausa");
    sim->paused = false;
    sim->step(dt);
    EXPECT_EQ(sim->status, "Aterrizando");
    sim->pickUp();
    EXPECT_EQ(sim->status, "¡Bájame!");
    sim->step(dt);
    EXPECT_EQ(sim->status, "Aterrizando");
}

// ---- Phase changes ----

struct TransitionCase {
    const char* name;
    std::function<void(Sim&)> setup;
    Phase expected;
};

class PhaseChange : public testing::TestWithParam<TransitionCase> {};

TEST_P(PhaseChange, HappensOnItsTrigger)
{
    auto sim = sceneSim();
    GetParam().setup(*sim);
    // Read after the setup, because the setup usually changes the phase itself and only the change
    // made by the step is of interest.
    const Phase before = sim->phase;
    sim->step(dt);
    EXPECT_EQ(sim->phase, GetParam().expected);
    // The end of the final emptying may pass through done into tidying within one step.
    if (sim->phase != before) {
        // Cases that expect to wait skip this check. The others must also agree with the harness's
        // table of allowed changes, so a new phase change has to be entered there as well as
        // below.
        EXPECT_TRUE(harness::transitionAllowed(before, sim->phase)
            || (harness::transitionAllowed(before, Phase::done) && harness::transitionAllowed(Phase::done, sim->phase)));
    }
}

void swallowAll(Sim& s)
{
    // Sets all the flags of a collected item together, for icon and label alike, and raises
    // binCount to match. Setting only some of them would leave an item that is half in the bin.
    for (Item& item : s.items) {
        item.inBin = true;
        item.icon.gone = true;
        item.labelAttached = false;
        item.label.gone = true;
        s.binCount += 1;
    }
}

// Many limits are held from both sides: dropping lasts at 1.2 s and ends at 1.3, undocking goes on
// at 170 points from the dock and ends at 176, and emptying ends between 1.5 and 1.6 s after
// emptyDuration. The sweep ends at a full turn, about 6.283, so 6.0 goes on and 6.3 is done.
// Undocking leads to mapping only on the first departure; wasEmptyingMidRun sends it to cleaning
// even while firstStop is still set. Protected items do not count as stragglers, so a desk with
// nothing else left sends the robot home.
INSTANTIATE_TEST_SUITE_P(Triggers, PhaseChange,
    testing::Values(
        TransitionCase { "droppingWaits", [](Sim& s) { s.phaseT = 1.2f; }, Phase::dropping },
        TransitionCase { "droppingEnds", [](Sim& s) { s.phaseT = 1.3f; }, Phase::undocking },
        TransitionCase { "undockingNear", [](Sim& s) { in(s, Phase::undocking); s.pos = s.dockPos + Vec2(0.0f, -170.0f); }, Phase::undocking },
        TransitionCase { "firstDepartureMaps", [](Sim& s) { in(s, Phase::undocking); s.pos = s.dockPos + Vec2(0.0f, -176.0f); }, Phase::scanning },
        TransitionCase { "laterDepartureCleans", [](Sim& s) { in(s, Phase::undocking); s.firstStop = false; s.pos = s.dockPos + Vec2(0.0f, -176.0f); }, Phase::cleaning },
        TransitionCase { "afterEmptyingCleans", [](Sim& s) { in(s, Phase::undocking); s.wasEmptyingMidRun = true; s.pos = s.dockPos + Vec2(0.0f, -176.0f); }, Phase::cleaning },
        TransitionCase { "sweepGoesOn", [](Sim& s) { in(s, Phase::scanning); s.scanSweep = 6.0f; }, Phase::scanning },
        TransitionCase { "sweepDone", [](Sim& s) { in(s, Phase::scanning); s.scanSweep = 6.3f; }, Phase::cleaning },
        TransitionCase { "lanesGoOn", [](Sim& s) { in(s, Phase::cleaning); s.planLanes(); }, Phase::cleaning },
        TransitionCase { "lanesDoneStragglersLeft", [](Sim& s) { in(s, Phase::cleaning); s.path.clear(); }, Phase::hunting },
        TransitionCase { "lanesDoneAllCollected", [](Sim& s) { in(s, Phase::cleaning); s.path.clear(); swallowAll(s); }, Phase::returning },
        TransitionCase { "binFullWhileCleaning", [](Sim& s) { in(s, Phase::cleaning); s.planLanes(); s.binCount = s.binCapacity; }, Phase::returning },
        TransitionCase { "binFullWhileHunting", [](Sim& s) { in(s, Phase::hunting); s.binCount = s.binCapacity; }, Phase::returning },
        TransitionCase { "huntingChases", [](Sim& s) { in(s, Phase::hunting); }, Phase::hunting },
        TransitionCase { "noStragglerLeft", [](Sim& s) { in(s, Phase::hunting); swallowAll(s); }, Phase::returning },
        TransitionCase { "onlyProtectedLeft", [](Sim& s) { in(s, Phase::hunting); for (Item& i : s.items) i.protected_ = true; }, Phase::returning },
        TransitionCase { "returningOnTheWay", [](Sim& s) { s.goDock(false); }, Phase::returning },
        TransitionCase { "arrivedInFront", [](Sim& s) { s.goDock(false); s.pathI = 1; }, Phase::docking },
        TransitionCase { "backingIn", [](Sim& s) { in(s, Phase::docking); s.pos = s.dockPos + Vec2(0.0f, -40.0f); }, Phase::docking },
        TransitionCase { "snapsIn", [](Sim& s) { in(s, Phase::docking); s.pos = s.dockPos + Vec2(0.0f, -0.4f); }, Phase::emptying },
        TransitionCase { "emptyingGoesOn", [](Sim& s) { in(s, Phase::emptying); s.phaseT = s.emptyDuration + 1.5f; }, Phase::emptying },
        TransitionCase { "midRunEmptyingEnds", [](Sim& s) { in(s, Phase::emptying); s.phaseT = s.emptyDuration + 1.6f; }, Phase::undocking },
        TransitionCase { "finalEmptyingEnds", [](Sim& s) { in(s, Phase::emptying); s.finishing = true; s.phaseT = s.emptyDuration + 1.6f; }, Phase::done },
        TransitionCase { "finalEmptyingTidies", [](Sim& s) { in(s, Phase::emptying); s.finishing = true; s.mode = CleanMode::tidy; s.phaseT = s.emptyDuration + 1.6f; }, Phase::tidying },
        TransitionCase { "skipFinalClickTidies", [](Sim& s) { in(s, Phase::emptying); s.finishing = true; s.mode = CleanMode::tidy; s.skipFinalClick = true; s.phaseT = s.emptyDuration + 1.6f; }, Phase::tidying },
        TransitionCase { "doneWaits", [](Sim& s) { in(s, Phase::done); s.phaseT = 100.0f; }, Phase::done },
        TransitionCase { "tidyingEnds", [](Sim& s) { in(s, Phase::tidying); s.phaseT = 3.8f; }, Phase::tidied },
        TransitionCase { "tidiedWaits", [](Sim& s) { in(s, Phase::tidied); s.phaseT = 100.0f; }, Phase::tidied },
        TransitionCase { "puttingBackEnds", [](Sim& s) { in(s, Phase::puttingBack); s.phaseT = 3.9f; }, Phase::leaving },
        TransitionCase { "leavingEnds", [](Sim& s) { in(s, Phase::leaving); s.phaseT = 0.6f; }, Phase::finished },
        TransitionCase { "finishedStays", [](Sim& s) { in(s, Phase::finished); }, Phase::finished }),
    [](const testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.name); });

TEST(PhaseMachine, SkipFinalClickDiscardsOnItsOwn)
{
    for (CleanMode mode : { CleanMode::trash, CleanMode::delete_ }) {
        auto sim = sceneSim();
        in(*sim, Phase::emptying);
        sim->finishing = true;
        sim->skipFinalClick = true;
        sim->mode = mode;
        // The bag needs some content: half a bag takes about 0.7 s to drain, so draining is still
        // true at the end of the step that started it.
        sim->bagFill = 0.5f;
        sim->phaseT = sim->emptyDuration + 1.6f;
        sim->step(dt);
        EXPECT_EQ(sim->phase, Phase::done);
        EXPECT_EQ(sim->discarded, mode);
        EXPECT_TRUE(sim->draining);
    }
}

TEST(PhaseMachine, OnDoneOnceFiresOnceAndIsCleared)
{
    auto sim = sceneSim();
    int calls = 0;
    sim->onDoneOnce = [&] { ++calls; };
    in(*sim, Phase::emptying);
    sim->finishing = true;
    sim->phaseT = sim->emptyDuration + 1.6f;
    sim->step(dt);
    EXPECT_EQ(calls, 1);
    // The hook must be emptied as well as called; the ten further steps in done then show that
    // nothing calls it again.
    EXPECT_FALSE(sim->onDoneOnce);
    for (int i = 0; i < 10; ++i)
        sim->step(dt);
    EXPECT_EQ(calls, 1);
}

TEST(PhaseMachine, ALandingJumpLandsTheDockExactlyOnce)
{
    auto sim = sceneSim();
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    // Large steps are used on purpose, so that the landing falls inside a step rather than on its
    // edge. A check for an exact time would miss it.
    sim->step(0.4f);
    EXPECT_EQ(audio->count("thud"), 0);
    sim->step(0.05f); // from 0.4 s to 0.45 s: across the landing
    EXPECT_EQ(sim->particles.size(), 70u) << "the landing's dust ring";
    // Two more steps, to 0.65 s, give a repeated landing the chance to show up before the thuds
    // are counted.
    sim->step(0.1f);
    sim->step(0.1f);
    // ASSERT, because the next line takes the first call from the list.
    ASSERT_EQ(audio->count("thud"), 1);
    EXPECT_EQ(audio->calls("thud").front().values.front(), 1.0f);
    EXPECT_FLOAT_EQ(sim->dockDrop, 1.0f);
}

TEST(PhaseMachine, MappingMarksEveryItemOnceAndTicks)
{
    // Items all around the robot, including one straight above it (bearing 0, on the wrap).
    auto sim = sceneSim({ { 780.0f, 200.0f }, { 1300.0f, 700.0f }, { 200.0f, 700.0f }, { 300.0f, 100.0f } });
    sim->phase = Phase::scanning;
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    int steps = 0;
    // The limit of 2000 steps turns a sweep that never ends into a failed check instead of a hang.
    while (sim->phase == Phase::scanning && steps < 2000) {
        sim->step(dt);
        ++steps;
    }
    EXPECT_EQ(sim->phase, Phase::cleaning);
    // The sweep turns 2.1 radians a second, so a full turn takes about 2.99 s, or some 360 steps.
    EXPECT_NEAR(static_cast<float>(steps) * dt, kTwoPi / 2.1f, 0.05f);
    for (const Item& item : sim->items)
        EXPECT_TRUE(item.seen);
    // The finds add up to 1.2, which passes 1 a single time and leaves 0.2 over.
    EXPECT_EQ(audio->count("tick"), 1) << "four finds of 0.3 make one tick";
    ASSERT_GE(audio->count("chirp"), 1);
    EXPECT_EQ(audio->calls("chirp").back().values, (std::vector<float> { 880.0f, 0.08f, 1319.0f, 0.14f }));
}

TEST(PhaseMachine, PauseFreezesEverythingButTheClock)
{
    auto sim = sceneSim();
    // 200 steps are about 1.67 s, enough to leave dropping, so the pause meets clocks that are no
    // longer zero.
    for (int i = 0; i < 200; ++i)
        sim->step(dt);
    sim->paused = true;
    const Phase phase = sim->phase;
    const float phaseT = sim->phaseT, runTime = sim->runTime, t = sim->t;
    const Vec2 pos = sim->pos;
    const float brush = sim->brushSpeed;
    auto audio = std::make_shared<RecordingAudio>();
    // The recorder is attached after the pause begins, so the levels read below come from paused
    // steps alone.
    sim->audio = audio;
    for (int i = 0; i < 120; ++i)
        sim->step(dt);
    EXPECT_EQ(sim->phase, phase);
    // Compared exactly, since a paused step must not touch these values at all. Only t goes on, by
    // one second in 120 steps.
    EXPECT_EQ(sim->phaseT, phaseT);
    EXPECT_EQ(sim->runTime, runTime);
    EXPECT_EQ(sim->pos, pos);
    EXPECT_NEAR(sim->t, t + 1.0f, 1e-3f);
    EXPECT_LE(sim->brushSpeed, brush);
    EXPECT_EQ(sim->v, 0.0f);
    EXPECT_FLOAT_EQ(audio->motorTarget(), 0.04f);
    EXPECT_EQ(audio->loadTarget(), 0.0f);
}

TEST(PhaseMachine, RunTimeStopsInDoneTidiedAndFinished)
{
    // A fresh runTime is zero, so one step tells whether the clock runs. The comparison works both
    // ways: a listed phase must not count, and every other entry of allPhases must.
    for (Phase p : allPhases) {
        auto sim = sceneSim();
        in(*sim, p);
        // Planned for each phase because cleaning needs a route; the other phases get the same
        // setup.
        sim->planLanes();
        sim->step(dt);
        bool frozen = p == Phase::done || p == Phase::tidied || p == Phase::finished;
        EXPECT_EQ(sim->runTime == 0.0f, frozen) << phaseName(p);
    }
}

TEST(PhaseMachine, MotorLevelFollowsThePhaseAndTheHold)
{
    struct Case {
        Phase phase;
        bool held;
        float motor;
    };
    // Holding the robot scales the level by 0.6: cleaning falls from 1.0 to 0.6, and mapping has
    // 0.18, which is 0.6 of the 0.3 used for undocking and docking.
    const Case cases[] = { { Phase::cleaning, false, 1.0f }, { Phase::cleaning, true, 0.6f }, { Phase::hunting, false, 1.0f },
        { Phase::undocking, false, 0.3f }, { Phase::scanning, true, 0.18f }, { Phase::docking, false, 0.3f },
        { Phase::emptying, false, 0.0f }, { Phase::done, false, 0.0f }, { Phase::dropping, false, 0.0f } };
    for (const Case& c : cases) {
        auto sim = sceneSim();
        auto audio = std::make_shared<RecordingAudio>();
        sim->audio = audio;
        in(*sim, c.phase);
        sim->pos = sim->dockPos + Vec2(0.0f, -200.0f); // away from the dock, so docking does not snap in
        sim->planLanes();
        // Set directly instead of through pickUp, which would also write the status line.
        sim->picked = c.held;
        sim->step(dt);
        EXPECT_FLOAT_EQ(audio->motorTarget(), c.motor) << phaseName(c.phase) << (c.held ? " held" : "");
        EXPECT_EQ(audio->purrTarget(), 0.0f);
    }
}

TEST(PhaseMachine, AStragglerChasedForSevenSecondsIsSwallowedWhereItIs)
{
    // The robot is held, so it cannot reach the icon; the hunt's clock keeps counting all the same.
    auto sim = sceneSim({ { 300.0f, 200.0f } });
    sim->phase = Phase::hunting;
    sim->pos = { 1300.0f, 600.0f };
    sim->picked = true;
    Item& item = sim->items[0];
    // 840 steps make seven seconds, and the icon must still be untouched at that point. Two
    // further steps are allowed before the swallowing has to start, so rounding in the summed
    // clock cannot fail the test.
    for (int i = 0; i < 7 * 120; ++i)
        sim->step(dt);
    EXPECT_EQ(sim->huntTarget, &item);
    EXPECT_FALSE(item.icon.ingesting);
    sim->step(dt);
    sim->step(dt);
    EXPECT_TRUE(item.icon.ingesting || item.inBin);
    // The icon may take up to another second to reach the bin; the loop stops as soon as it is
    // there.
    for (int i = 0; i < 120 && !item.inBin; ++i)
        sim->step(dt);
    EXPECT_TRUE(item.inBin);
    EXPECT_EQ(sim->binCount, 1);
    // The hunt notices that nothing is left only on its next step. This trip home is the final
    // one, hence finishing.
    sim->step(dt);
    EXPECT_EQ(sim->phase, Phase::returning) << "nothing left to hunt";
    EXPECT_TRUE(sim->finishing);
}

TEST(PhaseMachine, ReturningToEmptyMidRunStillSucks)
{
    auto sim = sceneSim();
    // The flag tells a trip to empty the bin from the final trip home, and only the first keeps
    // the suction on.
    sim->goDock(true);
    EXPECT_TRUE(sim->sucking());
    sim->goDock(false);
    EXPECT_FALSE(sim->sucking());
}

TEST(PhaseMachine, BatteryDrainsWhileSuckingAndChargesInTheDock)
{
    auto sim = sceneSim();
    in(*sim, Phase::cleaning);
    sim->planLanes();
    // One long step makes the drain easy to read: 0.0016 in a second. The charge is 0.01 a second,
    // so 0.1 s gives back 0.001 and the battery stays below full, where a cap could hide the
    // amount.
    sim->step(1.0f);
    EXPECT_NEAR(sim->battery, 1.0f - 0.0016f, 1e-6f);
    in(*sim, Phase::emptying);
    sim->step(0.1f);
    EXPECT_NEAR(sim->battery, 1.0f - 0.0016f + 0.001f, 1e-6f);
}

TEST(PhaseMachine, DrainedBagEndsWithTheDiscardSound)
{
    for (CleanMode mode : { CleanMode::trash, CleanMode::delete_ }) {
        auto sim = sceneSim();
        auto audio = std::make_shared<RecordingAudio>();
        sim->audio = audio;
        in(*sim, Phase::done);
        sim->bagFill = 0.5f;
        sim->discard(mode);
        // discard raises the roar at once, before any step; the end of the draining brings it back
        // to zero.
        EXPECT_FLOAT_EQ(audio->roarTarget(), 0.7f);
        int steps = 0;
        while (sim->draining && steps < 1000) {
            sim->step(dt);
            ++steps;
        }
        EXPECT_NEAR(static_cast<float>(steps) * dt, 0.7f, 2.0f * dt) << "half a bag drains in 0.7 s";
        EXPECT_EQ(audio->roarTarget(), 0.0f);
        // The last chirp is taken, since the melody belongs to the end of the draining. Deleting
        // also adds a thud of 0.7.
        std::vector<float> melody = audio->calls("chirp").back().values;
        if (mode == CleanMode::delete_) {
            EXPECT_EQ(melody, (std::vector<float> { 392.0f, 0.12f, 262.0f, 0.22f }));
            EXPECT_EQ(audio->calls("thud").back().values.front(), 0.7f);
        } else {
            EXPECT_EQ(melody, (std::vector<float> { 659.0f, 0.08f, 523.0f, 0.16f }));
        }
    }
}

} // namespace
} // namespace korvel
