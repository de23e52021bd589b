// Joining a silent film and the synthesizer's sound: the sound is cut at the film's end (to within
// one AAC frame), a shorter sound ends early, old files are replaced, and the intermediate files
// go away only on success.

#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/ThanksVideo.h"
#include "fixtures/TempHome.h"
#include "offline/support/FilmProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace korvel {
namespace {

// About 21.3 ms: AAC stores sound in blocks of 1024 samples, so a cut can miss the wanted time by
// up to one block.
constexpr double aacFrame = 1024.0 / 48000.0;

// Writes a tiny film of plain greys, each frame 4 levels brighter than the last; with 60 frames
// the final value is 236, still within a byte. The ASSERT returns only from this helper, so a test
// continues after it fails.
void silentFilm(const std::filesystem::path& file, int frames)
{
    FilmSettings s;
    s.width = 64;
    s.height = 36;
    s.bitRate = 1'000'000;
    auto w = FilmWriter::create(file, s);
    std::vector<std::uint8_t> bgra(64 * 36 * 4);
    for (int f = 0; f < frames; ++f) {
        std::fill(bgra.begin(), bgra.end(), std::uint8_t(f * 4));
        w->appendFrame(bgra.data(), 64 * 4, f);
    }
    ASSERT_EQ(w->finish(), FilmWriter::Status::completed);
}

// Samples at 48 kHz, so 0.5 seconds gives 24000 values, with peaks at 0.3.
std::vector<float> tone(double seconds)
{
    std::vector<float> v(std::size_t(seconds * 48000));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 0.3f * std::sin(float(i) * 0.05f);
    return v;
}

// expectedSound is the smaller of soundSeconds and the film's one second.
struct CutCase {
    const char* name;
    double soundSeconds;
    double expectedSound;
};

class Attach : public testing::TestWithParam<CutCase> {};

TEST_P(Attach, SoundRunsToTheShorterOfTheTwoAndTheVideoKeepsItsLength)
{
    TempDir work;
    const auto out = work / "clip.mp4";
    // The video path is passed to attachSound, but the audio path is not: the test relies on it
    // being the output name plus ".audio.m4a".
    const auto video = work / "clip.mp4.video.mp4";
    silentFilm(video, 60);
    // Leftovers of an earlier run are replaced.
    std::ofstream(out) << "old";
    std::ofstream(work / "clip.mp4.audio.m4a") << "old";
    const auto sound = tone(GetParam().soundSeconds);
    ThanksVideo::attachSound(sound, sound, video, out);

    auto info = filmtest::probe(out);
    ASSERT_TRUE(info.video);
    ASSERT_TRUE(info.audio);
    EXPECT_EQ(info.video->frames, 60);
    // Much tighter than the sound's tolerance: neither 1.7 nor 0.5 seconds of sound may change the
    // film's length.
    EXPECT_NEAR(info.video->duration, 1.0, 1e-6);
    EXPECT_EQ(info.audio->codec, "aac");
    EXPECT_NEAR(info.audio->duration, GetParam().expectedSound, aacFrame);
    EXPECT_FALSE(std::filesystem::exists(video));
    EXPECT_FALSE(std::filesystem::exists(work / "clip.mp4.audio.m4a"));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Attach,
                         testing::Values(CutCase { "longerSound", 1.7, 1.0 }, CutCase { "shorterSound", 0.5, 0.5 },
                                         CutCase { "equal", 1.0, 1.0 }),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameterised cases run under the suite name Lengths/Attach, so this plain test can use
// Attach without sharing their fixture.
TEST(Attach, AFailedJoinKeepsTheIntermediateFiles)
{
    TempDir work;
    const auto out = work / "bad.mp4";
    const auto video = work / "bad.mp4.video.mp4";
    // Only the film is unreadable while the sound is valid, so the audio file gets written before
    // the join fails, and both inputs must still be there afterwards.
    std::ofstream(video) << "this is not a film";
    const auto sound = tone(0.5);
    EXPECT_THROW(ThanksVideo::attachSound(sound, sound, video, out), std::exception);
    EXPECT_TRUE(std::filesystem::exists(video));
    EXPECT_TRUE(std::filesystem::exists(work / "bad.mp4.audio.m4a"));
}

} // namespace
} // namespace korvel
