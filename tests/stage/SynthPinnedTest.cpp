// The synthesizer's output pinned to committed values, so that a change meant to make it faster
// (or a compiler flag) cannot alter the sound unnoticed. Each case renders one hook's voices, or
// the first second of a busy mix, and hashes the float samples' bit patterns (FNV-1a, 64 bits).
//
// When a change is MEANT to alter the sound: run this test, check by ear (bench/synth's
// synth_listen) that the new sound is right, and paste the printed values over the old ones.
#include "Korvel/stage/Synth.h"
#include "support/SynthDraws.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using korvel::Synth;
using korvel::test::walkingDraws;

namespace {

std::uint64_t hashRender(Synth& synth, int samples, int block)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    for (int done = 0; done < samples; done += block) {
        const int n = std::min(block, samples - done);
        synth.render(n, left.data(), right.data());
        for (int i = 0; i < n; ++i) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(left[static_cast<std::size_t>(i)]);
            for (int b = 0; b < 4; ++b) {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 0x100000001b3ull;
            }
        }
    }
    return h;
}

struct Pinned {
    std::string name;
    std::function<void(Synth&)> play;
    int samples;
    std::uint64_t hash;
};

class SynthPinned : public testing::TestWithParam<Pinned> {};

} // namespace

TEST_P(SynthPinned, SoundsAsCommitted)
{
    const Pinned& c = GetParam();
    Synth synth(walkingDraws());
    c.play(synth);
    const std::uint64_t got = hashRender(synth, c.samples, 1024);
    EXPECT_EQ(got, c.hash) << c.name << ": 0x" << std::hex << got << "ull";
}

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthPinned,
    testing::Values(
        Pinned{"chirp", [](Synth& s) { s.chirp({{880.0f, 0.12f}, {1320.0f, 0.12f}, {1760.0f, 0.3f}}); }, 48000, 0x3445b5d394c9f29bull},
        Pinned{"thud", [](Synth& s) { s.thud(1.0f); }, 14000, 0x8727ad93e2ed85a7ull},
        Pinned{"tick", [](Synth& s) { s.tick(); }, 2000, 0x606ac370624ced3bull},
        Pinned{"ingest", [](Synth& s) { s.ingest(4.0f); }, 40000, 0xfb6ae86e537cd653ull},
        Pinned{"meow", [](Synth& s) { s.meow(2, 1.1f, 0.8f); }, 60000, 0x9e893233fcbe8aeaull},
        Pinned{"swat", [](Synth& s) { s.swat(); }, 6000, 0x86a645ded2cc810dull},
        Pinned{"hiss", [](Synth& s) { s.hiss(1.5f); }, 74000, 0xa0e58e5e7b7c16b0ull},
        Pinned{"growl", [](Synth& s) { s.growl(); }, 64000, 0x35077587b33692ddull},
        Pinned{"firstSecondBusy",
               [](Synth& s) {
                   s.setMotorTarget(1.0f);
                   s.setLoadTarget(0.4f);
                   s.setRoarTarget(1.0f);
                   s.setPurrTarget(1.0f);
                   s.chirp({{660.0f, 0.1f}, {990.0f, 0.2f}});
                   s.ingest(2.5f);
                   s.tick();
                   s.growl();
                   s.hiss(0.6f);
                   s.meow(0, 1.0f, 0.7f);
               },
               48000, 0xf2aeb42b0d6b745dull}),
    [](const testing::TestParamInfo<Pinned>& info) { return info.param.name; });
