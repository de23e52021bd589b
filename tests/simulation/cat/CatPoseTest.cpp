// The cat's pose and its drawing block: the block's rows against a pose worked out by hand (once
// facing +x, once turned by π/2), the paw's gait curve, and how the cat's state blends its postures.

#include "simulation/cat/support/CatSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel;
using namespace korvel::cattest;

namespace {

constexpr float pi = 3.14159265358979f;

// A pose simple enough to place by hand: size 2 at (100, 200), a straight tail of 80, lift 0.5.
CatPose handPose(float heading)
{
    CatPose p;
    p.pos = {100, 200};
    p.heading = heading;
    p.size = 2;
    p.spine = {{{10, 0, 5}, {20, 0, 5}, {30, 0, 5}, {40, 0, 5}}};
    p.head = {50, 0, 10};
    p.paws = {{{0, 10, 2}, {0, -10, 2}, {-5, 10, 2}, {-5, -10, 2}}};
    p.blobs = {{{20, 5, 4}, {20, -5, 4}, {30, 5, 4}, {30, -5, 4}}};
    p.tailStart = {-10, 0};
    p.tailAngle = 0;
    p.tailCurl = 0;
    p.tailLength = 80;
    p.tailWave = 0;
    p.lift = 0.5f;
    p.eyesOpen = false;
    p.earL = 0.6f;
    p.earR = -0.25f;
    return p;
}

// The time at which the breath 1 + 0.018 sin(0.01 x + 1.7 t) is 1 for x = 100.
const float restfulTime = (pi - 1) / 1.7f;

void expectRow(const CatU& u, int k, Vec4 want, float tol = 2e-3f)
{
    const Vec4& got = u.row(k);
    EXPECT_NEAR(got.x, want.x, tol) << "row " << k;
    EXPECT_NEAR(got.y, want.y, tol) << "row " << k;
    EXPECT_NEAR(got.z, want.z, tol) << "row " << k;
    EXPECT_NEAR(got.w, want.w, tol) << "row " << k;
}

} // namespace

TEST(CatU, RowsOfAHandComputedPose)
{
    CatU u = handPose(0).uniforms(CatCoat::tuxedo, restfulTime);
    // Shadow margin: 1.7 × |(5 + 10·0.5, 9 + 18·0.5)| + 34.
    const float margin = 1.7f * std::sqrt(10.0f * 10.0f + 18.0f * 18.0f) + 34;
    // Extent: the tail from 80 − 19 to 240 + 13.8, the head's ear room 200 ± 34.
    expectRow(u, 0, {(61 + 253.8f) / 2, 200, (253.8f - 61) / 2 + margin, 34 + margin});
    for (int i = 0; i < 4; ++i)
        expectRow(u, 1 + i, {120 + 20.0f * float(i), 200, 10, 0});
    expectRow(u, 5, {200, 200, 20, 0});
    expectRow(u, 6, {1, 0, 10, 18});
    for (int i = 0; i < 9; ++i)
        expectRow(u, 7 + i, {80 + 20.0f * float(i), 200, (9.5f - 2.6f * float(i) / 8) * 2, 0});
    expectRow(u, 16, {100, 220, 4, 0});
    expectRow(u, 17, {100, 180, 4, 0});
    expectRow(u, 18, {90, 220, 4, 0});
    expectRow(u, 19, {90, 180, 4, 0});
    expectRow(u, 20, {140, 210, 8, 1});
    expectRow(u, 21, {140, 190, 8, 1});
    expectRow(u, 22, {160, 210, 8, 1});
    expectRow(u, 23, {160, 190, 8, 1});
    expectRow(u, 24, {0.20f, 0.20f, 0.22f, 1});
    expectRow(u, 25, {0.20f, 0.20f, 0.22f, 1});
    expectRow(u, 26, {0.86f, 0.85f, 0.83f, 1});
    expectRow(u, 27, {1, 2, 1, 0});
    expectRow(u, 28, {0.6f, -0.25f, 0, 0});
}

TEST(CatU, TurnedByAQuarterTurn)
{
    // heading π/2: the cat's +x points down the screen and its +y to the left.
    CatU u = handPose(pi / 2).uniforms(CatCoat::ginger, restfulTime);
    const float margin = 1.7f * std::sqrt(10.0f * 10.0f + 18.0f * 18.0f) + 34;
    // The same extent about the centre (100, 200), turned: along the body is now down the screen.
    expectRow(u, 0, {100, 200 + (61 + 253.8f) / 2 - 100, 34 + margin, (253.8f - 61) / 2 + margin});
    for (int i = 0; i < 4; ++i)
        expectRow(u, 1 + i, {100, 220 + 20.0f * float(i), 10, 0});
    expectRow(u, 5, {100, 300, 20, 0});
    expectRow(u, 6, {0, 1, 10, 18});
    for (int i = 0; i < 9; ++i)
        expectRow(u, 7 + i, {100, 180 + 20.0f * float(i), (9.5f - 2.6f * float(i) / 8) * 2, 0});
    expectRow(u, 16, {80, 200, 4, 0});
    expectRow(u, 17, {120, 200, 4, 0});
    expectRow(u, 20, {90, 240, 8, 1});
    expectRow(u, 27, {1, 1, 1, 0});
}

TEST(CatU, SamePoseSameTimeSameBlockAndTheTailWavesWithTime)
{
    CatPose p = CatPose::sitting(2);
    p.pos = {300, 300};
    CatU a = p.uniforms(CatCoat::silver, 2), b = p.uniforms(CatCoat::silver, 2);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    CatU c = p.uniforms(CatCoat::silver, 2.5f);
    EXPECT_NE(a.tail[8].x, c.tail[8].x);
    EXPECT_EQ(a.tail[0].x, c.tail[0].x); // the root does not move
}

