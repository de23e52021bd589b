/*
 * Drives the synthesizer through its public calls and checks what it queues, what it takes over
 * and what comes out. A hook or enqueue() puts voices into pending(); the next render() moves them
 * into voices(), mixes them with the continuous motor, load, roar and purr levels, and drops those
 * whose time is up. Tests of the hooks therefore look at pending() before a block is rendered,
 * while tests of sound and lifetime render first and then read voices() and state(). Random draws
 * come from scripted or fixed functions so that results repeat exactly. Durations are counted in
 * samples at 48000 per second.
 */
#include "Korvel/stage/Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using korvel::Synth;
using Voice = Synth::Voice;

namespace {

// Hands out scripted draws and records the ranges asked for.
struct Script {
    // Draws still to be handed out, front first. There must be at least as many as the code under
    // test asks for, because front() is not valid on an empty deque.
    std::deque<float> values;
    std::vector<std::pair<float, float>> asked;

    // The returned function keeps a pointer to this Script, so the Script must stay where it is
    // and outlive the Synth that draws from it. The tests declare the script before the synth for
    // that reason.
    Synth::Uniform uniform()
    {
        return [this](float lo, float hi) {
            asked.emplace_back(lo, hi);
            const float v = values.front();
            values.pop_front();
            return v;
        };
    }
};

// Renders one block and returns the left channel after checking that the right one is identical.
// The check is an EXPECT because the fatal ASSERT forms of GoogleTest work only in functions that
// return void. The block also takes over pending voices and advances the synth, so even a call
// whose result is thrown away matters.
std::vector<float> renderMono(Synth& synth, int n)
{
    std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
    synth.render(n, left.data(), right.data());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(left[static_cast<std::size_t>(i)], right[static_cast<std::size_t>(i)]);
    return left;
}

// Largest absolute value from index from to the end, and 0 when that range is empty. A NaN does
// not raise it, because std::max keeps its first argument when the comparison is false.
float peak(const std::vector<float>& v, std::size_t from = 0)
{
    float p = 0.0f;
    for (std::size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::abs(v[i]));
    return p;
}

// Builds a voice as a hook would queue it. Fields not named here, such as the age and the filter
// memories, keep their defaults, so comparing with == also proves that a hook left those alone.
Voice voice(int kind, float dur, float f0 = 0.0f, float f1 = 0.0f, float amp = 0.0f, float delay = 0.0f)
{
    return {.kind = kind, .dur = dur, .f0 = f0, .f1 = f1, .amp = amp, .delay = delay};
}

std::size_t meowLength(int i) { return Synth::meows()[static_cast<std::size_t>(i)].size(); }

// ---- Hooks: the voices each one queues -------------------------------------------------------

struct HookCase {
    std::string name;
    std::vector<float> draws;
    std::function<void(Synth&)> call;
    // A function rather than a ready list, so that cases which need the length of a recording ask
    // for it while the test runs and not while the table of cases is built.
    std::function<std::vector<Voice>()> expected;
    std::vector<std::pair<float, float>> ranges; // the draws asked for, in order
};

std::vector<Voice> rattles(int k, const std::vector<float>& draws)
{
    std::vector<Voice> out;
    for (int i = 0; i < k; ++i) {
        const float f = draws[static_cast<std::size_t>(2 * i)];
        const float g = draws[static_cast<std::size_t>(2 * i + 1)];
        out.push_back(voice(Voice::ping, 0.03f, f, 0.0f, 0.1f, 0.05f + static_cast<float>(i) * g));
    }
    return out;
}

// The ranges that k rattles ask for: pitch before gap, in the same pairs that rattles() reads.
// Swapping the two draws in the synthesizer would fail this comparison.
std::vector<std::pair<float, float>> rattleRanges(int k)
{
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < k; ++i) {
        out.emplace_back(900.0f, 3400.0f);
        out.emplace_back(0.03f, 0.07f);
    }
    return out;
}

// Makes 2 * k draws with different values for each rattle, so a draw that is reused or taken out
// of order shows up. Up to the nine rattles used here they stay inside the ranges asked for: the
// last pair is 1800 and 0.062.
std::vector<float> rattleDraws(int k)
{
    std::vector<float> out;
    for (int i = 0; i < k; ++i) {
        out.push_back(1000.0f + 100.0f * static_cast<float>(i));
        out.push_back(0.03f + 0.004f * static_cast<float>(i));
    }
    return out;
}

