// The floor picture: the gradient, the configured picture file, and what a desktop setting may name.

#include "support/StageSupport.h"

#include "Korvel/stage/Wallpaper.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

using namespace korvel;
using namespace korvel::stagetest;

namespace {

// The size is cut down to whole pixels, 1600.7 to 1600. Row 0 is the top, so (0, 899) is the
// bottom left corner, where the gradient starts; the tolerance of 2 allows for corner pixels not
// lying exactly on its ends.
TEST(Wallpaper, FallbackRunsFromDeepBlueToMutedViolet)
{
    ensureGui();
    Bitmap b = Wallpaper::fallback({ 1600.7f, 900.2f });
    EXPECT_EQ(b.width(), 1600);
    EXPECT_EQ(b.height(), 900);
    BGRA bottomLeft = b.pixel(0, 899), topRight = b.pixel(1599, 0);
    EXPECT_NEAR(bottomLeft.r, 33, 2);
    EXPECT_NEAR(bottomLeft.g, 56, 2);
    EXPECT_NEAR(bottomLeft.b, 107, 2);
    EXPECT_NEAR(topRight.r, 107, 2);
    EXPECT_NEAR(topRight.g, 82, 2);
    EXPECT_NEAR(topRight.b, 128, 2);
    EXPECT_EQ(bottomLeft.a, 255);
}

// A desktop setting as text, and the path it must give; no path means the setting must be refused.
struct SettingCase {
    const char* value;
    std::optional<std::string> path;
};

class Setting : public testing::TestWithParam<SettingCase> {};

TEST_P(Setting, OnlyFileLocations)
{
    auto got = Wallpaper::pictureFromSetting(GetParam().value);
    // The message in the second branch is built only when the check fails, and then got holds a
    // path to print.
    if (GetParam().path)
        EXPECT_EQ(got, std::filesystem::path(*GetParam().path));
    else
        EXPECT_FALSE(got) << got->string();
}

// Quotes and the trailing newline are stripped and %20 becomes a space. Refused are other schemes,
// a bare path, an empty value, a file URL whose first part is a host rather than a folder, and
// %00, which would put a null character into the path.
INSTANTIATE_TEST_SUITE_P(Cases, Setting,
                         testing::Values(SettingCase { "'file:///usr/share/backgrounds/a%20b.jpg'\n", "/usr/share/backgrounds/a b.jpg" },
                                         SettingCase { "file:///home/ana/fondo.png", "/home/ana/fondo.png" },
                                         SettingCase { "'https://example.org/x.jpg'", std::nullopt },
                                         SettingCase { "'/plain/path.jpg'", std::nullopt },
                                         SettingCase { "''", std::nullopt },
                                         SettingCase { "'file://relative.jpg'", std::nullopt },
                                         SettingCase { "'file:///a%00b.jpg'", std::nullopt }));

TEST(Wallpaper, PictureFileIsZoomedToFillTheScreen)
{
    ensureGui();
    // The process number keeps test processes running side by side out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("plumeta-wall-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Twice as wide as high, for a square target: filling it takes a scale of 1.6, giving 320 by
    // 160 with the sides cut. Fitting it inside would give 160 by 80 and leave bars, which pixel
    // (0, 0) would show.
    QImage pic(200, 100, QImage::Format_RGB32);
    pic.fill(QColor(200, 30, 40));
    ASSERT_TRUE(pic.save(QString::fromStdString((dir / "wall.png").string())));
    auto b = Wallpaper::loadPicture(dir / "wall.png", 160, 160);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 160);
    EXPECT_EQ(b->pixel(0, 0), (BGRA { 40, 30, 200, 255 })); // no black bars: the picture covers it
    // A file that is not a picture gives nothing, so the caller takes the gradient.
    std::ofstream(dir / "not.png") << "not a picture";
    EXPECT_FALSE(Wallpaper::loadPicture(dir / "not.png", 160, 160));
    EXPECT_FALSE(Wallpaper::loadPicture(dir / "absent.png", 160, 160));
    std::filesystem::remove_all(dir);
}

} // namespace