TEST(CatPose, FootCurve)
{
    EXPECT_FLOAT_EQ(CatPose::foot(0, 25), 25);
    EXPECT_NEAR(CatPose::foot(0.31f, 25), 0, 1e-5f);
    EXPECT_NEAR(CatPose::foot(0.62f, 25), -25, 1e-4f);
    EXPECT_NEAR(CatPose::foot(0.81f, 25), 0, 1e-4f);
    EXPECT_NEAR(CatPose::foot(1, 25), 25, 1e-5f);
    EXPECT_NEAR(CatPose::foot(3.31f, 25), 0, 1e-3f); // only the fraction counts
}

TEST(CatPose, TheStateBlendsRestGaitAndHand)
{
    Stage s = makeStage(CatActor::Mood::supervisor);
    CatActor& cat = *s.cat;
    cat.pos = {400, 400};
    cat.heading = 0.3f;
    cat.cycle = 0.2f;
    cat.rest = CatActor::Rest::sit;
    cat.state = CatActor::State::sitting;

    cat.walkK = 0;
    EXPECT_EQ(cat.pose(1, *s.sim).spine, CatPose::sitting(1).spine);
    cat.walkK = 1;
    CatPose walking = CatPose::walking(0.2f, 0);
    EXPECT_EQ(cat.pose(1, *s.sim).spine, walking.spine);
    cat.walkK = 0.5f;
    CatPose half = cat.pose(1, *s.sim);
    EXPECT_FLOAT_EQ(half.spine[0].r, (CatPose::sitting(1).spine[0].r + walking.spine[0].r) / 2);
    EXPECT_EQ(half.pos, cat.pos);
    EXPECT_EQ(half.size, 0.85f);

    // A lying cat keeps its eyes closed, and opens them for a while after a bump, without blinking.
    cat.walkK = 0;
    cat.rest = CatActor::Rest::loaf;
    cat.state = CatActor::State::loafing;
    EXPECT_FALSE(cat.pose(1, *s.sim).eyesOpen);
    cat.eyeOpenUntil = 2.6f;
    EXPECT_TRUE(cat.pose(2.5f, *s.sim).eyesOpen);  // fmod(3.2, 3.3) would be a blink otherwise
    EXPECT_FALSE(cat.pose(2.7f, *s.sim).eyesOpen);
    // Sitting cats blink for 0.15 s every 3.3 s.
    cat.rest = CatActor::Rest::sit;
    cat.state = CatActor::State::sitting;
    EXPECT_FALSE(cat.pose(2.65f, *s.sim).eyesOpen);
    EXPECT_TRUE(cat.pose(2.0f, *s.sim).eyesOpen);

    // Riding: the seat is recomputed from the robot for the frame; lifting the robot lifts the cat.
    cat.state = CatActor::State::riding;
    cat.size = 0.8f;
    cat.hop = 0.3f;
    s.sim->pos = {700, 500};
    s.sim->heading = 0;
    s.sim->lift = 1;
    CatPose ride = cat.pose(1, *s.sim);
    EXPECT_EQ(ride.pos, Vec2(692, 500));
    EXPECT_FLOAT_EQ(ride.lift, 0.3f + 0.9f);
    EXPECT_FLOAT_EQ(ride.size, 0.8f * 1.13f);

    // Ears: the twitch goes to the left ear when the next twitch's whole seconds are even.
    cat.state = CatActor::State::sitting;
    cat.earFlick = 0.5f;
    cat.earsBack = 0.2f;
    cat.nextFlick = 6.4f;
    CatPose e = cat.pose(1, *s.sim);
    EXPECT_FLOAT_EQ(e.earL, 0.3f);
    EXPECT_FLOAT_EQ(e.earR, -0.2f);
    cat.nextFlick = 7.4f;
    e = cat.pose(1, *s.sim);
    EXPECT_FLOAT_EQ(e.earL, -0.2f);
    EXPECT_FLOAT_EQ(e.earR, 0.3f);
}

TEST(CatCoat, CoatsAndTheRidersChoice)
{
    EXPECT_EQ(CatCoat::charcoal.whitePaws, 0);
    EXPECT_EQ(CatCoat::charcoal.pattern, 0);
    EXPECT_EQ(CatCoat::tuxedo.pattern, 2);
    for (int k = 0; k < 4; ++k) {
        auto random = std::make_shared<ScriptedRandom>();
        random->indices = {k};
        auto rider = CatActor::pick(CatActor::Mood::rider, random);
        EXPECT_TRUE(rider->coat == CatCoat::ginger || rider->coat == CatCoat::silver);
        random = std::make_shared<ScriptedRandom>();
        random->indices = {k};
        const CatCoat all[] = {CatCoat::ginger, CatCoat::tuxedo, CatCoat::charcoal, CatCoat::silver};
        EXPECT_EQ(CatActor::pick(CatActor::Mood::coward, random)->coat, all[k]);
    }
    for (long long raw : {-1LL, 6LL, 1000LL})
        EXPECT_FALSE(CatActor::moodFromRaw(raw));
    for (CatActor::Mood m : CatActor::allMoods)
        EXPECT_EQ(CatActor::moodFromRaw(CatActor::rawValue(m)), m);
    auto fresh = CatActor::pick(CatActor::Mood::loaf, CatRandom::seeded(5));
    EXPECT_GE(fresh->voice, 0.94f);
    EXPECT_LE(fresh->voice, 1.08f);
    EXPECT_TRUE(fresh->state.is(CatActor::State::waiting));
    EXPECT_EQ(fresh->pos, Vec2(-1000, -1000));
}