// The sweep goes in front because the lists are compared in queueing order.
std::vector<Voice> withSweep(Voice sweep, std::vector<Voice> rest)
{
    rest.insert(rest.begin(), sweep);
    return rest;
}

class SynthHooks : public testing::TestWithParam<HookCase> {};

// Compares the queue, the ranges asked for and the leftover draws without rendering, since a block
// would move the voices out of pending(). Floats are compared exactly, which is why the expected
// values below are spelled as sums and products, such as 0.1f + 0.12f, and not as rounded results.
TEST_P(SynthHooks, QueueTheirVoices)
{
    const HookCase& c = GetParam();
    Script script{{c.draws.begin(), c.draws.end()}, {}};
    Synth synth(script.uniform());
    c.call(synth);
    EXPECT_EQ(synth.pending(), c.expected());
    EXPECT_EQ(script.asked, c.ranges);
    EXPECT_TRUE(script.values.empty()) << "draws left over";
}

// Draws for the heaviest, lightest and middle items, which rattle nine, two and five times. They
// are shared by name because a case needs the same values twice, as its script and in its expected
// voices.
const std::vector<float> kRattles9 = rattleDraws(9);
const std::vector<float> kRattles2 = rattleDraws(2);
const std::vector<float> kRattles5 = rattleDraws(5);

