// The film writer on its own: colours survive the trip through 4:2:0 YUV with the matrix the film is
// tagged with, sizes are rounded down to even, and sound comes out as long as it went in.

#include "Korvel/offline/FilmWriter.h"
#include "fixtures/TempHome.h"
#include "offline/support/FilmProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace korvel {
namespace {

// Drives the writer directly and reads the finished file back with a probe and a decoder, so the
// checks rest on the file itself. Every test fills a FilmSettings, creates a writer inside its own
// TempDir, appends frames or sound, and calls finish before the file is opened. ColourCase feeds
// SolidFilm, which runs once for each colour with the BT.709 flag on or off. The tests share no
// state, so their order does not matter.
struct ColourCase {
    const char* name;
    std::uint8_t r, g, b;
    bool bt709;
};

class SolidFilm : public testing::TestWithParam<ColourCase> {};

TEST_P(SolidFilm, FirstDecodedFrameIsTheColourWithinFour)
{
    const ColourCase c = GetParam();
    TempDir work;
    const auto file = work / "solid.mp4";
    FilmSettings s;
    s.width = 64;
    s.height = 48;
    s.bitRate = 2'000'000;
    s.bt709 = c.bt709;
    auto writer = FilmWriter::create(file, s);
    std::vector<std::uint8_t> bgra;
    // Pixels go in as blue, green, red, alpha, the reverse of the field order in ColourCase; the
    // decoded picture is read back in the same order below.
    for (int i = 0; i < 64 * 48; ++i)
        bgra.insert(bgra.end(), { c.b, c.g, c.r, 255 });
    for (int f = 0; f < 10; ++f)
        ASSERT_TRUE(writer->appendFrame(bgra.data(), 64 * 4, f));
    ASSERT_EQ(writer->finish(), FilmWriter::Status::completed) << writer->error();

    auto info = filmtest::probe(file);
    ASSERT_TRUE(info.video);
    EXPECT_EQ(info.video->matrix, c.bt709 ? "bt709" : "unknown");
    EXPECT_EQ(info.video->primaries, c.bt709 ? "bt709" : "unknown");
    EXPECT_FALSE(info.audio);
    auto frames = filmtest::decode(file, 1);
    ASSERT_EQ(frames.size(), 1u);
    const auto& px = frames[0].bgra;
    // Byte offset of the pixel at row 24, column 32: (24 × 64 + 32) × 4 = 6272. The tolerance of 4
    // leaves room for the rounding of YUV and the loss of the coder.
    const std::size_t mid = (std::size_t(24) * 64 + 32) * 4;
    EXPECT_NEAR(px[mid + 2], c.r, 4) << "red";
    EXPECT_NEAR(px[mid + 1], c.g, 4) << "green";
    EXPECT_NEAR(px[mid + 0], c.b, 4) << "blue";
}

INSTANTIATE_TEST_SUITE_P(Colours, SolidFilm,
                         testing::Values(ColourCase { "red709", 220, 30, 20, true }, ColourCase { "blue709", 20, 40, 230, true },
                                         ColourCase { "green709", 40, 200, 60, true },
                                         ColourCase { "orange709", 240, 150, 40, true },
                                         ColourCase { "red601", 220, 30, 20, false },
                                         ColourCase { "blue601", 20, 40, 230, false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilmWriter, RoundsOddSizesDownToEven)
{
    TempDir work;
    FilmSettings s;
    s.width = 65;
    s.height = 49;
    s.bitRate = 1'000'000;
    auto writer = FilmWriter::create(work / "odd.mp4", s);
    EXPECT_EQ(writer->width(), 64);
    EXPECT_EQ(writer->height(), 48);
    std::vector<std::uint8_t> bgra(std::size_t(65) * 49 * 4, 128);
    // The stride is that of the 65-pixel source row, not of the 64-pixel film. With 64 * 4 each
    // row would start one pixel too early and the picture would shear.
    ASSERT_TRUE(writer->appendFrame(bgra.data(), 65 * 4, 0));
    ASSERT_EQ(writer->finish(), FilmWriter::Status::completed);
    auto info = filmtest::probe(work / "odd.mp4");
    EXPECT_EQ(info.video->width, 64);
    EXPECT_EQ(info.video->height, 48);
}

TEST(FilmWriter, SoundInBlocksOfAnyLengthComesOutWhole)
{
    TempDir work;
    FilmSettings s;
    // Width and height are left at their defaults and sound is switched on, which gives a file
    // with a sound track and no picture track.
    s.sound = true;
    s.container = "ipod";
    auto writer = FilmWriter::create(work / "s.m4a", s);
    // 800 counts samples per channel, so the block holds 2 × 800 floats. 800 is no multiple of the
    // 1024 samples in an AAC frame, so blocks and coder frames do not line up.
    std::vector<float> block(2 * 800, 0.25f);
    for (int i = 0; i < 90; ++i) // 72 000 samples: 1.5 s
        ASSERT_TRUE(writer->appendSound(block.data(), 800));
    ASSERT_EQ(writer->finish(), FilmWriter::Status::completed);
    auto info = filmtest::probe(work / "s.m4a");
    EXPECT_FALSE(info.video);
    ASSERT_TRUE(info.audio);
    EXPECT_EQ(info.audio->codec, "aac");
    EXPECT_EQ(info.audio->sampleRate, 48000);
    EXPECT_EQ(info.audio->channels, 2);
    // One AAC frame of 1024 samples, about 0.021 s, is the most the length may be off.
    EXPECT_NEAR(info.audio->duration, 1.5, 1024.0 / 48000.0);
    EXPECT_NEAR(double(info.audio->bitRate), 192000.0, 40000.0);
}

TEST(FilmWriter, ReplacesAFileAtItsPathAndRefusesAFolderItCannotWriteIn)
{
    TempDir work;
    const auto file = work / "old.mp4";
    // The old file holds text, so a probe that finds one video frame proves that its content was
    // replaced.
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("not a film", f);
    std::fclose(f);
    FilmSettings s;
    s.width = 32;
    s.height = 32;
    s.bitRate = 500'000;
    auto writer = FilmWriter::create(file, s);
    std::vector<std::uint8_t> bgra(32 * 32 * 4, 60);
    writer->appendFrame(bgra.data(), 32 * 4, 0);
    EXPECT_EQ(writer->finish(), FilmWriter::Status::completed);
    EXPECT_EQ(filmtest::probe(file).video->frames, 1);

    // A folder that does not exist already fails in create, as an exception; no frame has to be
    // appended to find out.
    EXPECT_THROW(FilmWriter::create(work / "missing" / "x.mp4", s), FilmError);
}

} // namespace
} // namespace korvel
