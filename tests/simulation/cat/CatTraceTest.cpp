// The cat's trace lines and state texts are the same under a Spanish locale, which Qt's application
// object switches on: "(12.2, 3.5)", never "(12,2, 3,5)".

#include "simulation/cat/support/CatSupport.h"
#include "fixtures/SpanishLocale.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace korvel;
using namespace korvel::cattest;
using State = CatActor::State;

namespace {

struct Traced {
    State state;
    const char* text;
};

class CatTrace : public testing::TestWithParam<Traced> {};

TEST_P(CatTrace, IsTheSameUnderASpanishLocale)
{
    // Stays in scope until the test returns, so both `describe` and the captured trace line run
    // while it is in force.
    SpanishLocale spanish;
    if (!spanish.active())
        GTEST_SKIP() << "no es_ES.UTF-8 locale (scripts/install-deps generates it)";
    char sample[16];
    std::snprintf(sample, sizeof sample, "%.1f", 12.5);
    // Shows that the locale really bites: if this still printed "12.5", the checks below would
    // pass even for text that follows the locale.
    ASSERT_STREQ(sample, "12,5") << "the locale writes decimal commas, as the user's does";

    EXPECT_EQ(CatActor::describe(GetParam().state), GetParam().text);

    Stage s = makeStage(CatActor::Mood::loaf);
    s.sim->t = 83.3f;
    // The flag is static and so common to all cats; it is on for the single `set` call, and off
    // again before the comparison can fail.
    CatActor::trace = true;
    testing::internal::CaptureStdout();
    s.cat->set(GetParam().state, *s.sim);
    const std::string out = testing::internal::GetCapturedStdout();
    CatActor::trace = false;
    EXPECT_EQ(out, std::string("  83.3s  cat: ") + GetParam().text + "\n");
}

// Coordinates and speeds print one decimal and headings two, so 1.5708 reads 1.57 and 0.04 rounds
// to 0.0.
INSTANTIATE_TEST_SUITE_P(
    States, CatTrace,
    testing::Values(Traced { State::walkTo({ 12.2f, 3.5f }, 190.0f, CatActor::Next::sit),
                             "walking(to: (12.2, 3.5), speed: 190.0, then: sit)" },
                    Traced { State::climbFrom({ -40.3f, 800.0f }, 1.5708f), "climbing(from: (-40.3, 800.0), fromHeading: 1.57)" },
                    Traced { State::hopFrom({ 1.0f, 2.0f }, { 1500.5f, 0.04f }), "hopping(from: (1.0, 2.0), to: (1500.5, 0.0))" }));

} // namespace