INSTANTIATE_TEST_SUITE_P(
    Synth, SynthHooks,
    testing::Values(
        HookCase{"ChirpTwoNotesOverlapByTheirTail", {},
                 [](Synth& s) { s.chirp({{880.0f, 0.1f}, {1320.0f, 0.1f}}); },
                 [] {
                     // A note sounds 0.12 s longer than its length, but the next one starts after
                     // the plain length. The first tone lasts until 0.22 s while the second begins
                     // at 0.1 s, so they overlap by the tail.
                     return std::vector<Voice>{voice(Voice::tone, 0.1f + 0.12f, 880.0f, 880.0f, 0.15f, 0.0f),
                                               voice(Voice::tone, 0.1f + 0.12f, 1320.0f, 1320.0f, 0.15f, 0.1f)};
                 },
                 {}},
        HookCase{"ChirpDelaysAreSumsOfEarlierNotes", {},
                 [](Synth& s) { s.chirp({{500.0f, 0.05f}, {600.0f, 0.2f}, {700.0f, 0.3f}}); },
                 [] {
                     // Start times are 0, 0.05 and 0.25 s: the tail is left out of the running
                     // sum. The last delay is written as a sum so that it rounds the way adding up
                     // the notes does.
                     return std::vector<Voice>{voice(Voice::tone, 0.05f + 0.12f, 500.0f, 500.0f, 0.15f, 0.0f),
                                               voice(Voice::tone, 0.2f + 0.12f, 600.0f, 600.0f, 0.15f, 0.05f),
                                               voice(Voice::tone, 0.3f + 0.12f, 700.0f, 700.0f, 0.15f, 0.05f + 0.2f)};
                 },
                 {}},
        HookCase{"ChirpOfNoNotesQueuesNothing", {}, [](Synth& s) { s.chirp({}); },
                 [] { return std::vector<Voice>{}; }, {}},
        HookCase{"ThudScalesWithStrength", {}, [](Synth& s) { s.thud(0.5f); },
                 [] {
                     // Strength scales the two amplitudes, here to 0.425 and 0.13. Durations and
                     // pitches stay as they are.
                     return std::vector<Voice>{voice(Voice::pitchDrop, 0.26f, 118.0f, 46.0f, 0.85f * 0.5f),
                                               voice(Voice::noiseSweep, 0.09f, 1400.0f, 300.0f, 0.26f * 0.5f)};
                 },
                 {}},
        HookCase{"TickIsOneRandomPing", {2345.0f}, [](Synth& s) { s.tick(); },
                 [] { return std::vector<Voice>{voice(Voice::ping, 0.025f, 2345.0f, 0.0f, 0.09f)}; },
                 {{1500.0f, 3800.0f}}},
        HookCase{"IngestLightestItem", kRattles2, [](Synth& s) { s.ingest(1.0f); },
                 [] { return withSweep(voice(Voice::noiseSweep, 0.1f, 3200.0f, 500.0f, 0.3f), rattles(2, kRattles2)); },
                 rattleRanges(2)},
        HookCase{"IngestHeaviestItem", kRattles9, [](Synth& s) { s.ingest(6.0f); },
                 [] {
                     // At mass 6 the sweep is at its longest, lowest and loudest: 0.65 s, from
                     // 1000 down to 300 Hz, at amplitude 0.58. Larger masses must give these same
                     // values.
                     return withSweep(voice(Voice::noiseSweep, 0.1f + 0.55f, 3200.0f - 2200.0f, 500.0f - 200.0f, 0.3f + 0.28f),
                                      rattles(9, kRattles9));
                 },
                 rattleRanges(9)},
        HookCase{"IngestAboveSixIsHeaviest", kRattles9, [](Synth& s) { s.ingest(40.0f); },
                 [] {
                     return withSweep(voice(Voice::noiseSweep, 0.1f + 0.55f, 3200.0f - 2200.0f, 500.0f - 200.0f, 0.3f + 0.28f),
                                      rattles(9, kRattles9));
                 },
                 rattleRanges(9)},
        HookCase{"IngestBelowOneIsLightest", kRattles2, [](Synth& s) { s.ingest(0.2f); },
                 [] { return withSweep(voice(Voice::noiseSweep, 0.1f, 3200.0f, 500.0f, 0.3f), rattles(2, kRattles2)); },
                 rattleRanges(2)},
        HookCase{"IngestNotANumberIsLightest", kRattles2,
                 [](Synth& s) { s.ingest(std::numeric_limits<float>::quiet_NaN()); },
                 [] { return withSweep(voice(Voice::noiseSweep, 0.1f, 3200.0f, 500.0f, 0.3f), rattles(2, kRattles2)); },
                 rattleRanges(2)},
        HookCase{"IngestMiddleMass", kRattles5, [](Synth& s) { s.ingest(3.5f); },
                 [] {
                     // Mass 3.5 lies halfway between 1 and 6, so half of each change applies:
                     // 0.375 s, from 2100 down to 400 Hz, amplitude 0.44. The rattles, halfway
                     // between two and nine at 5.5, come down to five.
                     return withSweep(voice(Voice::noiseSweep, 0.1f + 0.55f * 0.5f, 3200.0f - 2200.0f * 0.5f, 500.0f - 200.0f * 0.5f,
                                            0.3f + 0.28f * 0.5f),
                                      rattles(5, kRattles5));
                 },
                 rattleRanges(5)},
        HookCase{"SwatIsDropSweepAndPing", {1800.0f}, [](Synth& s) { s.swat(); },
                 [] {
                     return std::vector<Voice>{voice(Voice::pitchDrop, 0.1f, 210.0f, 90.0f, 0.5f),
                                               voice(Voice::noiseSweep, 0.045f, 3000.0f, 900.0f, 0.2f),
                                               voice(Voice::ping, 0.018f, 1800.0f, 0.0f, 0.1f)};
                 },
                 {{1500.0f, 2300.0f}}},
        HookCase{"HissLastsItsDuration", {}, [](Synth& s) { s.hiss(0.45f); },
                 [] { return std::vector<Voice>{voice(Voice::hiss, 0.45f, 0.0f, 0.0f, 0.62f)}; }, {}},
        HookCase{"Growl", {}, [](Synth& s) { s.growl(); },
                 [] { return std::vector<Voice>{voice(Voice::growl, 1.3f, 82.0f, 0.0f, 0.42f)}; }, {}},
        HookCase{"MeowAtItsOwnRate", {}, [](Synth& s) { s.meow(1, 1.0f, 0.85f); },
                 [] {
                     // A sample voice carries its playback rate in f0 and the number of the
                     // recording in f1. Its duration is the number of frames divided by 48000 and
                     // then by the rate.
                     const float seconds = static_cast<float>(meowLength(1)) / 48000.0f;
                     return std::vector<Voice>{voice(Voice::sample, seconds / 1.0f, 1.0f, 1.0f, 0.85f)};
                 },
                 {}},
        HookCase{"MeowSlowerLastsLonger", {}, [](Synth& s) { s.meow(2, 0.9f, 0.6f); },
                 [] {
                     // Dividing by 0.9 makes the voice last about 1.11 times as long as the
                     // recording, which is the time the slower read position needs to reach the
                     // end.
                     const float seconds = static_cast<float>(meowLength(2)) / 48000.0f;
                     return std::vector<Voice>{voice(Voice::sample, seconds / 0.9f, 0.9f, 2.0f, 0.6f)};
                 },
                 {}},
        HookCase{"MeowOfNoSuchSampleQueuesNothing", {},
                 [](Synth& s) {
                     // Recordings are numbered 0 to 3, so -1 and 4 are the nearest numbers outside
                     // the range.
                     s.meow(-1, 1.0f, 0.5f);
                     s.meow(4, 1.0f, 0.5f);
                     s.meow(1000, 1.0f, 0.5f);
                 },
                 [] { return std::vector<Voice>{}; }, {}},
        HookCase{"MeowAtNoRateQueuesNothing", {},
                 [](Synth& s) {
                     // The duration is divided by the rate, so zero would give a voice that never
                     // ends and a negative rate a negative duration. NaN is tried separately
                     // because ordinary comparisons with it are false.
                     s.meow(0, 0.0f, 0.5f);
                     s.meow(0, -1.0f, 0.5f);
                     s.meow(0, std::numeric_limits<float>::quiet_NaN(), 0.5f);
                 },
                 [] { return std::vector<Voice>{}; }, {}}),
    [](const testing::TestParamInfo<HookCase>& info) { return info.param.name; });

