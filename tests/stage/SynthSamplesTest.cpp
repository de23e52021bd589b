// The cat samples read from a resource folder of the test's own: one good stereo file, one damaged,
// one empty and one missing. The samples are read once per process, so every test here sees the
// same folder.
#include "Korvel/stage/Synth.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using korvel::Synth;

namespace {

void put16(std::ofstream& f, std::uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(b, 2);
}

void put32(std::ofstream& f, std::uint32_t v)
{
    put16(f, static_cast<std::uint16_t>(v & 0xffff));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit PCM WAV file at 48 kHz with interleaved frames.
void writeWav(const std::filesystem::path& path, int channels, const std::vector<std::int16_t>& interleaved)
{
    std::ofstream f(path, std::ios::binary);
    const auto bytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, static_cast<std::uint16_t>(channels));
    put32(f, 48000);
    put32(f, static_cast<std::uint32_t>(48000 * 2 * channels));
    put16(f, static_cast<std::uint16_t>(2 * channels));
    put16(f, 16);
    f.write("data", 4);
    put32(f, bytes);
    for (std::int16_t v : interleaved)
        put16(f, static_cast<std::uint16_t>(v));
}

constexpr int kFrames = 4800;

std::int16_t leftValue(int i) { return static_cast<std::int16_t>((i * 37) % 20000 - 10000); }

// Makes the folder and points the synthesizer at it before anything reads the samples.
const std::array<std::vector<float>, 4>& bank()
{
    static const std::unique_ptr<korvel::TempDir> dir = [] {
        auto d = std::make_unique<korvel::TempDir>();
        std::vector<std::int16_t> stereo;
        for (int i = 0; i < kFrames; ++i) {
            stereo.push_back(leftValue(i));
            stereo.push_back(static_cast<std::int16_t>(30000)); // a right channel that must be ignored
        }
        writeWav(d->path() / "meow-1.wav", 2, stereo);
        std::ofstream(d->path() / "meow-2.wav", std::ios::binary) << "RIFF this is not a sound file at all";
        writeWav(d->path() / "meow-3.wav", 1, {});
        setenv("PLUMETA_RESOURCES_DIR", d->path().c_str(), 1);
        return d;
    }();
    (void)dir;
    return Synth::meows();
}

TEST(SynthSamples, FirstChannelOfAStereoFileAsFloats)
{
    const auto& s = bank()[0];
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(s[static_cast<std::size_t>(i)], static_cast<float>(leftValue(i)) / 32768.0f) << i;
}

TEST(SynthSamples, DamagedEmptyOrMissingFilesGiveEmptyEntries)
{
    EXPECT_TRUE(bank()[1].empty()) << "damaged";
    EXPECT_TRUE(bank()[2].empty()) << "no frames";
    EXPECT_TRUE(bank()[3].empty()) << "missing";
}

TEST(SynthSamples, MeowOfAnEmptySampleQueuesNothing)
{
    bank();
    Synth synth;
    synth.meow(1, 1.0f, 0.85f);
    synth.meow(2, 1.0f, 0.85f);
    synth.meow(3, 1.0f, 0.85f);
    EXPECT_TRUE(synth.pending().empty());
    synth.meow(0, 2.0f, 0.5f);
    ASSERT_EQ(synth.pending().size(), 1u);
    EXPECT_EQ(synth.pending()[0].dur, (static_cast<float>(kFrames) / 48000.0f) / 2.0f);
}

TEST(SynthSamples, SampleVoiceOfAnEmptySampleIsSilent)
{
    bank();
    Synth synth;
    const Synth::Voice v{.kind = Synth::Voice::sample, .dur = 0.01f, .f0 = 1.0f, .f1 = 3.0f, .amp = 1.0f};
    synth.enqueue(std::span<const Synth::Voice>(&v, 1));
    std::vector<float> l(600), r(600);
    synth.render(600, l.data(), r.data());
    for (float x : l)
        ASSERT_EQ(x, 0.0f);
    EXPECT_TRUE(synth.voices().empty());
}

} // namespace
