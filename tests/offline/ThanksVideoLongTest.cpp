// The whole thank-you film as the program makes it: the run reaches its card well before the
// safety stop, the film and its sound are one length, a still every 1.5 s, and the last frame is
// the white end card.

#include "fixtures/TempHome.h"
#include "offline/support/FilmProbe.h"
#include "offline/support/PlumetaRun.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace korvel {
namespace {

using offlinetest::lines;
using offlinetest::runPlumeta;

TEST(ThanksVideoLong, TheWholeFilmEndsOnItsCard)
{
    TempDir work;
    const auto to = work / "thanks.mp4";
    const auto stills = work / "stills";
    std::filesystem::create_directory(stills);
    const auto run = runPlumeta(work, { "--thanks-video", to.string(), "--frames", stills.string() });
    ASSERT_TRUE(run.succeeded()) << run.err;
    EXPECT_EQ(lines(run.out), std::vector<std::string> { "files on the floor: 130 of which folders for the number: 49" });

    const auto err = lines(run.err);
    const auto done = std::count_if(err.begin(), err.end(), [](const std::string& l) {
        return std::regex_match(l, std::regex(R"( *\d+\.\ds -> done left=0)"));
    });
    EXPECT_EQ(done, 1) << run.err;
    const auto info = filmtest::probe(to);
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.video->width, 1920);
    EXPECT_EQ(info.video->height, 1080);
    EXPECT_DOUBLE_EQ(info.video->fps, 60.0);
    const std::int64_t frames = info.video->frames;
    EXPECT_LT(frames, 75 * 60);
    EXPECT_NE(std::find(err.begin(), err.end(), fmt::format("film {:.1f}s written", double(frames) / 60.0)), err.end())
        << run.err;
    EXPECT_NEAR(info.audio->duration, double(frames) / 60.0, 1024.0 / 48000.0);

    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(stills))
        ++count;
    EXPECT_EQ(count, std::size_t((frames - 1) / 90 + 1));

    const auto last = filmtest::decode(to, 1, std::size_t(frames - 1));
    ASSERT_EQ(last.size(), 1u);
    for (std::size_t i : { std::size_t(0), last[0].bgra.size() - 4 })
        EXPECT_GT(std::min({ last[0].bgra[i], last[0].bgra[i + 1], last[0].bgra[i + 2] }), 245);
}

} // namespace
} // namespace korvel