// Checks the real recordings that other tests rely on. More than 4800 samples also covers the
// interpolation test below, which reads recording 2 up to index 3999. The two peak limits rule out
// recordings that reach full scale or are close to silent.
TEST(Synth, CommittedMeowsLoad)
{
    for (const auto& s : Synth::meows()) {
        ASSERT_GT(s.size(), 4800u) << "at least a tenth of a second";
        EXPECT_LT(peak(s), 1.0f);
        EXPECT_GT(peak(s), 0.1f);
    }
}

// ---- Hand-over -------------------------------------------------------------------------------

struct HandOverCase {
    int playing; // voices the renderer already owns
    int queued;  // voices handed over in the next block
    int firstKept; // id of the oldest voice that survives; ids count up from 0 in queueing order
};

class SynthHandOver : public testing::TestWithParam<HandOverCase> {};

// Queues voices in two rounds with one rendered sample between them, so the first round already
// belongs to the renderer when the second arrives. The pitch f0 serves as the id, and the delay of
// 100 s keeps voices from sounding or ending. With 30 playing and 15 queued the total is 45, so
// ids 0 to 4 go and 5 to 44 stay, in order.
TEST_P(SynthHandOver, KeepsTheNewestForty)
{
    const HandOverCase c = GetParam();
    Synth synth;
    // Every voice still waits out a long delay: waiting voices count toward the 40 too.
    auto make = [](int id) { return voice(Voice::tone, 1.0f, static_cast<float>(id), 0.0f, 0.1f, 100.0f); };
    std::vector<Voice> first, second;
    for (int i = 0; i < c.playing; ++i)
        first.push_back(make(i));
    for (int i = 0; i < c.queued; ++i)
        second.push_back(make(c.playing + i));
    synth.enqueue(first);
    renderMono(synth, 1);
    // A first round of more than forty would be cut down already here.
    ASSERT_EQ(synth.voices().size(), static_cast<std::size_t>(std::min(c.playing, 40)));
    synth.enqueue(second);
    renderMono(synth, 1);

    const int total = c.playing + c.queued;
    ASSERT_EQ(synth.voices().size(), static_cast<std::size_t>(total - c.firstKept));
    for (std::size_t i = 0; i < synth.voices().size(); ++i)
        EXPECT_EQ(synth.voices()[i].f0, static_cast<float>(c.firstKept + static_cast<int>(i)));
    EXPECT_TRUE(synth.pending().empty());
}

