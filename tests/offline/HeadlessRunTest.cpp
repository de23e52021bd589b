// The headless run through the real program, without a display: frame dumps, the film with its
// sound, the scripted choice, the printed lines, and the writer's failure.

#include "offline/support/FilmProbe.h"
#include "offline/support/PlumetaRun.h"

#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace korvel {
namespace {

using namespace offlinetest;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Starts the program as a separate process for each render and judges it by its exit status, its
// two output streams and the files it leaves in a temporary folder. The patterns here and lastLine
// pick the printed report apart, while films are probed or decoded after the process has ended.
// Success is asserted before any file is opened, so a failed run shows its error text and not a
// puzzling missing picture. Most runs are drawn at a reduced pixel scale; the simulated time is
// set by the flags.
const std::regex endLine(R"(end t=\d+\.\ds phase=[a-zA-Z]+ collected=\d+/\d+ wall=\d+\.\ds)");
// The time is padded with blanks to four places before the point, as in "   1.0s  undocking
// left=42 bin=0 collected=0". Two blanks set the phase name apart, and the phase search in
// ScriptedEnd relies on them.
const std::regex phaseLine(R"([ \d]{3}\d\.\ds  [a-zA-Z]+  left=\d+ bin=\d+ collected=\d+)");

// Gives an empty string when nothing was printed, so a silent run fails the comparison and back()
// is not called on an empty list.
std::string lastLine(const std::string& out)
{
    auto all = lines(out);
    return all.empty() ? std::string() : all.back();
}

TEST(HeadlessRun, DumpsTheTwoFramesAtTheirSizeAndStopsAfterThem)
{
    TempDir work;
    // The later time comes first on purpose of the check: both files must appear whatever the
    // order of the list. The end line shows one decimal, so a stop just past 1.01 still reads
    // t=1.0s.
    auto r = runPlumeta(work, { "--dump", "1.01,1.0", "--seconds", "3", "--out", work.path().string(), "--plain-floor" });
    ASSERT_TRUE(r.succeeded()) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : { "f_001.00.png", "f_001.01.png" }) {
        QImage png(QString::fromStdString((work / name).string()));
        ASSERT_FALSE(png.isNull()) << name;
        EXPECT_EQ(png.width(), screenWidth) << name;
        EXPECT_EQ(png.height(), screenHeight) << name;
    }
    // The run ended on the frame of the second dump, long before the three seconds.
    EXPECT_THAT(lastLine(r.out), testing::StartsWith("end t=1.0s phase=dropping collected=0/42 wall="));
    EXPECT_TRUE(std::regex_match(lastLine(r.out), endLine)) << lastLine(r.out);
}

TEST(HeadlessRun, CropsEveryDumpAndWidensTheWindowToWholePixels)
{
    TempDir work;
    // The empty piece between the two commas is dropped, which leaves 10.5, 20, 300 and 200. The
    // window is counted in pixels of the scaled picture: although the scale shrinks the frame to
    // 640 × 360, the crop keeps its size of about 300 × 200.
    auto r = runPlumeta(work, { "--dump", "0.5", "--crop", "10.5,20,300,,200", "--out", work.path().string(),
                                "--pixel-scale", smallScale, "--plain-floor" });
    ASSERT_TRUE(r.succeeded()) << r.err;
    QImage png(QString::fromStdString((work / "f_000.50.png").string()));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.width(), 301); // 10.5 … 310.5 covers the pixels 10 … 310
    // The vertical edges, 20 and 220, are whole already, so the height is not widened.
    EXPECT_EQ(png.height(), 200);
}

