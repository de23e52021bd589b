// The thank-you film, its story pressed into a few hundred frames: a 1920 × 1080 film at 60 fps
// with its sound that ends on the end card, stills every 1.5 s, the progress lines; a missing icon
// is one warning and a card without it; a film that cannot be written fails the mode with one line.

#include "Korvel/core/Resources.h"
#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/ThanksVideo.h"
#include "fixtures/TempHome.h"
#include "offline/support/FilmProbe.h"
#include "offline/support/OfflineGui.h"
#include "offline/support/PlumetaRun.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace korvel {
namespace {

using offlinetest::ensureGui;
using offlinetest::lines;

// Twenty times the simulation steps per frame: the run is over in a few seconds of film, while
// the folders' flight, the landing and the card keep their own timing.
constexpr ThanksVideo::Pace quick { 20, 900 };

std::vector<std::string> matching(const std::vector<std::string>& all, const std::regex& re)
{
    std::vector<std::string> out;
    for (const auto& l : all)
        if (std::regex_match(l, re))
            out.push_back(l);
    return out;
}

std::array<int, 3> rgbAt(const filmtest::Picture& p, int x, int y)
{
    const std::size_t i = (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
    return { p.bgra[i + 2], p.bgra[i + 1], p.bgra[i] };
}

// Pixels clearly darker than the card's white inside a rectangle.
int inkIn(const filmtest::Picture& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            auto [r, g, b] = rgbAt(p, x, y);
            n += (r + g + b) < 3 * 160 ? 1 : 0;
        }
    return n;
}

void keepForALook(const filmtest::Picture& p, const std::string& name)
{
    if (const char* dir = std::getenv("PLUMETA_TEST_PICTURES"))
        QImage(p.bgra.data(), p.width, p.height, p.width * 4, QImage::Format_RGB32)
            .save(QString::fromStdString(std::string(dir) + "/" + name));
}

TEST(ThanksVideo, TheStoryEndsOnTheEndCardWithItsSoundAndStills)
{
    ensureGui();
    TempDir work;
    const auto to = work / "thanks.mp4";
    const auto stills = work / "stills";
    std::filesystem::create_directory(stills);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ThanksVideo::render(to.string(), stills.string(), quick);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "files on the floor: 130 of which folders for the number: 49\n");

    const auto log = lines(err);
    const auto written = matching(log, std::regex(R"(film (\d+\.\d)s written)"));
    ASSERT_EQ(written.size(), 1u) << err;
    const double seconds = std::stod(written[0].substr(5));
    // The phases follow one another, the first change when the robot leaves its first phase, and
    // the run rests done once the robot is home.
    const auto phases = matching(log, std::regex(R"([ \d]{3}\.\ds -> [a-zA-Z]+ left=\d+)"));
    ASSERT_GE(phases.size(), 4u) << err;
    EXPECT_NE(phases.front().find("-> undocking"), std::string::npos) << phases.front();
    EXPECT_NE(phases.back().find("-> done left=0"), std::string::npos) << phases.back();

    const auto info = filmtest::probe(to);
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.video->width, 1920);
    EXPECT_EQ(info.video->height, 1080);
    EXPECT_DOUBLE_EQ(info.video->fps, 60.0);
    const std::int64_t frames = info.video->frames;
    EXPECT_NEAR(double(frames) / 60.0, seconds, 0.05); // the line gives tenths of a second
    EXPECT_LT(frames, quick.frameCap) << "the story did not reach its end";
    // One progress line per second of film.
    EXPECT_EQ(matching(log, std::regex(R"(film \d+s  phase [a-zA-Z]+  left \d+)")).size(),
              std::size_t((frames - 1) / 60 + 1)) << err;
    EXPECT_EQ(info.video->matrix, "bt709");
    EXPECT_EQ(info.audio->channels, 2);
    EXPECT_NEAR(info.audio->duration, double(frames) / 60.0, 1024.0 / 48000.0);
    EXPECT_FALSE(std::filesystem::exists(work / "thanks.mp4.video.mp4"));
    EXPECT_FALSE(std::filesystem::exists(work / "thanks.mp4.audio.m4a"));

    // A still of film time 0 and one of every 1.5 s after it.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(stills))
        ++count;
    EXPECT_EQ(count, std::size_t((frames - 1) / 90 + 1));
    EXPECT_TRUE(std::filesystem::exists(stills / "t000.0.jpg"));
    EXPECT_TRUE(std::filesystem::exists(stills / "t001.5.jpg"));

    // The last frame is the end card: white, the icon in the middle at the top, the title below.
    const auto last = filmtest::decode(to, 1, std::size_t(frames - 1));
    ASSERT_EQ(last.size(), 1u);
    keepForALook(last[0], "thanks-end-card.png");
    for (auto [x, y] : { std::pair { 10, 10 }, { 1900, 1060 }, { 300, 800 } }) {
        auto [r, g, b] = rgbAt(last[0], x, y);
        EXPECT_GT(std::min({ r, g, b }), 245) << x << "," << y;
    }
    EXPECT_GT(inkIn(last[0], 880, 240, 1040, 400), 5000) << "the icon";
    EXPECT_GT(inkIn(last[0], 400, 450, 1520, 550), 3000) << "the title";
    EXPECT_EQ(inkIn(last[0], 0, 0, 1920, 200), 0) << "nothing above the icon";
    // A frame under the first caption, for a look.
    keepForALook(filmtest::decode(to, 1, 40)[0], "thanks-caption.png");
}