// The cases cover a total below forty, exactly forty and one too many. In {20, 40, 20} the new
// voices push out everything that was playing; in {39, 50, 49} the new round alone is too long and
// loses its own first ten.
INSTANTIATE_TEST_SUITE_P(Synth, SynthHandOver,
                         testing::Values(HandOverCase{30, 15, 5}, HandOverCase{10, 10, 0}, HandOverCase{40, 1, 1},
                                         HandOverCase{25, 15, 0}, HandOverCase{20, 40, 20}, HandOverCase{0, 45, 5},
                                         HandOverCase{39, 50, 49}));

TEST(Synth, RenderOwnsAtMostFortyVoices)
{
    std::deque<float> draws;
    // The pitches 1500 to 1599 number the ticks, so the forty newest are 1560 to 1599. All hundred
    // are queued before the first block, which puts the whole cut into a single hand-over.
    for (int i = 0; i < 100; ++i)
        draws.push_back(1500.0f + static_cast<float>(i));
    Script script{draws, {}};
    Synth synth(script.uniform());
    for (int i = 0; i < 100; ++i)
        synth.tick();
    renderMono(synth, 1);
    ASSERT_EQ(synth.voices().size(), 40u);
    EXPECT_EQ(synth.voices().front().f0, 1560.0f);
    EXPECT_EQ(synth.voices().back().f0, 1599.0f);
}

