#pragma once
// Random draws for the synthesizer's hooks that walk through each range in seven steps, so that a
// test's sound is the same on every run.

#include "Korvel/stage/Synth.h"

#include <memory>

namespace korvel::test {

inline Synth::Uniform walkingDraws()
{
    auto step = std::make_shared<int>(0);
    return [step](float lo, float hi) {
        const float u = static_cast<float>((*step)++ % 7) / 6.0f;
        return lo + (hi - lo) * u;
    };
}

} // namespace korvel::test
