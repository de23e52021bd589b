// The synthesizer against a plain reference renderer kept here: the sound computed sample by sample,
// voice by voice, with a sine and a power evaluated wherever the sound asks for one. The renderer may
// take shortcuts (oscillators that turn by multiplication, envelopes interpolated between exact
// points) as long as every sample stays within 1e-4 of this reference, for every voice kind, for
// the continuous sounds and for a busy mix, in blocks of any size.
#include "Korvel/stage/Synth.h"
#include "support/SynthDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using korvel::Synth;
using korvel::test::walkingDraws;
using Voice = Synth::Voice;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// Seconds per sample. Ages, delays and phases advance by it.
constexpr float kDt = 1.0f / 48000.0f;

// Levels the continuous sounds glide towards. They stay constant during a case: the synth is given
// them once, the reference with each sample.
struct Targets {
    float motor = 0.0f, load = 0.0f, roar = 0.0f, purr = 0.0f;
};

// The straightforward renderer: one sample at a time, each step in the order the sound is defined.
class Reference {
public:
    explicit Reference(std::vector<Voice> voices)
        : m_voices(std::move(voices))
    {
    }

    // Computes one output sample and advances everything by one step. The order is part of the
    // definition: the filters use levels already moved in this sample, and voices come after the
    // continuous sounds so that the sum is formed in the same sequence.
    float next(const Targets& target)
    {
        Synth::State& s = m_state;
        std::uint32_t x = s.noise;
        // A shift-and-xor generator. Zero would map to zero for good, so the starting value in
        // State must be something else.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s.noise = x;
        // Reading the bits as signed and scaling by 2^-31 gives noise between -1 and 1. This one
        // value feeds the filters, the purr and the voices, so they must not draw their own.
        const float n = static_cast<float>(static_cast<std::int32_t>(x)) * 0x1p-31f;

        s.motor += (target.motor - s.motor) * 0.00036f;
        s.load += (target.load - s.load) * 0.0004f;
        // Load darkens the noise and motor brightens it: 0.055 with both at 1. With load alone the
        // sum would be -0.015, and a negative factor would drive the filter away from its input,
        // hence the floor of 0.005.
        s.lpA += (n - s.lpA) * std::max(0.005f, 0.035f + 0.07f * s.motor - 0.05f * s.load);
        // About 7.1 vibrato cycles per second.
        s.flutter += 0.000147916668f;
        if (s.flutter > 1.0f)
            s.flutter -= 1.0f;
        s.purr += (target.purr - s.purr) * 0.0002f;

        const float f = (96.0f + 34.0f * s.motor - 26.0f * s.load) * (1.0f + 0.006f * std::sin(kTwoPi * s.flutter));
        s.phase += f * kDt;
        // The overtones at 2.02 and 5.97 times the pitch keep phases of their own. As the factors
        // are not whole numbers, deriving them from the wrapped first phase would jump at each
        // wrap.
        s.phase2 += 2.02f * f * kDt;
        s.phase3 += 5.97f * f * kDt;
        if (s.phase > 1.0f)
            s.phase -= 1.0f;
        if (s.phase2 > 1.0f)
            s.phase2 -= 1.0f;
        if (s.phase3 > 1.0f)
            s.phase3 -= 1.0f;
        const float hum = 0.4f * std::sin(kTwoPi * s.phase) + 0.26f * std::sin(kTwoPi * s.phase2) + 0.06f * std::sin(kTwoPi * s.phase3);
        // Half a sine per cycle: it starts and ends at zero, so wrapping the phase causes no step.
        const float under = 0.25f * std::sin(kPi * s.phase);

        s.roar += (target.roar - s.roar) * 0.00012f;
        s.lpB += (s.lpA - s.lpB) * 0.5f;
        s.lpC += (n - s.lpC) * (0.03f + 0.1f * s.roar);
        float m = s.motor * (0.42f * 1.6f * s.lpB + 0.14f * hum) + 0.62f * s.roar * (2.6f * s.lpC + under);

        // Below this level the purr's phases and filter stand still, while the level itself, moved
        // above, keeps gliding.
        if (s.purr > 0.002f) {
            // One breath takes 120000 samples, or 2.5 s, and the first 58 percent of it is the
            // inhale.
            s.purrBreath += 8.3333e-6f;
            if (s.purrBreath > 1.0f)
                s.purrBreath -= 1.0f;
            const bool inhaling = s.purrBreath < 0.58f;
            // The purr pulses at 27 Hz while inhaling and 23 Hz while exhaling.
            s.purrPhase += inhaling ? 0.0005625f : 0.000479166658f;
            if (s.purrPhase > 1.0f)
                s.purrPhase -= 1.0f;
            // Keeps the positive half of the sine, and the cube below narrows it into a pulse with
            // a pause after it.
            const float lobe = std::max(0.0f, std::sin(kTwoPi * s.purrPhase));
            const float pulse = lobe * lobe * lobe;
            s.purrLP += (n * pulse - s.purrLP) * 0.075f;
            const float swell = std::sin(kTwoPi * s.purrBreath * (inhaling ? 0.86f : 1.2f));
            m += 0.6f * s.purr * (0.75f + 0.25f * swell) * (2.4f * s.purrLP + 0.1f * pulse * std::sin(3.0f * kTwoPi * s.purrPhase));
        }

        for (std::size_t i = 0; i < m_voices.size();) {
            Voice& v = m_voices[i];
            // A waiting voice loses delay but does not age, so its envelope starts from zero once
            // the delay has run out.
            if (v.delay > 0.0f) {
                v.delay -= kDt;
                ++i;
                continue;
            }
            // The voice is mixed before it ages, so its first sample is computed at t = 0. One
            // with no duration passes through here once and is then removed.
            m += contribution(v, n);
            v.t += kDt;
            // The index moves on only if the voice stays, because erasing shifts the next one into
            // its place. Order is kept, and with it the order in which floats are added.
            if (v.t < v.dur)
                ++i;
            else
                m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // tanh bounds the mix softly, so the output stays within 0.55 either way.
        return std::tanh(1.1f * m) * 0.55f;
    }

private:
    // Returns the voice's share of the current sample. It also advances filter memories and phases
    // stored in the voice, so it must be called exactly once per sample.
    static float contribution(Voice& v, float n)
    {
        const float x = v.dur > 0.0f ? v.t / v.dur : 1.0f;
        // Limiting x to 1 keeps e from going negative, where the fractional powers below would
        // give NaN.
        const float e = 1.0f - std::min(1.0f, x);
        const float t = v.t;
        switch (v.kind) {
        case Voice::tone: {
            // The attack factor reaches 1 after 1/180 s, about 267 samples, and avoids a hard
            // start.
            const float env = std::pow(e, 2.2f) * std::min(1.0f, 180.0f * t);
            const float w = kTwoPi * v.f0 * t;
            return v.amp * env * (std::sin(w) + 0.14f * std::sin(2.0f * w));
        }
        case Voice::noiseSweep: {
            const float f = v.f0 + (v.f1 - v.f0) * x;
            // The filter follows the gliding pitch: at 3200 Hz the factor is about 0.42. The cap
            // of 0.9 takes effect from roughly 6900 Hz.
            v.lp += (n - v.lp) * std::min(kTwoPi * f * kDt, 0.9f);
            return 1.6f * v.amp * v.lp * std::pow(e, 1.5f) * std::min(1.0f, 90.0f * t);
        }
        case Voice::ping:
            return v.amp * (e * e * e) * std::sin(kTwoPi * v.f0 * t);
        case Voice::pitchDrop:
            // Here lp is a phase in cycles, not a filter. It is summed because the pitch changes
            // all the time: falling from 118 to 46 Hz, it is already at 55 Hz halfway, as e cubed
            // is 1/8.
            v.lp += (v.f1 + (v.f0 - v.f1) * (e * e * e)) * kDt;
            return v.amp * (e * e) * std::sin(kTwoPi * v.lp);
        case Voice::hiss: {
            v.lp += (n - v.lp) * 0.62f;
            v.lp2 += (v.lp - v.lp2) * 0.2f;
            const float env = std::min(1.0f, 50.0f * t) * std::pow(e, 0.55f);
            const float burst = t < 0.04f ? 1.7f : 1.0f;
            // Subtracting the slower filter from the faster one leaves the band between them, and
            // the first 40 ms are 1.7 times louder.
            return 1.8f * v.amp * (v.lp - v.lp2) * (1.0f + 0.22f * std::sin(kTwoPi * 37.0f * t)) * env * burst;
        }
        case Voice::growl: {
            // The pitch climbs by half over the voice's life, from 82 to 123 Hz for the growl
            // hook, and noise shakes it by up to 28 percent.
            v.a += v.f0 * (1.0f + 0.5f * x) * (1.0f + 0.28f * n) * kDt;
            if (v.a > 1.0f)
                v.a -= 1.0f;
            const float r = 1.0f - v.a;
            // The fourth power averages 1/5 over a cycle, so twice that less 0.4 leaves a wave
            // without a constant offset.
            const float w = 2.0f * (r * r) * (r * r) - 0.4f;
            v.lp += (w - v.lp) * 0.09f;
            return 2.0f * v.amp * v.lp * (0.72f + 0.28f * std::sin(kTwoPi * 13.0f * t)) * std::min(1.0f, 8.0f * (1.0f - x))
                * std::min(1.0f, 5.0f * t);
        }
        case Voice::sample: {
            float out = 0.0f;
            // f1 holds the recording's number. The range is checked before the cast because
            // converting a negative or NaN float to an unsigned integer is undefined.
            if (v.f1 >= 0.0f && v.f1 < 4.0f) {
                const std::vector<float>& s = Synth::meows()[static_cast<std::size_t>(v.f1)];
                const float p = v.a;
                // The size test comes first because size() - 1 would wrap around for an empty
                // recording. The upper bound guarantees that s[i + 1] exists.
                if (s.size() >= 2 && p >= 0.0f && p < static_cast<float>(s.size() - 1)) {
                    const auto i = static_cast<std::size_t>(p);
                    out = 2.0f * v.amp * (s[i] + (p - static_cast<float>(i)) * (s[i + 1] - s[i]));
                }
            }
            // The position moves on even when nothing could be read.
            v.a += v.f0;
            return out;
        }
        default:
            return 0.0f;
        }
    }

    std::vector<Voice> m_voices;
    Synth::State m_state;
};

struct ToleranceCase {
    std::string name;
    std::function<void(Synth&)> play; // hooks or voices queued before the first block
    Targets targets;
    int samples;
    int block;
};

class SynthTolerance : public testing::TestWithParam<ToleranceCase> {};

// Feeds both renderers the same voices and targets and records the largest difference between
// them. The second expectation keeps a case from passing because both sides were silent.
TEST_P(SynthTolerance, StaysWithinATenThousandthOfTheReference)
{
    const ToleranceCase& c = GetParam();
    Synth synth(walkingDraws());
    c.play(synth);
    synth.setMotorTarget(c.targets.motor);
    synth.setLoadTarget(c.targets.load);
    synth.setRoarTarget(c.targets.roar);
    synth.setPurrTarget(c.targets.purr);
    // Must be copied before the first render(), which empties the queue.
    Reference reference(synth.pending());

    std::vector<float> left(static_cast<std::size_t>(c.block)), right(static_cast<std::size_t>(c.block));
    float worst = 0.0f, peak = 0.0f;
    int worstAt = 0;
    for (int done = 0; done < c.samples; done += c.block) {
        // The last block may be shorter: 145000 samples in blocks of 777 end with one of 478.
        const int n = std::min(c.block, c.samples - done);
        synth.render(n, left.data(), right.data());
        for (int i = 0; i < n; ++i) {
            const float want = reference.next(c.targets);
            const float got = left[static_cast<std::size_t>(i)];
            ASSERT_EQ(got, right[static_cast<std::size_t>(i)]);
            const float off = std::abs(got - want);
            if (!(off <= worst)) {
                worst = off;
                worstAt = done + i;
            }
            peak = std::max(peak, std::abs(want));
        }
    }
    EXPECT_LE(worst, 1e-4f) << c.name << ": sample " << worstAt;
    EXPECT_GT(peak, 1e-3f) << c.name << ": the case should make sound";
    RecordProperty("worst", std::to_string(worst));
    std::printf("%-16s worst %.3g at sample %d (peak %.3f)\n", c.name.c_str(), static_cast<double>(worst), worstAt,
                static_cast<double>(peak));
}

void queue(Synth& s, Voice v)
{
    s.enqueue(std::span<const Voice>(&v, 1));
}

constexpr Targets kQuiet{};
// With all levels up the continuous sounds run through their branches, and a partial load
// exercises the pitch and filter terms that depend on it.
constexpr Targets kAllOn{1.0f, 0.4f, 1.0f, 1.0f};

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthTolerance,
    testing::Values(
        // One case per hook, then voices of each kind pushed past what the hooks use (high pitches, long
        // durations, a late start), the continuous sounds alone for long enough to wrap every phase, and
        // a busy mix in blocks of awkward sizes.
        ToleranceCase{"chirp", [](Synth& s) { s.chirp({{880.0f, 0.12f}, {1320.0f, 0.12f}, {1760.0f, 0.3f}}); }, kQuiet, 48000, 1024},
        ToleranceCase{"thud", [](Synth& s) { s.thud(1.0f); }, kQuiet, 14000, 1024},
        ToleranceCase{"tick", [](Synth& s) { s.tick(); }, kQuiet, 2000, 1024},
        ToleranceCase{"ingest", [](Synth& s) { s.ingest(6.0f); }, kQuiet, 40000, 1024},
        ToleranceCase{"meow", [](Synth& s) { s.meow(2, 1.1f, 0.8f); }, kQuiet, 60000, 1024},
        ToleranceCase{"swat", [](Synth& s) { s.swat(); }, kQuiet, 6000, 1024},
        ToleranceCase{"hiss", [](Synth& s) { s.hiss(0.8f); }, kQuiet, 40000, 1024},
        ToleranceCase{"hissShort", [](Synth& s) { s.hiss(0.32f); }, kQuiet, 16000, 1024},
        ToleranceCase{"hissLong", [](Synth& s) { s.hiss(3.0f); }, kQuiet, 145000, 777},
        ToleranceCase{"growl", [](Synth& s) { s.growl(); }, kQuiet, 64000, 1024},
        ToleranceCase{"toneHighLong",
                      [](Synth& s) { queue(s, {.kind = Voice::tone, .dur = 2.0f, .f0 = 3500.0f, .f1 = 3500.0f, .amp = 0.15f, .delay = 0.01f}); },
                      kQuiet, 97000, 1024},
        ToleranceCase{"pingHigh", [](Synth& s) { queue(s, {.kind = Voice::ping, .dur = 0.2f, .f0 = 3800.0f, .amp = 0.1f}); }, kQuiet, 10000, 500},
        ToleranceCase{"sweepLong",
                      [](Synth& s) { queue(s, {.kind = Voice::noiseSweep, .dur = 1.5f, .f0 = 3200.0f, .f1 = 300.0f, .amp = 0.58f}); }, kQuiet,
                      73000, 1024},
        ToleranceCase{"dropHigh",
                      [](Synth& s) { queue(s, {.kind = Voice::pitchDrop, .dur = 1.2f, .f0 = 1800.0f, .f1 = 90.0f, .amp = 0.85f}); },
                      kQuiet, 58000, 1024},
        ToleranceCase{"fortyForSeconds",
                      [](Synth& s) {
                          // Fills the synth to its limit of forty voices, cycling through the
                          // seven kinds. Durations run from 2.0 to 5.9 s, so the voices end one
                          // after another within the six seconds.
                          for (int i = 0; i < 40; ++i) {
                              const int kind = i % 7;
                              // For a sample voice f0 is a rate and f1 a recording's number, so
                              // the pitches used for the other kinds would make no sense there.
                              const bool sample = kind == Voice::sample;
                              queue(s, {.kind = kind,
                                        .dur = 2.0f + 0.1f * static_cast<float>(i),
                                        .f0 = sample ? 0.5f : 300.0f + 40.0f * static_cast<float>(i),
                                        .f1 = sample ? static_cast<float>(i % 4) : 120.0f,
                                        .amp = 0.02f});
                          }
                      },
                      kAllOn, 6 * 48000, 1024},
        ToleranceCase{"continuous", [](Synth&) {}, kAllOn, 30 * 48000, 1024},
        ToleranceCase{"busy",
                      [](Synth& s) {
                          // Mixes hooks with the continuous sounds. Blocks of 333 do not divide
                          // the 144000 samples, so the run ends on a short block of 144.
                          s.chirp({{660.0f, 0.1f}, {990.0f, 0.2f}});
                          s.thud(1.0f);
                          s.ingest(2.5f);
                          s.tick();
                          s.swat();
                          s.growl();
                          s.hiss(0.6f);
                          s.meow(0, 1.0f, 0.7f);
                          s.meow(3, 0.9f, 0.5f);
                      },
                      kAllOn, 3 * 48000, 333}),
    [](const testing::TestParamInfo<ToleranceCase>& info) { return info.param.name; });

} // namespace
