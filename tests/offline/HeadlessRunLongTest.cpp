// Whole runs rendered at full size: the film of a run from the dock to its end, and a run with a cat
// picked up and dropped on the robot. Minutes each; label "long".

#include "offline/support/FilmProbe.h"
#include "offline/support/PlumetaRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace korvel {
namespace {

using namespace offlinetest;
using testing::SizeIs;

TEST(HeadlessRunLong, AWholeRunWithItsChoiceBecomesOneFilmWithSound)
{
    TempDir work;
    const auto film = work / "run.mp4";
    auto r = runPlumeta(work, { "--video", film.string(), "--choose", "1" });
    ASSERT_TRUE(r.succeeded()) << r.err;
    auto out = lines(r.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.back(), "video 2 ok");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out[out.size() - 2], m, std::regex(R"(end t=(\d+\.\d)s phase=finished collected=42/42 wall=.*)")))
        << out[out.size() - 2];
    EXPECT_THAT(linesStarting(r.out, "chose trash "), SizeIs(1));

    auto info = filmtest::probe(film);
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.video->width, screenWidth);
    EXPECT_EQ(info.video->height, screenHeight);
    EXPECT_NEAR(info.video->duration, std::stod(m[1]), 0.06);
    EXPECT_NEAR(info.audio->duration, info.video->duration, 1024.0 / 48000.0);
    EXPECT_TRUE(info.video->everyPacketOneFrame);
}

TEST(HeadlessRunLong, ACatPickedUpAndDroppedOnTheRobotTracesItsStates)
{
    TempDir work;
    auto r = runPlumeta(work, { "--dump", "30", "--out", work.path().string(), "--cat", "3", "--cat-pick", "8",
                                "--cat-on-robot", "--pixel-scale", smallScale, "--plain-floor" });
    ASSERT_TRUE(r.succeeded()) << r.err;
    const auto cat = [&] {
        std::vector<std::string> v;
        for (auto& l : lines(r.out))
            if (l.find("  cat: ") != std::string::npos)
                v.push_back(l);
        return v;
    }();
    EXPECT_FALSE(cat.empty()) << r.out;
    EXPECT_TRUE(std::filesystem::exists(work / "f_030.00.png"));
}

} // namespace
} // namespace korvel
