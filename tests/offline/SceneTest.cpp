// The headless scene: the seeded top-up copies (checked against values worked out by hand from the
// generator's definition), the scene's simulation, and the scripted hand that picks the cat up.

#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/offline/Headless.h"
#include "Korvel/offline/Offline.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/Synth.h"

#include "offline/support/OfflineGui.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel {
namespace {

using offlinetest::ensureGui;

// Calls the parts of the headless run one at a time, without the loop that normally joins them.
// The TopUp tests feed the sample desk to topUp, SceneFixture supplies the renderer and synth that
// makeSim needs, and the tests of the scripted hand set the simulation's clock themselves and call
// pickTest at chosen moments. ensureGui comes before the sample is read or the renderer is made.
// The window and file name tests are plain arithmetic and need neither.
TEST(TopUp, TwoCopiesMatchTheDrawsWorkedOutByHand)
{
    const Vec2 size { 1600, 900 };
    ensureGui();
    const auto sample = DesktopReader::sample(1600, 900);
    ASSERT_EQ(sample.size(), 42u);
    const auto entries = Offline::topUp(sample, 44, size);
    ASSERT_EQ(entries.size(), 44u);
    for (std::size_t i = 0; i < 42; ++i)
        EXPECT_EQ(entries[i].center, sample[i].center);
    // Generator 0x1715609f7c746c69: index 31, then k = 9752276 and 1637437 (of 2^24); index 15,
    // then k = 7838640 and 690524. x = k/2^24 × 1480 + 60, y = k/2^24 × 660 + 70, in single precision.
    EXPECT_EQ(entries[42].name, sample[31].name);
    // A copy keeps the name and size in bytes of the entry it was drawn from; its place is drawn
    // anew. The exact hexadecimal floats pin the order of the draws, index, x, then y, as well as
    // the arithmetic.
    EXPECT_EQ(entries[42].bytes, sample[31].bytes);
    EXPECT_EQ(entries[42].center.x, 0x1.cc25dcp+9f); // 920.29578
    EXPECT_EQ(entries[42].center.y, 0x1.0cd49cp+7f); // 134.41525
    EXPECT_EQ(entries[43].name, sample[15].name);
    EXPECT_EQ(entries[43].center.x, 0x1.77be08p+9f); // 751.48462
    EXPECT_EQ(entries[43].center.y, 0x1.84a884p+6f); // 97.164566
}

TEST(TopUp, FiftyOnTheStandardDeskStayInsideTheirRangesAndRepeat)
{
    const Vec2 size { 1600, 900 };
    ensureGui();
    const auto sample = DesktopReader::sample(1600, 900);
    const auto a = Offline::topUp(sample, 50, size);
    const auto b = Offline::topUp(sample, 50, size);
    ASSERT_EQ(a.size(), 50u);
    for (std::size_t i = 42; i < 50; ++i) {
        // The limits follow from the draw: a fraction from 0 to 1 times 1480 plus 60 lies in 60 …
        // 1540, and times 660 plus 70 in 70 … 730.
        EXPECT_GE(a[i].center.x, 60.0f);
        EXPECT_LE(a[i].center.x, 1540.0f);
        EXPECT_GE(a[i].center.y, 70.0f);
        EXPECT_LE(a[i].center.y, 730.0f);
        // Both lists come from the same process, so a generator that carried its state over from
        // one call to the next would fail here.
        EXPECT_EQ(a[i].center, b[i].center);
        EXPECT_EQ(a[i].name, b[i].name);
    }
}

TEST(TopUp, CountsUpToTheSampleLeaveItUnchanged)
{
    ensureGui();
    const auto sample = DesktopReader::sample(1600, 900);
    // The count is the total wanted, not the number to add, and it never shortens the desk: 1
    // still gives 42 entries.
    for (int count : { -5, 0, 1, 42 }) {
        const auto out = Offline::topUp(sample, count, { 1600, 900 });
        ASSERT_EQ(out.size(), 42u) << count;
        for (std::size_t i = 0; i < 42; ++i)
            EXPECT_EQ(out[i].center, sample[i].center);
    }
}

// GoogleTest builds a new fixture for each test, so renderer and synth are not shared between
// tests. The renderer is made in SetUp and not as a member initialiser because ensureGui has to
// run first.
struct SceneFixture : testing::Test {
    void SetUp() override
    {
        ensureGui();
        renderer = std::make_unique<Renderer>(Headless::device(), size);
    }
    Vec2 size { 1600, 900 };
    std::unique_ptr<Renderer> renderer;
    // The simulation's audio is reached through lock(), a weak reference, so the fixture must hold
    // the synth for as long as the simulation uses it.
    std::shared_ptr<Synth> synth = std::make_shared<Synth>();
};

TEST_F(SceneFixture, BuildsTheToppedUpDeskWithItsSpritesAndTheOptions)
{
    Offline::Options o;
    o.count = 45;
    o.mode = CleanMode::delete_;
    o.skip = true;
    auto sim = Offline::makeSim(o, size, *renderer, synth);
    ASSERT_EQ(sim->items.size(), 45u);
    EXPECT_EQ(renderer->iconTex.count, 45);
    EXPECT_EQ(sim->mode, CleanMode::delete_);
    EXPECT_TRUE(sim->skipFinalClick);
    EXPECT_FALSE(sim->realRun);
    EXPECT_FALSE(sim->cat);
    EXPECT_EQ(sim->wall.min, (Vec2 { 0, 38 }));
    EXPECT_EQ(sim->wall.max, (Vec2 { 1600, 836 }));
    EXPECT_EQ(sim->audio.lock(), synth);
    int tinted = 0;
    for (const auto& item : sim->items) {
        EXPECT_FALSE(item.protected_);
        // An item counts as tinted unless its colour is exactly the grey 0.6, so one sprite
        // without an average colour would bring the sum below 45.
        tinted += item.color == Vec3 { 0.6f, 0.6f, 0.6f } ? 0 : 1;
    }
    EXPECT_EQ(tinted, 45) << "every item takes its sprite's average colour";
}

TEST_F(SceneFixture, ScriptedHandPicksTheCatUpDragsItAndDropsItAfterTwoPointTwoSeconds)
{
    Offline::Options o;
    o.catMood = CatActor::Mood::loaf;
    auto sim = Offline::makeSim(o, size, *renderer, synth);
    ASSERT_TRUE(sim->cat);
    EXPECT_TRUE(CatActor::trace);
    CatActor& cat = *sim->cat;
    cat.pos = { 800, 400 };
    // Read and written by pickTest: a failed grab moves it on, and the drop is timed from its last
    // value.
    std::optional<float> pickAt = 1.0f;

    sim->t = 0.99f;
    Offline::pickTest(pickAt, *sim, false);
    EXPECT_EQ(pickAt, 1.0f) << "nothing before the pick-up time";
    // A cat still waiting for its entrance cannot be grabbed: the hand tries again 0.5 s later.
    sim->t = 1.0f;
    Offline::pickTest(pickAt, *sim, false);
    EXPECT_FALSE(cat.picked);
    EXPECT_EQ(pickAt, 1.5f);

    // Sitting is a state in which the cat can be grabbed, so the second try at 1.5 s succeeds.
    cat.set(CatActor::State::sitting, *sim);
    sim->t = 1.5f;
    Offline::pickTest(pickAt, *sim, false);
    ASSERT_TRUE(cat.picked);
    const Vec2 held = cat.pos;
    // 2.19 s after the grab at 1.5 s, just short of the 2.2 s hold. This single call moves the cat
    // by 2.4 to the left and 1.8 down; y grows downwards.
    sim->t = 3.69f;
    Offline::pickTest(pickAt, *sim, false);
    EXPECT_TRUE(cat.picked);
    EXPECT_FLOAT_EQ(cat.pos.x, held.x - 2.4f) << "drifts left";
    EXPECT_FLOAT_EQ(cat.pos.y, held.y + 1.8f) << "and down";
    // 1.5 + 2.2 = 3.7: the hold is over and the cat is let go. The pick-up time stays at 1.5, as
    // the last check shows.
    sim->t = 3.7f;
    Offline::pickTest(pickAt, *sim, false);
    EXPECT_FALSE(cat.picked);
    EXPECT_EQ(pickAt, 1.5f);
}

TEST_F(SceneFixture, WithoutACatThePickUpDoesNothing)
{
    auto sim = Offline::makeSim({}, size, *renderer, synth);
    std::optional<float> pickAt = 0.0f;
    sim->t = 0.05f;
    Offline::pickTest(pickAt, *sim, true);
    // The time has passed, but without a cat it is not pushed on by 0.5 s as it is after a failed
    // grab.
    EXPECT_EQ(pickAt, 0.0f);
    EXPECT_FALSE(sim->cat);
}

TEST(DumpWindow, FollowsTheRobotAndIsLimitedToThePicture)
{
    Offline::Options o;
    o.crop = Offline::Rect { 1, 2, 3, 4 };
    EXPECT_EQ(Offline::dumpWindow(o, { 800, 450 }, 0, 1600, 900), o.crop) << "no follow: the crop";
    // The crop is still set, yet a follow width above 0 takes its place. The window is f wide and
    // 0.72 f high: 400 × 288, so its origin is 860 − 200 = 660 and 450 − 144 = 306.
    o.follow = 400;
    // 60 points ahead of a robot heading along +x at (800, 450): centred on (860, 450).
    EXPECT_EQ(Offline::dumpWindow(o, { 800, 450 }, 0, 1600, 900), (Offline::Rect { 660, 306, 400, 288 }));
    // Near the top-left corner the origin stops at 0, near the bottom-right at W − f, H − 0.72 f.
    EXPECT_EQ(Offline::dumpWindow(o, { 10, 10 }, 0, 1600, 900), (Offline::Rect { 0, 0, 400, 288 }));
    EXPECT_EQ(Offline::dumpWindow(o, { 1590, 890 }, 0, 1600, 900), (Offline::Rect { 1200, 612, 400, 288 }));
    // A window wider than the picture takes the negative maximum.
    o.follow = 2000;
    // The upper limit is applied after the lower one: 70 − 1000 = −930 is raised to 0, then cut to
    // 1600 − 2000 = −400. In the other order the result would be 0.
    EXPECT_EQ(Offline::dumpWindow(o, { 10, 10 }, 0, 1600, 900)->x, -400.0f);
}

// Three digits before the point, filled with zeros, keep the files in order of time when sorted by
// name, up to 999 s. Times that agree to two decimals get the same name.
TEST(DumpName, IsTheRequestedTimeWithTwoDecimals)
{
    EXPECT_EQ(Offline::dumpName(12.5f), "f_012.50.png");
    EXPECT_EQ(Offline::dumpName(1.0f), "f_001.00.png");
    EXPECT_EQ(Offline::dumpName(1.01f), "f_001.01.png");
}

} // namespace
} // namespace korvel
