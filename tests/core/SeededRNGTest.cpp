/*
 * Pins the generator to exact outputs for known states, so that a change in its arithmetic is
 * noticed, and checks its ranges and the unit vector.
 */
#include "Korvel/core/SeededRNG.h"
#include "Korvel/core/Vec.h"

#include <gtest/gtest.h>

using korvel::SeededRNG;
using korvel::Vec2;

TEST(SeededRNG, FirstOutputFromStateOne)
{
    SeededRNG rng(1);
    EXPECT_EQ(rng.next(), 1082269761u);
}

TEST(SeededRNG, BoundedDrawFromStateOne)
{
    SeededRNG rng(1);
    // A plain remainder would give 1 here. Scaling fits instead: 1082269761 * 10 / 2^32 is about
    // 2.5, cut to 2.
    EXPECT_EQ(rng.bounded32(10), 2u);
    EXPECT_EQ(rng.s, 1082269761u);
}

TEST(SeededRNG, UnitFloatFromStateOne)
{
    SeededRNG rng(1);
    float u = rng.uniform(0.0f, 1.0f);
    // 1082269761 / 256, cut to a whole number, is 4227616, which fits a float's 24 bits exactly.
    EXPECT_EQ(u, 4227616.0f * 0x1p-24f);
    EXPECT_EQ(static_cast<double>(u), 0.2519855499267578);
}

TEST(SeededRNG, ZeroStateIsFixedPoint)
{
    SeededRNG rng(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rng.next(), 0u);
}

TEST(SeededRNG, CopiesRepeatTheSequence)
{
    SeededRNG a(0x538454127b096493ull);
    a.next();
    SeededRNG b = a;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.uniform(-1.2f, 1.2f), b.uniform(-1.2f, 1.2f));
}

TEST(SeededRNG, DrawsStayInClosedRange)
{
    SeededRNG rng(12345);
    for (int i = 0; i < 10000; ++i) {
        float f = rng.uniform(740.0f, 920.0f);
        ASSERT_GE(f, 740.0f);
        ASSERT_LE(f, 920.0f);
        double d = rng.uniform(-3.0, 5.0);
        ASSERT_GE(d, -3.0);
        ASSERT_LE(d, 5.0);
        ASSERT_LT(rng.bounded64(7), 7u);
    }
}

TEST(Vec2Unit, NormalisesAndZeroesTinyVectors)
{
    EXPECT_EQ(Vec2(3, 4).unit(), Vec2(0.6f, 0.8f));
    EXPECT_EQ(Vec2(1e-6f, 0).unit(), Vec2(0, 0));
    // NaN compares false with everything, so a bare "length < limit" test would let it through.
    EXPECT_EQ(Vec2(NAN, 1).unit(), Vec2(0, 0));
}
