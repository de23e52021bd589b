// The mood and fight clips, short: a one-second mood clip is 60 frames with its sound attached and
// nothing left beside it; a fight clip whose cat never comes to fight writes no film.

#include "Korvel/offline/CatTest.h"
#include "fixtures/TempHome.h"
#include "offline/support/FilmProbe.h"

#include "offline/support/OfflineGui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace korvel {
namespace {

using offlinetest::ensureGui;

std::string lastLine(const std::string& out)
{
    auto end = out.find_last_not_of('\n');
    auto start = out.find_last_of('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(CatClips, AOneSecondMoodClipIsSixtyFramesWithItsSoundAndNoLeftovers)
{
    ensureGui();
    TempDir work;
    const auto to = work / "mood-loaf.mp4";
    testing::internal::CaptureStdout();
    CatTest::moodClip(CatActor::Mood::loaf, 1.0f, to.string(), std::nullopt, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(lastLine(out), std::regex(R"(mood-loaf\.mp4 \d+\.\d\d ms per frame, status 2)"))) << out;
    auto info = filmtest::probe(to);
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.video->width, 1920);
    EXPECT_EQ(info.video->height, 1080);
    EXPECT_EQ(info.video->frames, 60);
    EXPECT_EQ(info.video->matrix, "unknown");
    EXPECT_NEAR(info.audio->duration, 1.0, 1024.0 / 48000.0);
    EXPECT_FALSE(std::filesystem::exists(work / "mood-loaf.mp4.video.mp4"));
    EXPECT_FALSE(std::filesystem::exists(work / "mood-loaf.mp4.audio.m4a"));
}

TEST(CatClips, AFightClipWithNoFightWritesNoFilm)
{
    ensureGui();
    TempDir work;
    const auto to = work / "fight.mp4";
    testing::internal::CaptureStdout();
    CatTest::fightClip(to.string(), 1.0f); // the cat is still on its way in after one second
    EXPECT_EQ(lastLine(testing::internal::GetCapturedStdout()), "fight clip 0 frames, status 2");
    EXPECT_FALSE(std::filesystem::exists(to));
    EXPECT_FALSE(std::filesystem::exists(work / "fight.mp4.video.mp4"));
    EXPECT_FALSE(std::filesystem::exists(work / "fight.mp4.audio.m4a"));
}

} // namespace
} // namespace korvel
