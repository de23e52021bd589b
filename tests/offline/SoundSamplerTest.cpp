// The cat sound sampler through the real program: thirteen loudness lines in table order, 23.0 s
// of sound with both channels the same, an old file replaced.

#include "offline/support/FilmProbe.h"
#include "offline/support/PlumetaRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace korvel {
namespace {

using namespace offlinetest;

TEST(SoundSampler, ThirteenCuesInOrderMakeTwentyThreeSecondsOnBothChannels)
{
    TempDir work;
    const auto file = work / "sounds.m4a";
    std::ofstream(file) << "old";
    auto r = runPlumeta(work, { "--cat-sounds", file.string() });
    ASSERT_TRUE(r.succeeded()) << r.err;
    EXPECT_EQ(r.err, "");

    const char* labels[] = { "hiss short", "hiss long", "growl", "paw hits", "meow, bumped", "meow, picked up",
                             "meow, annoyed", "meow, hello", "yowl, running off", "purr", "motor alone",
                             "hiss over motor", "meow over motor" };
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 13u) << r.out;
    for (std::size_t i = 0; i < 13; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(out[i], m, std::regex(R"((.{22}) peak (\d\.\d\d)  rms (\d\.\d\d\d))"))) << out[i];
        std::string label = m[1];
        label.erase(label.find_last_not_of(' ') + 1);
        EXPECT_EQ(label, labels[i]);
        EXPECT_GT(std::stod(m[2]), 0.0) << "every cue sounds: " << out[i];
    }

    auto info = filmtest::probe(file);
    ASSERT_TRUE(info.audio);
    EXPECT_FALSE(info.video);
    EXPECT_EQ(info.audio->sampleRate, 48000);
    EXPECT_EQ(info.audio->channels, 2);
    EXPECT_NEAR(info.audio->duration, 23.0, 1024.0 / 48000.0);
    const auto sound = filmtest::decodeSound(file);
    ASSERT_EQ(sound.left.size(), sound.right.size());
    float diff = 0;
    for (std::size_t i = 0; i < sound.left.size(); ++i)
        diff = std::max(diff, std::abs(sound.left[i] - sound.right[i]));
    // The same samples on both channels: equal after decoding but for the coder's rounding (below -60 dB).
    EXPECT_LT(diff, 1e-3f);
}

} // namespace
} // namespace korvel