TEST(HeadlessRun, FilmIsH264AtTheSizeWithBt709TagsAndAacSound)
{
    TempDir work;
    const auto film = work / "v.mp4";
    auto r = runPlumeta(work, { "--video", film.string(), "--seconds", "2", "--pixel-scale", smallScale });
    ASSERT_TRUE(r.succeeded()) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lastLine(r.out), "video 2 ok");
    auto info = filmtest::probe(film);
    ASSERT_TRUE(info.video);
    EXPECT_EQ(info.video->codec, "h264");
    EXPECT_EQ(info.video->width, 640);
    EXPECT_EQ(info.video->height, 360);
    // 2 s at 60 frames a second. The frame count, the rate and the duration are checked apart,
    // since a wrong time base could leave the count right and the length wrong.
    EXPECT_EQ(info.video->frames, 120);
    EXPECT_DOUBLE_EQ(info.video->fps, 60.0);
    EXPECT_NEAR(info.video->duration, 2.0, 1e-6);
    EXPECT_TRUE(info.video->everyPacketOneFrame);
    EXPECT_EQ(info.video->pixelFormat, "yuv420p");
    EXPECT_EQ(info.video->primaries, "bt709");
    EXPECT_EQ(info.video->transfer, "bt709");
    EXPECT_EQ(info.video->matrix, "bt709");
    ASSERT_TRUE(info.audio);
    EXPECT_EQ(info.audio->codec, "aac");
    EXPECT_EQ(info.audio->sampleRate, 48000);
    EXPECT_EQ(info.audio->channels, 2);
    // Sound is coded in blocks of 1024 samples, so its end may miss the picture's by up to one
    // block, 1024 / 48000 ≈ 0.021 s.
    EXPECT_NEAR(info.audio->duration, 2.0, 1024.0 / 48000.0);
}

TEST(HeadlessRun, OddPixelSizesMakeAFilmRoundedDownToEven)
{
    TempDir work;
    const auto film = work / "odd.mp4";
    // 1600 × 0.40125 = 642, 900 × 0.40125 = 361.125: the film is 642 × 360.
    auto r = runPlumeta(work, { "--video", film.string(), "--seconds", "0.1", "--pixel-scale", "0.40125" });
    ASSERT_TRUE(r.succeeded()) << r.err;
    auto info = filmtest::probe(film);
    ASSERT_TRUE(info.video);
    EXPECT_EQ(info.video->width, 642);
    // 361.125 gives 361 whole pixels, which is odd; 4:2:0 halves the colour planes both ways, so
    // the film drops to 360.
    EXPECT_EQ(info.video->height, 360);
}

TEST(HeadlessRun, NoSecondsEndsAtOnceAndFinishesAnEmptyFilm)
{
    TempDir work;
    const auto film = work / "none.mp4";
    auto r = runPlumeta(work, { "--video", film.string(), "--seconds", "0", "--pixel-scale", smallScale });
    ASSERT_TRUE(r.succeeded()) << r.err;
    auto out = lines(r.out);
    // Exactly two lines: with no time to simulate there is no phase line, but the film is still
    // closed and its status reported.
    ASSERT_THAT(out, SizeIs(2));
    EXPECT_THAT(out[0], testing::StartsWith("end t=0.0s phase=dropping collected=0/42 wall="));
    EXPECT_EQ(out[1], "video 2 ok");
}

// Compares decoded pictures, not file bytes, so the test holds the rendering and coding of the
// frames to be repeatable and says nothing about the container.
TEST(HeadlessRun, TwoRendersOfTheSameFilmDecodeToTheSameFrames)
{
    TempDir work;
    std::vector<std::vector<filmtest::Picture>> decoded;
    for (const char* name : { "a.mp4", "b.mp4" }) {
        auto r = runPlumeta(work, { "--video", (work / name).string(), "--seconds", "1", "--pixel-scale", smallScale });
        ASSERT_TRUE(r.succeeded()) << r.err;
        decoded.push_back(filmtest::decode(work / name));
    }
    // 1 s at 60 frames a second. Without this check two films that both decoded to nothing would
    // count as equal; the size comparison after it keeps the index valid for the second film.
    ASSERT_THAT(decoded[0], SizeIs(60));
    ASSERT_EQ(decoded[0].size(), decoded[1].size());
    for (std::size_t i = 0; i < decoded[0].size(); ++i)
        EXPECT_TRUE(decoded[0][i] == decoded[1][i]) << "frame " << i;
}

// To the end of the robot's work: about 63 s of simulation on the standard desk, drawn small.
struct ChoiceCase {
    // Added behind the common arguments in the test body.
    std::vector<std::string> flags;
    // Number of "chose" lines the run must print: 1 when the scripted choice is used, 0 when
    // --skip lets the simulation discard without asking.
    std::size_t choiceLines;
};

