// The live output on SDL's dummy driver, which runs a real audio thread that pulls blocks at the
// device's pace but plays them nowhere.
#include "Korvel/platform/AudioOutput.h"
#include "Korvel/stage/Synth.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <thread>
#include <vector>

using korvel::AudioOutput;
using korvel::Synth;
using namespace std::chrono_literals;

namespace {

// Waits up to five seconds for a condition that the audio thread brings about.
bool eventually(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

class SynthLive : public testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(SynthLive, CallbacksArriveOnAnotherThreadAndNoneAfterClose)
{
    std::atomic<int> calls{0};
    std::atomic<bool> offMainThread{true};
    std::atomic<int> frames{0};
    const auto main = std::this_thread::get_id();
    auto output = std::make_unique<AudioOutput>([&](int n, float* left, float* right) {
        if (std::this_thread::get_id() == main)
            offMainThread = false;
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0.25f;
        frames += n;
        ++calls;
    });
    ASSERT_TRUE(output->running());
    ASSERT_TRUE(eventually([&] { return calls >= 3; }));
    EXPECT_TRUE(offMainThread);
    EXPECT_GE(output->blocks(), 3u);
    EXPECT_GT(frames.load(), 0);

    output.reset();
    const int after = calls;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls, after);
}

TEST_F(SynthLive, RendersTheHooksAndStopsForGood)
{
    Synth synth;
    synth.tick();
    synth.growl();
    synth.setMotorTarget(1.0f);
    synth.setPurrTarget(0.5f);
    synth.startLive();
    ASSERT_NE(synth.engine(), nullptr);
    ASSERT_TRUE(synth.engine()->running());
    // The audio thread takes the queued voices over and keeps pulling blocks.
    ASSERT_TRUE(eventually([&] { return synth.pending().empty() && synth.engine()->blocks() >= 4; }));
    // Hooks keep working while the audio thread renders.
    for (int i = 0; i < 50; ++i) {
        synth.swat();
        synth.setLoadTarget(static_cast<float>(i) / 50.0f);
        synth.setMuted(i % 2 == 0);
    }
    ASSERT_TRUE(eventually([&] { return synth.pending().empty(); }));

    synth.stopLive();
    EXPECT_EQ(synth.engine(), nullptr);
    EXPECT_EQ(synth.motorTarget(), 0.0f);
    EXPECT_EQ(synth.loadTarget(), 0.0f);
    EXPECT_EQ(synth.roarTarget(), 0.0f);
    EXPECT_EQ(synth.purrTarget(), 0.0f);
    EXPECT_GT(synth.state().motor, 0.0f) << "the audio thread rendered";

    // Nothing renders once stopped: the state stands still and queued voices wait for the next start.
    const Synth::State stopped = synth.state();
    const std::vector<Synth::Voice> voices = synth.voices();
    synth.hiss(0.3f);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(synth.state(), stopped);
    EXPECT_EQ(synth.voices(), voices);
    EXPECT_EQ(synth.pending().size(), 1u);

    synth.startLive();
    ASSERT_TRUE(eventually([&] { return synth.pending().empty(); }));
    synth.stopLive();
}

TEST_F(SynthLive, StartingAgainReplacesTheOutput)
{
    Synth synth;
    synth.startLive();
    synth.startLive();
    ASSERT_TRUE(synth.engine()->running());
    ASSERT_TRUE(eventually([&] { return synth.engine()->blocks() >= 2; }));
    synth.stopLive();
    synth.stopLive();
    EXPECT_EQ(synth.engine(), nullptr);
}

TEST_F(SynthLive, DestroyingTheSynthClosesItsOutput)
{
    auto synth = std::make_unique<Synth>();
    synth->startLive();
    ASSERT_TRUE(eventually([&] { return synth->engine()->blocks() >= 2; }));
    synth->thud(1.0f);
    // The callback renders into the Synth: closing must finish before the Synth's members go
    // (the sanitizers see it if not).
    synth.reset();
}

// SDL's disk driver writes what the device plays to a file: the rendered sound, in both channels.
std::vector<float> playToFile(bool muted)
{
    korvel::TempDir dir;
    const auto file = dir / "played.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        Synth synth;
        synth.setMuted(muted);
        synth.hiss(0.8f);
        synth.growl();
        synth.startLive();
        EXPECT_TRUE(synth.engine()->running());
        EXPECT_TRUE(eventually([&] { return synth.engine()->blocks() >= 8; }));
        synth.stopLive();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

TEST(SynthLiveDisk, TheDevicePlaysTheMixInBothChannels)
{
    const auto played = playToFile(false);
    ASSERT_GE(played.size(), 2u * 8u * AudioOutput::blockFrames);
    float peak = 0.0f;
    for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
        ASSERT_EQ(played[i], played[i + 1]) << "frame " << i / 2;
        peak = std::max(peak, std::abs(played[i]));
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 0.55f);
}

TEST(SynthLiveDisk, MutedPlaysExactSilence)
{
    const auto played = playToFile(true);
    ASSERT_GE(played.size(), 2u * 8u * AudioOutput::blockFrames);
    for (float v : played)
        ASSERT_EQ(v, 0.0f);
}

TEST(SynthLiveFailure, AFailedStartIsSilent)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Synth synth;
    synth.tick();
    synth.startLive();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(synth.engine(), nullptr) << "kept either way";
    EXPECT_FALSE(synth.engine()->running());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(synth.engine()->blocks(), 0u);
    EXPECT_EQ(synth.pending().size(), 1u);
    synth.stopLive();
    // Headless rendering is unaffected.
    std::vector<float> l(480), r(480);
    synth.render(480, l.data(), r.data());
    EXPECT_TRUE(synth.pending().empty());
}

// The block filling that the device callback does, on an output whose device did not open.
class AudioOutputFill : public testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "no-such-driver", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(AudioOutputFill, WithoutARenderFunctionWritesSilence)
{
    AudioOutput output{AudioOutput::Render{}};
    ASSERT_FALSE(output.running());
    std::vector<float> block(2 * 700, 0.75f);
    output.fill(block.data(), 700);
    for (float v : block)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioOutputFill, InterleavesChunksLargerThanABlock)
{
    // Left counts up and right down across the whole request, whatever the chunking.
    int next = 0;
    std::vector<int> chunks;
    AudioOutput output([&](int n, float* left, float* right) {
        chunks.push_back(n);
        for (int i = 0; i < n; ++i, ++next) {
            left[i] = static_cast<float>(next);
            right[i] = -static_cast<float>(next);
        }
    });
    const int frames = 2 * AudioOutput::blockFrames + 100;
    std::vector<float> block(2 * static_cast<std::size_t>(frames), 9.0f);
    output.fill(block.data(), frames);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(block[2 * static_cast<std::size_t>(i)], static_cast<float>(i));
        ASSERT_EQ(block[2 * static_cast<std::size_t>(i) + 1], -static_cast<float>(i));
    }
    for (int n : chunks)
        EXPECT_LE(n, AudioOutput::blockFrames);
}

TEST_F(AudioOutputFill, ARenderThatWritesNothingLeavesSilence)
{
    AudioOutput output([](int, float*, float*) {});
    std::vector<float> block(2 * 300, 0.5f);
    output.fill(block.data(), 300);
    for (float v : block)
        ASSERT_EQ(v, 0.0f);
}

} // namespace
