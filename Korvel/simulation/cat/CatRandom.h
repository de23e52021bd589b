#pragma once
// Where the cat's whims come from. The cat is the one part of a run that is not meant to repeat: its
// coat, its voice and every choice it makes are drawn from the operating system's random source, apart
// from the spin of a swipe's dust, which comes from the run's own generator (Sim::rng) so that the
// robot's side of a run stays deterministic. Tests hand a cat a seeded source instead, which makes a
// whole run with a cat repeat exactly.
//
// Not thread-safe: a source belongs to the thread that steps its cat.

#include "Korvel/core/SeededRNG.h"

#include <cstdint>
#include <memory>

namespace korvel {

class CatRandom {
public:
    virtual ~CatRandom() = default;

    // A Float drawn uniformly from the closed range [a, b].
    virtual float uniform(float a, float b) = 0;
    // An integer drawn uniformly from 0 … n − 1; n > 0.
    virtual int below(int n) = 0;

    // true or false with equal chance.
    bool coin() { return below(2) == 0; }
    // +1 or −1 with equal chance.
    float sign() { return coin() ? 1.0f : -1.0f; }

    // The process's source backed by getrandom(2). Shared: every cat made without a source of its own
    // draws from it.
    static std::shared_ptr<CatRandom> system();
    // A source that repeats: the run's generator algorithm started from the given seed (non-zero).
    static std::shared_ptr<CatRandom> seeded(std::uint64_t seed);
};

// The seeded source, visible so that a test can copy or inspect its generator.
class SeededCatRandom final : public CatRandom {
public:
    explicit SeededCatRandom(std::uint64_t seed) : rng(seed) {}
    float uniform(float a, float b) override { return rng.uniform(a, b); }
    int below(int n) override { return static_cast<int>(rng.bounded32(static_cast<std::uint32_t>(n))); }

    SeededRNG rng;
};

} // namespace korvel
