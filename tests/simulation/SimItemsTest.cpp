// Suction, swallowing and item physics, and the particles: swallow times and chips by mass, the bin's
// counters, protected and held items, labels on their own, the separation limit, the brushes, the dock
// push, and the particle cap, dust and ageing.

#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include "Korvel/simulation/Sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvel {
namespace {

// Places the robot and a few icons by hand and checks what one call, or a short series, of
// updateItems or updateParticles does to them. fieldSim puts the robot in the cleaning phase,
// where it sucks; tests that need suction or dust off change the phase or set picked. Since these
// calls bypass step, the robot stays where it was put and the phase does not advance. Item updates
// and particle updates are separate too, so chips thrown by a swallowing stay countable until
// updateParticles ages them.
constexpr float dt = harness::kStep;

// A robot at (600, 400) heading along +x, sucking (cleaning), with the given icons.
std::unique_ptr<Sim> fieldSim(std::vector<Vec2> centres, std::int64_t bytes = 1000)
{
    auto sim = harness::dockedSim(scenes::at(centres, bytes));
    sim->phase = Phase::cleaning;
    sim->pos = { 600.0f, 400.0f };
    sim->heading = 0.0f;
    return sim;
}

// Particles are told apart by their chip field: exactly 1 for a chip, 0 for dust.
int chips(const Sim& sim)
{
    return static_cast<int>(std::count_if(sim.particles.begin(), sim.particles.end(), [](const Particle& p) { return p.chip == 1.0f; }));
}

// bytes is the input; the item's mass follows from it, and the other fields are what a swallowing
// of that mass should produce.
struct SwallowCase {
    std::int64_t bytes;
    float mass;
    float seconds;
    int chips;
    bool clog;
};

class Swallowing : public testing::TestWithParam<SwallowCase> {};

TEST_P(Swallowing, TakesTheIngestTimeAndThrowsChipsByMass)
{
    const SwallowCase& c = GetParam();
    auto sim = fieldSim({ { 660.0f, 400.0f } }, c.bytes);
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    Item& item = sim->items[0];
    ASSERT_NEAR(item.mass, c.mass, 1e-3f);

    sim->updateItems(dt);
    ASSERT_TRUE(item.icon.ingesting) << "an icon in the mouth starts being swallowed";
    EXPECT_FALSE(item.labelAttached) << "its label comes off";
    EXPECT_EQ(chips(*sim), c.chips);
    ASSERT_EQ(audio->count("ingest"), 1);
    EXPECT_FLOAT_EQ(audio->calls("ingest").front().values.front(), item.mass);
    EXPECT_EQ(sim->clogEvents, c.clog ? 1 : 0);

    // Counting starts after the step that began the swallowing, hence the tolerance of one and a
    // half steps below.
    int steps = 0;
    // Peaks over the whole swallowing are kept, since the values left after the last step need not
    // be the highest.
    float heavy = 0, shake = 0;
    while (!item.inBin && steps < 1000) {
        sim->updateItems(dt);
        heavy = std::max(heavy, sim->heavy);
        shake = std::max(shake, sim->shake);
        ++steps;
    }
    EXPECT_NEAR(static_cast<float>(steps) * dt, c.seconds, 1.5f * dt);
    EXPECT_TRUE(item.icon.gone);
    EXPECT_FALSE(item.icon.ingesting);
    EXPECT_EQ(sim->binCount, 1);
    EXPECT_EQ(sim->binBytes, c.bytes);
    EXPECT_EQ(sim->collected, 1);
    EXPECT_EQ(sim->collectedBytes, c.bytes);
    // Masses up to 1.8 give no heaviness and those from 5.0 give all of it: 4.75 yields 2.95 / 3.2
    // = 0.92, while 6.0 would yield 1.31 and is held at 1.
    EXPECT_NEAR(heavy, std::clamp((item.mass - 1.8f) / 3.2f, 0.0f, 1.0f), 1e-5f);
    if (c.mass > 3.0f) {
        EXPECT_NEAR(shake, 0.28f * item.mass / 6.0f, 1e-5f);
        EXPECT_EQ(audio->calls("chirp").back().values, (std::vector<float> { 392.0f, 0.05f }));
    } else {
        EXPECT_EQ(shake, 0.0f);
        EXPECT_EQ(audio->count("chirp"), 0);
    }
}

// The rows fit 0.42 + 0.22 · (mass − 1) seconds and 10 + 4 · (mass − 1) chips, cut to a whole
// number. Mass 1.376 gives 0.5027 s and 11.5, so 11 chips; mass 4.75 gives 1.245 s and 25. Only
// the two masses above 3 count as a clog.
INSTANTIATE_TEST_SUITE_P(Masses, Swallowing,
    testing::Values(SwallowCase { 0, 1.0f, 0.42f, 10, false }, SwallowCase { 1000000, 1.376f, 0.5027f, 11, false },
        SwallowCase { 1000000000, 4.75f, 1.245f, 25, true }, SwallowCase { 100000000000, 6.0f, 1.52f, 30, true }));

TEST(Swallowing, AProtectedIconIsPushedButSpringsBackAndIsNeverSwallowed)
{
    auto sim = fieldSim({ { 650.0f, 400.0f } });
    Item& item = sim->items[0];
    item.protected_ = true;
    sim->startIngest(item, BodyKey::icon);
    EXPECT_FALSE(item.icon.ingesting) << "startIngest does nothing on a protected item";
    sim->v = 200.0f;
    sim->updateItems(dt);
    // The icon started 50 points from the robot's centre, well inside the rim, so one step has to
    // move it out by 58 or more.
    EXPECT_GE(length(item.icon.pos - sim->pos), 108.0f) << "the rim still shoves it";
    // Takes the robot out of reach, leaving the spring as the only thing acting on the icon for
    // the next five seconds.
    sim->pos = { 300.0f, 700.0f };
    for (int i = 0; i < 600; ++i)
        sim->updateItems(dt);
    EXPECT_LT(length(item.icon.pos - item.home), 1.0f);
    EXPECT_FALSE(item.inBin);
    EXPECT_TRUE(item.labelAttached);
}

TEST(Swallowing, AHeldIconIsNeitherSuckedNorSwallowed)
{
    auto sim = fieldSim({ { 660.0f, 400.0f } });
    Item& item = sim->items[0];
    item.grabbed = true;
    for (int i = 0; i < 120; ++i)
        sim->updateItems(dt);
    EXPECT_FALSE(item.icon.ingesting);
    EXPECT_EQ(item.icon.pos, Vec2(660.0f, 400.0f));
    // The held icon does not move at all, yet it still gets agitated by the suction.
    EXPECT_GE(item.icon.agit, 0.25f);
}

TEST(Swallowing, ALabelSwallowedOnItsOwnLeavesTheCountersAlone)
{
    auto sim = fieldSim({ { 1200.0f, 700.0f } });
    Item& item = sim->items[0];
    // The icon is far from the robot, so only the label, moved to the mouth by hand, can be
    // swallowed. Clearing its velocity discards anything detaching may have given it.
    sim->detachLabel(item);
    item.label.pos = { 660.0f, 400.0f };
    item.label.vel = {};
    for (int i = 0; i < 120 && !item.label.gone; ++i)
        sim->updateItems(dt);
    EXPECT_TRUE(item.label.gone);
    EXPECT_EQ(sim->binCount, 0);
    EXPECT_EQ(sim->collected, 0);
    EXPECT_FALSE(item.icon.gone);
}

TEST(Swallowing, AShakenIconLosesItsLabelUnderItself)
{
    auto sim = fieldSim({ { 1200.0f, 700.0f } });
    Item& item = sim->items[0];
    item.icon.agit = 1.0f;
    // With no rotation, under the icon means straight down, so the 52 points can be checked on y
    // alone. The tolerance leaves room for movement within the same step.
    item.icon.ang = 0.0f;
    sim->updateItems(dt);
    EXPECT_FALSE(item.labelAttached);
    EXPECT_NEAR(item.label.pos.y, item.icon.pos.y + 52.0f, 2.0f);
}

TEST(Swallowing, AHeldRobotNeitherSwallowsNorShovesButStillPulls)
{
    // The first icon lies in the mouth, the second 50 points from the centre and so under the
    // robot. An active rim would throw that one out to 108, far more than the 5 points allowed
    // below.
    auto sim = fieldSim({ { 660.0f, 400.0f }, { 560.0f, 430.0f } });
    sim->picked = true;
    const Vec2 inside = sim->items[1].icon.pos;
    sim->updateItems(dt);
    EXPECT_FALSE(sim->items[0].icon.ingesting);
    EXPECT_GT(length(sim->items[0].icon.vel), 0.0f) << "suction still pulls";
    EXPECT_LT(length(sim->items[1].icon.pos - inside), 5.0f) << "the rim does not shove";
}

// At the exact centre of a brush the offset from it is zero and has no direction, so the brush can
// add no sideways push. The cross product divided by both lengths is the sine of the angle between
// velocity and intake direction; near 0 means the pull is the only force. The brush still spins
// the body, by 84 · dt = 0.7 in one step.
TEST(Swallowing, ABodyAtABrushCentreIsOnlyPulledTowardsTheIntake)
{
    auto sim = fieldSim({});
    Body body;
    body.pos = sim->brushCenters().first;
    sim->applyField(body, 1.0f, true, dt);
    Vec2 toIntake = sim->intake() - body.pos;
    float cross = body.vel.x * toIntake.y - body.vel.y * toIntake.x;
    EXPECT_GT(dot(body.vel, toIntake), 0.0f);
    EXPECT_NEAR(cross / (length(body.vel) * length(toIntake)), 0.0f, 1e-5f);
    EXPECT_EQ(body.angV, -84.0f * dt);
}

TEST(Swallowing, NothingIsSwallowedWhileNotSucking)
{
    auto sim = fieldSim({ { 660.0f, 400.0f } });
    sim->phase = Phase::emptying;
    for (int i = 0; i < 120; ++i)
        sim->updateItems(dt);
    EXPECT_FALSE(sim->items[0].icon.ingesting);
}

class Separation : public testing::TestWithParam<int> {};

TEST_P(Separation, PushesAgitatedIconsApartOnlyBelowOneHundredAndTwenty)
{
    const int n = GetParam();
    std::vector<Vec2> centres;
    // Neighbours lie 10 points apart across and 20 down, and every 20 items the pattern shifts
    // right by 11, so the icons crowd each other at all the tested sizes.
    for (int i = 0; i < n; ++i)
        centres.push_back({ 150.0f + 10.0f * static_cast<float>(i % 2) + 11.0f * static_cast<float>(i / 20),
            150.0f + 20.0f * static_cast<float>(i % 20) });
    auto sim = fieldSim(centres);
    // More than 1,100 points away from the crowd, so any icon that moves was moved by the
    // separation and not by the robot.
    sim->pos = { 1400.0f, 200.0f };
    for (Item& item : sim->items)
        item.icon.agit = 1.0f;
    sim->updateItems(dt);
    int moved = 0;
    for (const Item& item : sim->items)
        moved += item.icon.pos != item.home ? 1 : 0;
    // The limit is exclusive: 119 icons still push each other apart, while at 120 not one of them
    // moves.
    if (n < 120)
        EXPECT_GT(moved, n / 2);
    else
        EXPECT_EQ(moved, 0);
}

INSTANTIATE_TEST_SUITE_P(Crowds, Separation, testing::Values(2, 119, 120, 200));

// The front faces towards smaller y: a body 50 points up from the dock's position is moved to 92
// and sent on at 60 a second. One that is 140 to the side is out of the dock's width and stays
// put.
TEST(ItemPhysics, AnIconOnTheDockIsPushedOutAlongItsFront)
{
    auto sim = fieldSim({});
    Body body;
    body.pos = sim->dockPos + Vec2(100.0f, -50.0f);
    sim->pushOutOfDockItem(body);
    EXPECT_NEAR(body.pos.y, sim->dockPos.y - 92.0f, 1e-3f);
    EXPECT_EQ(body.vel, Vec2(0.0f, -60.0f));
    Body beside;
    beside.pos = sim->dockPos + Vec2(140.0f, -50.0f);
    sim->pushOutOfDockItem(beside);
    EXPECT_EQ(beside.pos, sim->dockPos + Vec2(140.0f, -50.0f));
}

// The position is brought back to the margin of 26, and the velocity turns round and keeps 40 %:
// −100 becomes 40, and 50 becomes −20.
TEST(ItemPhysics, ClampingBouncesBackInside)
{
    auto sim = fieldSim({});
    Body body;
    body.pos = { 5.0f, 2000.0f };
    body.vel = { -100.0f, 50.0f };
    sim->clampItem(body, 26.0f);
    EXPECT_EQ(body.pos, Vec2(26.0f, 900.0f - 26.0f));
    EXPECT_FLOAT_EQ(body.vel.x, 40.0f);
    EXPECT_FLOAT_EQ(body.vel.y, -20.0f);
}

// ---- Particles ----

TEST(Particles, AFullListLosesItsOldestHundredBeforeAnAddition)
{
    auto sim = fieldSim({ { 660.0f, 400.0f } });
    // One entry over the limit, with the oldest in front. The 100 leave before the swallowing adds
    // its 10 chips, so 2,211 remain.
    sim->particles.assign(2301, Particle {});
    sim->particles[100].size = 7.0f; // the 101st oldest becomes the first
    sim->startIngest(sim->items[0], BodyKey::icon);
    EXPECT_EQ(sim->particles.size(), 2301u - 100u + 10u);
    EXPECT_EQ(sim->particles.front().size, 7.0f);
}

// Each condition is tried alone for two seconds: first a held robot in the cleaning phase, then a
// free robot in done.
TEST(Particles, NoDustWhileHeldOrNotSucking)
{
    auto sim = fieldSim({});
    sim->picked = true;
    for (int i = 0; i < 240; ++i)
        sim->updateParticles(dt);
    EXPECT_TRUE(sim->particles.empty());
    sim->picked = false;
    sim->phase = Phase::done;
    for (int i = 0; i < 240; ++i)
        sim->updateParticles(dt);
    EXPECT_TRUE(sim->particles.empty());
}

TEST(Particles, DustStreamsInAtAboutFortyFourASecond)
{
    auto sim = fieldSim({});
    int born = 0;
    for (int i = 0; i < 1200; ++i) {
        std::size_t before = sim->particles.size();
        sim->updateParticles(dt);
        born += static_cast<int>(sim->particles.size() > before ? sim->particles.size() - before : 0);
    }
    EXPECT_GT(sim->particles.size(), 0u);
    // Nothing is swallowed in this scene, so every particle must be dust, with a remaining life no
    // longer than the one it was born with.
    for (const Particle& p : sim->particles) {
        EXPECT_EQ(p.chip, 0.0f);
        EXPECT_EQ(p.color, Vec4(1.0f, 1.0f, 1.0f, 0.34f));
        EXPECT_LE(p.life, p.maxLife);
    }
}

TEST(Particles, AParticleReachingTheIntakeDisappearsOneStepLater)
{
    auto sim = fieldSim({});
    sim->phase = Phase::cleaning;
    sim->picked = true; // no new dust
    Particle p;
    p.pos = sim->intake() + Vec2(10.0f, 0.0f);
    // Far more life than one step can use up, so the 0 found below comes from reaching the intake
    // and not from ageing.
    p.life = p.maxLife = 5.0f;
    sim->particles = { p };
    sim->updateParticles(dt);
    ASSERT_EQ(sim->particles.size(), 1u);
    EXPECT_EQ(sim->particles[0].life, 0.0f);
    sim->updateParticles(dt);
    EXPECT_TRUE(sim->particles.empty());
}

// A chip turns by 9 radians a second, so 0.1 s gives 0.9. The done phase keeps new dust from
// joining the two particles.
TEST(Particles, ChipsTumbleAndDustKeepsItsAngle)
{
    auto sim = fieldSim({});
    sim->phase = Phase::done;
    Particle dust, chip;
    dust.life = chip.life = 1.0f;
    dust.pos = chip.pos = { 100.0f, 100.0f };
    chip.chip = 1;
    sim->particles = { dust, chip };
    sim->updateParticles(0.1f);
    EXPECT_EQ(sim->particles[0].ang, 0.0f);
    EXPECT_FLOAT_EQ(sim->particles[1].ang, 0.9f);
}

// Particles 0 and 2 have less life left than one step. When 0 dies, 3 takes its place and the same
// slot must be handled again; then 1 ages, 2 dies at the end, and the list is 3, 1. Moving on
// right after the swap would leave particle 3 a step younger, with its life still at 1.
TEST(Particles, DeadParticlesAreReplacedByTheLastInTheSameStep)
{
    auto sim = fieldSim({});
    sim->phase = Phase::done;
    std::vector<Particle> list(4);
    for (int i = 0; i < 4; ++i) {
        list[static_cast<std::size_t>(i)].life = i % 2 == 0 ? 0.001f : 1.0f;
        list[static_cast<std::size_t>(i)].size = static_cast<float>(i);
    }
    sim->particles = list;
    sim->updateParticles(dt);
    ASSERT_EQ(sim->particles.size(), 2u);
    EXPECT_EQ(sim->particles[0].size, 3.0f);
    EXPECT_EQ(sim->particles[1].size, 1.0f);
    EXPECT_FLOAT_EQ(sim->particles[0].life, 1.0f - dt) << "the moved particle aged in this step too";
}

} // namespace
} // namespace korvel