class ScriptedEnd : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ScriptedEnd, PrintsOneChoiceLineUnlessTheSimulationDiscardedByItself)
{
    TempDir work;
    // --dump puts the program into its render mode, but 500 s lies beyond the limit of 66 s, so
    // the run is not ended by a finished dump and goes on until --seconds stops it.
    std::vector<std::string> args = { "--dump", "500", "--out", work.path().string(), "--pixel-scale", "0.25",
                                      "--plain-floor", "--far-pull", "10", "--seconds", "66" };
    args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
    auto r = runPlumeta(work, args);
    ASSERT_TRUE(r.succeeded()) << r.err;
    EXPECT_EQ(r.err, "");

    EXPECT_THAT(linesStarting(r.out, "chose "), SizeIs(GetParam().choiceLines));
    for (const auto& l : linesStarting(r.out, "chose "))
        EXPECT_TRUE(std::regex_match(l, std::regex(R"(chose trash bag [0-9.e-]+)"))) << l;
    auto putBack = linesStarting(r.out, "before putback: ");
    // Asserted, not expected, because the first element is read right after it; the same holds for
    // the far pull below.
    ASSERT_THAT(putBack, SizeIs(1));
    EXPECT_TRUE(std::regex_match(putBack[0], std::regex(R"(before putback: discarded trash bag [0-9.e-]+ draining (true|false))")))
        << putBack[0];
    auto pulls = linesStarting(r.out, "far pull from ");
    ASSERT_THAT(pulls, SizeIs(1));
    EXPECT_TRUE(std::regex_match(pulls[0], std::regex(R"(far pull from \d+ and \d+ points)"))) << pulls[0];

    // Every other line is a phase line, in the run's order, ending with the end line.
    std::vector<std::string> phases;
    // Lines with a known prefix are checked on their own and skipped here, so a new kind of line
    // in the output fails the phase pattern until its prefix is added to this list.
    for (const auto& l : lines(r.out)) {
        if (l.starts_with("chose ") || l.starts_with("before putback: ") || l.starts_with("far pull ")
            || l.starts_with("end t="))
            continue;
        EXPECT_TRUE(std::regex_match(l, phaseLine)) << l;
        std::smatch m;
        // Takes the name between the two double blanks: "undocking" from "   1.0s  undocking
        // left=42 …". The match points into l, so the name is copied into phases before the loop
        // moves on.
        std::regex_search(l, m, std::regex("s  ([a-zA-Z]+)  "));
        phases.push_back(m[1]);
    }
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), "undocking");
    // The limit of 66 s falls after the robot's work but before the run finishes, so the last
    // phase reached is the putting back. A change to the simulation's timing can move this.
    EXPECT_EQ(phases.back(), "puttingBack");
    EXPECT_TRUE(std::regex_match(lastLine(r.out), endLine)) << lastLine(r.out);
}

INSTANTIATE_TEST_SUITE_P(Choices, ScriptedEnd,
                         testing::Values(ChoiceCase { { "--choose", "1" }, 1 },
                                         ChoiceCase { { "--choose", "1", "--skip" }, 0 }));

TEST(HeadlessRun, AWriterThatFailsEndsWithStatusOneAndOneErrorLine)
{
    TempDir work;
    const auto film = work / "full.mp4";
    // The limit on file size makes the writer fail while the program itself goes on, so the error
    // path can be seen to its end.
    auto r = runPlumetaWithFileLimit(work, { "--video", film.string(), "--seconds", "2", "--pixel-scale", smallScale }, 256);
    // Checked first, since an exit status means nothing if the process never started.
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_THAT(lines(r.err), SizeIs(1)) << r.err;
    EXPECT_THAT(lines(r.err)[0], testing::StartsWith("plumeta: "));
    // The film's line is printed on failure too, with status 3 where a completed film has 2.
    EXPECT_THAT(lastLine(r.out), testing::StartsWith("video 3 "));
}

} // namespace
} // namespace korvel