// The renderer must not wait for the queue's lock: when another thread holds it, the block goes on
// without the new voices and a later block picks them up. If render() did wait, this test would
// hang, since the lock is released only after that block has returned.
TEST(Synth, HeldLockLeavesPendingForTheNextBlock)
{
    Synth synth;
    synth.growl();
    synth.hiss(0.5f);
    // held reports that the producer has the lock, and release lets it go. Without the first, the
    // block could run before the lock is taken.
    std::promise<void> held, release;
    std::thread producer([&] {
        auto lock = synth.holdPending();
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    renderMono(synth, 256);
    EXPECT_TRUE(synth.voices().empty());
    release.set_value();
    // The lock goes out of scope when the thread's function returns, so after the join it is
    // certain that the next block finds the queue free.
    producer.join();

    // Both voices are still there, neither lost nor taken twice, and the next block moves them
    // over in the order they were queued.
    EXPECT_EQ(synth.pending().size(), 2u);
    renderMono(synth, 256);
    ASSERT_EQ(synth.voices().size(), 2u);
    EXPECT_EQ(synth.voices()[0].kind, Voice::growl);
    EXPECT_EQ(synth.voices()[1].kind, Voice::hiss);
    EXPECT_TRUE(synth.pending().empty());
}

// ---- The mix ---------------------------------------------------------------------------------

void busy(Synth& s)
{
    // Raises the four continuous levels and uses hooks that between them queue voices of the seven
    // kinds. Even if the ingest added nine rattles there would be 21 voices, well below the limit
    // of forty, so none is dropped.
    s.setMotorTarget(1.0f);
    s.setLoadTarget(0.5f);
    s.setRoarTarget(1.0f);
    s.setPurrTarget(1.0f);
    s.chirp({{880.0f, 0.1f}, {1320.0f, 0.1f}});
    s.thud(1.0f);
    s.tick();
    s.ingest(4.0f);
    s.swat();
    s.hiss(0.8f);
    s.growl();
    s.meow(3, 1.0f, 0.85f);
}

// Returns the middle of the range asked for, for example 2650 for the pitch of a tick. It keeps no
// state, so synths that get the same calls queue identical voices.
Synth::Uniform fixedDraw()
{
    return [](float lo, float hi) { return 0.5f * (lo + hi); };
}

// Runs two synths through the same calls with only one of them muted. Everything but the output
// must match, so that unmuting continues the sound where it would have been instead of restarting
// it.
TEST(Synth, MutedIsExactZerosWhileEverythingAdvances)
{
    Synth loud(fixedDraw()), quiet(fixedDraw());
    busy(loud);
    busy(quiet);
    quiet.setMuted(true);

    const auto heard = renderMono(loud, 24000);
    const auto silent = renderMono(quiet, 24000);
    EXPECT_GT(peak(heard), 0.1f);
    for (float v : silent) {
        ASSERT_EQ(v, 0.0f);
        // Negative zero compares equal to 0.0f, so the sign needs a check of its own.
        ASSERT_FALSE(std::signbit(v));
    }
    // Muting changes the output only: levels, phases, filters and voices moved exactly alike.
    EXPECT_EQ(quiet.state(), loud.state());
    EXPECT_EQ(quiet.voices(), loud.voices());
    // Two unchanged synths would also compare equal, so these lines prove that the levels and the
    // noise really moved.
    EXPECT_GT(quiet.state().motor, 0.9f);
    EXPECT_NE(quiet.state().noise, Synth::State{}.noise);

    quiet.setMuted(false);
    EXPECT_EQ(renderMono(quiet, 4800), renderMono(loud, 4800));
}

// Plays for two seconds, turns the levels off and listens for four more, with the limit applied to
// the last second. Roar fades slowest, by a factor of 0.00012 per sample, and after three seconds
// exp(-17.28) of it remains, about 3e-8.
TEST(Synth, DecaysToSilence)
{
    Synth synth(fixedDraw());
    busy(synth);
    renderMono(synth, 96000);
    synth.setMotorTarget(0.0f);
    synth.setLoadTarget(0.0f);
    synth.setRoarTarget(0.0f);
    synth.setPurrTarget(0.0f);
    const auto tail = renderMono(synth, 4 * 48000);
    EXPECT_GT(peak(tail), 0.05f) << "the fade starts from sound";
    EXPECT_LT(peak(tail, 3 * 48000), 1e-4f);
    EXPECT_TRUE(synth.voices().empty());
}

TEST(Synth, NothingToPlayIsSilent)
{
    Synth synth;
    for (float v : renderMono(synth, 9600))
        ASSERT_EQ(v, 0.0f);
}

TEST(Synth, BlockSizeDoesNotChangeTheSound)
{
    // The block sizes have to divide 48000, as 800 and 64 do, or the runs would differ in length.
    // The results are compared exactly, so nothing in the renderer may restart or round
    // differently at a block border.
    auto run = [](int block) {
        Synth synth(fixedDraw());
        busy(synth);
        std::vector<float> all;
        for (int done = 0; done < 48000; done += block) {
            const auto part = renderMono(synth, block);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const auto whole = run(48000);
    EXPECT_EQ(run(800), whole);
    EXPECT_EQ(run(64), whole);
}

// ---- Voices ----------------------------------------------------------------------------------

struct KindCase {
    int kind;
    bool heard;
};

class SynthVoiceKinds : public testing::TestWithParam<KindCase> {};

// Renders 470 of the voice's 480 samples, finds it alive, and then goes 10 past its end. The
// margin is there because the age is a sum of many rounded steps of 1/48000. Unknown kinds make no
// sound but must still age and leave.
TEST_P(SynthVoiceKinds, SoundForTheirDurationThenEnd)
{
    const KindCase c = GetParam();
    Synth synth;
    // 10 ms: 480 samples. A sample voice reads recording 0 at rate 1.
    Voice v = voice(c.kind, 0.01f, c.kind == Voice::sample ? 1.0f : 700.0f, c.kind == Voice::sample ? 0.0f : 300.0f, 0.5f);
    synth.enqueue(std::span<const Voice>(&v, 1));
    const auto during = renderMono(synth, 470);
    ASSERT_EQ(synth.voices().size(), 1u);
    if (c.heard)
        EXPECT_GT(peak(during), 1e-4f);
    else
        for (float x : during)
            ASSERT_EQ(x, 0.0f);
    renderMono(synth, 20);
    EXPECT_TRUE(synth.voices().empty());
}

INSTANTIATE_TEST_SUITE_P(Synth, SynthVoiceKinds,
                         testing::Values(KindCase{Voice::tone, true}, KindCase{Voice::noiseSweep, true}, KindCase{Voice::ping, true},
                                         KindCase{Voice::pitchDrop, true}, KindCase{Voice::hiss, true}, KindCase{Voice::growl, true},
                                         KindCase{Voice::sample, true}, KindCase{7, false}, KindCase{-1, false}, KindCase{1000, false}),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so the minus sign has to be spelled out. Another negative
                             // kind would need a name of its own.
                             return info.param.kind < 0 ? std::string("Minus1") : "Kind" + std::to_string(info.param.kind);
                         });

// The delay of 0.02 s is 960 samples. After 900 the voice is still waiting and its age t is 0; the
// next 500 contain the remaining 60 of waiting and about 440 of its 2400 samples of sound.
TEST(Synth, DelayedVoiceWaitsWithoutAging)
{
    Synth synth;
    Voice v = voice(Voice::tone, 0.05f, 440.0f, 440.0f, 0.15f, 0.02f);
    synth.enqueue(std::span<const Voice>(&v, 1));
    const auto waiting = renderMono(synth, 900);
    for (float x : waiting)
        ASSERT_EQ(x, 0.0f);
    ASSERT_EQ(synth.voices().size(), 1u);
    EXPECT_EQ(synth.voices()[0].t, 0.0f);
    const auto playing = renderMono(synth, 500);
    EXPECT_GT(peak(playing), 0.01f);
    EXPECT_GT(synth.voices()[0].t, 0.0f);
}

// Dividing the age by a duration of zero would give NaN, which could spread through the whole mix.
// Such voices must add nothing and be gone after the block.
TEST(Synth, VoiceOfNoDurationStaysSilent)
{
    Synth synth;
    synth.hiss(0.0f);
    synth.hiss(-1.0f);
    const auto out = renderMono(synth, 10);
    for (float x : out) {
        ASSERT_FALSE(std::isnan(x));
        ASSERT_EQ(x, 0.0f);
    }
    EXPECT_TRUE(synth.voices().empty());
}

struct RateCase {
    float rate;
};

class SynthSampleRates : public testing::TestWithParam<RateCase> {};

// Recomputes the output of a lone sample voice: interpolate between two neighbours, double, scale
// by the amplitude, then apply the tanh of the final mix. At rate 0.5, output 3 reads position
// 1.5, midway between s[1] and s[2]. The fastest case ends at position 3998 and so needs s[3999].
TEST_P(SynthSampleRates, ReadTheRecordingWithLinearInterpolation)
{
    const float rate = GetParam().rate;
    const auto& s = Synth::meows()[2];
    Synth synth;
    synth.meow(2, rate, 0.4f);
    const auto out = renderMono(synth, 2000);
    // The position is summed step by step instead of computed as k * rate, since the two round
    // differently for a rate such as 1.15.
    float p = 0.0f; // the read position moves by the rate each sample
    for (std::size_t k = 0; k < out.size(); ++k, p += rate) {
        const auto i = static_cast<std::size_t>(p);
        const float value = s[i] + (p - static_cast<float>(i)) * (s[i + 1] - s[i]);
        ASSERT_FLOAT_EQ(out[k], std::tanh(1.1f * (2.0f * 0.4f * value)) * 0.55f) << "sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Synth, SynthSampleRates, testing::Values(RateCase{1.0f}, RateCase{0.5f}, RateCase{1.15f}, RateCase{2.0f}));

// One voice stands on the last value of its recording, where there is no right neighbour, and the
// other names recording 9, which does not exist. Both must be silent without reading out of range,
// yet live out their 480 samples.
TEST(Synth, SampleVoicePastItsLastPairIsSilentUntilItEnds)
{
    Synth synth;
    const float last = static_cast<float>(meowLength(0) - 1);
    Voice v = voice(Voice::sample, 0.01f, 1.0f, 0.0f, 0.85f);
    v.a = last; // one value left: no pair to interpolate
    Voice wrongSample = voice(Voice::sample, 0.01f, 1.0f, 9.0f, 0.85f);
    const Voice both[] = {v, wrongSample};
    synth.enqueue(both);
    for (float x : renderMono(synth, 470))
        ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(synth.voices().size(), 2u);
    renderMono(synth, 20);
    EXPECT_TRUE(synth.voices().empty());
}

// Stops five samples before the end and then goes five past it, which leaves room for rounding in
// the summed age.
TEST(Synth, MeowPlaysToItsEnd)
{
    Synth synth;
    synth.meow(0, 1.0f, 0.85f);
    const auto n = static_cast<int>(meowLength(0));
    const auto out = renderMono(synth, n - 5);
    EXPECT_EQ(synth.voices().size(), 1u);
    EXPECT_GT(peak(out), 0.1f);
    renderMono(synth, 10);
    EXPECT_TRUE(synth.voices().empty());
}

// ---- Continuous sounds -----------------------------------------------------------------------

TEST(Synth, PurrBelowThresholdStandsStill)
{
    // The purr is heard only while its level is above 0.002. With a target of 0.0019 the level
    // comes close, to more than 0.0018 after a second, but does not cross, so its phases and
    // filter must still be at zero.
    Synth synth;
    synth.setPurrTarget(0.0019f);
    const auto quiet = renderMono(synth, 48000);
    for (float x : quiet)
        ASSERT_EQ(x, 0.0f);
    EXPECT_GT(synth.state().purr, 0.0018f);
    EXPECT_EQ(synth.state().purrPhase, 0.0f);
    EXPECT_EQ(synth.state().purrBreath, 0.0f);
    EXPECT_EQ(synth.state().purrLP, 0.0f);

    synth.setPurrTarget(1.0f);
    EXPECT_GT(peak(renderMono(synth, 48000)), 0.01f);
    const float breath = synth.state().purrBreath;
    EXPECT_GT(breath, 0.0f);

    // Fading out: once below the threshold the purr's phases keep where they stopped.
    synth.setPurrTarget(0.0f);
    // From nearly 1 the level needs about 31000 samples to fall to 0.002, so this second contains
    // the stop. The snapshot that follows is then taken from a purr already standing still.
    renderMono(synth, 48000);
    ASSERT_LE(synth.state().purr, 0.002f);
    const Synth::State stopped = synth.state();
    for (float x : renderMono(synth, 24000))
        ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(synth.state().purrPhase, stopped.purrPhase);
    EXPECT_EQ(synth.state().purrBreath, stopped.purrBreath);
    EXPECT_EQ(synth.state().purrLP, stopped.purrLP);
}

// A level moves by a fixed fraction of the remaining distance per sample, so after n samples it is
// 1 - exp(-n * fraction). The motor's fraction is 0.00036 and 1/0.00036 is about 2778, which gives
// 0.63; load reaches about 0.67 and roar 0.28.
TEST(Synth, LevelsGlideTowardsTheirTargets)
{
    Synth synth;
    synth.setMotorTarget(1.0f);
    synth.setLoadTarget(1.0f);
    synth.setRoarTarget(1.0f);
    renderMono(synth, 2778); // about one time constant of the motor
    EXPECT_NEAR(synth.state().motor, 1.0f - std::exp(-1.0f), 0.01f);
    EXPECT_NEAR(synth.state().load, 1.0f - std::exp(-2778.0f * 0.0004f), 0.01f);
    EXPECT_NEAR(synth.state().roar, 1.0f - std::exp(-2778.0f * 0.00012f), 0.01f);
    renderMono(synth, 10 * 48000);
    EXPECT_NEAR(synth.state().motor, 1.0f, 1e-4f);
    // Hum phases and the vibrato stay within one cycle however long the sound runs.
    for (float p : {synth.state().phase, synth.state().phase2, synth.state().phase3, synth.state().flutter}) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 1.0f);
    }
}

TEST(Synth, HumPitchFollowsMotorAndLoad)
{
    // Count upward zero crossings of the hum's fundamental phase: F = 96 + 34 motor − 26 load.
    struct Case {
        float motor, load, hz;
    };
    for (const Case c : {Case{1.0f, 0.0f, 130.0f}, Case{1.0f, 1.0f, 104.0f}}) {
        Synth synth;
        synth.setMotorTarget(c.motor);
        synth.setLoadTarget(c.load);
        // Twenty seconds let motor and load settle, so the pitch no longer glides while it is
        // counted.
        renderMono(synth, 20 * 48000);
        float before = synth.state().phase;
        int wraps = 0;
        for (int i = 0; i < 48000; ++i) {
            // Rendering one sample at a time shows each wrap as a drop in the phase, and one
            // second of them gives the pitch in Hz. The tolerance of 1.5 leaves room for the
            // vibrato and for a cycle cut off at either end.
            renderMono(synth, 1);
            if (synth.state().phase < before)
                ++wraps;
            before = synth.state().phase;
        }
        EXPECT_NEAR(static_cast<float>(wraps), c.hz, 1.5f);
    }
}

} // namespace