// The program's resources in a folder of their own, without the film's icon.
class WithoutIcon {
public:
    WithoutIcon()
    {
        const auto from = resources::find("Shaders.glsl").parent_path();
        for (const auto& e : std::filesystem::directory_iterator(from))
            if (e.path().filename() != ThanksVideo::iconResource)
                std::filesystem::copy(e.path(), m_dir / e.path().filename());
        if (const char* old = std::getenv("PLUMETA_RESOURCES_DIR"))
            m_old = old;
        setenv("PLUMETA_RESOURCES_DIR", m_dir.path().c_str(), 1);
    }
    ~WithoutIcon()
    {
        if (m_old)
            setenv("PLUMETA_RESOURCES_DIR", m_old->c_str(), 1);
        else
            unsetenv("PLUMETA_RESOURCES_DIR");
    }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

TEST(ThanksVideo, AMissingIconIsOneWarningAndTheFilmIsStillWritten)
{
    ensureGui();
    TempDir work;
    const auto to = work / "thanks.mp4";
    std::string err;
    {
        WithoutIcon without;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ThanksVideo::render(to.string(), std::nullopt, { 1, 3 });
        err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    const auto warnings = matching(lines(err), std::regex(R"(plumeta: aviso: .*icon-large\.png.*)"));
    EXPECT_EQ(warnings.size(), 1u) << err;
    const auto info = filmtest::probe(to);
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.video->frames, 3);
}

TEST(ThanksVideo, AFilmThatCannotBeWrittenFailsTheModeWithOneLine)
{
    ensureGui();
    TempDir work;
    const auto to = work / "no-such-folder" / "thanks.mp4";
    testing::internal::CaptureStdout();
    EXPECT_THROW(ThanksVideo::render(to.string(), std::nullopt, { 1, 3 }), FilmError);
    testing::internal::GetCapturedStdout();

    const auto run = offlinetest::runPlumeta(work, { "--thanks-video", to.string() });
    EXPECT_EQ(run.exitStatus, 1);
    const auto errLines = lines(run.err);
    const auto failures = matching(errLines, std::regex(R"(plumeta: .*no-such-folder.*)"));
    EXPECT_EQ(failures.size(), 1u) << run.err;
    EXPECT_EQ(lines(run.out), std::vector<std::string> { "files on the floor: 130 of which folders for the number: 49" });
    EXPECT_FALSE(std::filesystem::exists(to));
}

TEST(ThanksVideo, AWriterThatFailsWhileFramesGoInEndsTheModeWithOneLine)
{
    TempDir work;
    const auto to = work / "thanks.mp4";
    // A file-size limit the first second of film passes: the disk is full in the middle of the film.
    const auto run = offlinetest::runPlumetaWithFileLimit(work, { "--thanks-video", to.string() }, 512);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(offlinetest::linesStarting(run.err, "plumeta: ").size(), 1u) << run.err;
    EXPECT_EQ(offlinetest::linesStarting(run.err, "plumeta: la película " + to.string() + " no se pudo escribir: ").size(), 1u)
        << run.err;
    EXPECT_LT(offlinetest::linesStarting(run.err, "film ").size(), 30u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(to));
}

} // namespace
} // namespace korvel
