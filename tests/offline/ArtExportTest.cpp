// The robot sheet and the dock pictures, through the real program without a display.

#include "offline/support/PlumetaRun.h"

#include <QImage>

#include <gtest/gtest.h>

#include <regex>

namespace korvel {
namespace {

using namespace offlinetest;

QImage load(const std::filesystem::path& file) { return QImage(QString::fromStdString(file.string())); }

TEST(ArtExport, WritesTheSheetAndBothDocksAndPrintsTheDockCentre)
{
    TempDir work;
    auto r = runPlumeta(work, { "--export-art", work.path().string() });
    ASSERT_TRUE(r.succeeded()) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(dock centre in points: \([0-9.]+, [0-9.]+\) of \(330, 480\) robot radius: 92\n)")))
        << r.out;

    const QImage sheet = load(work / "robot-sheet.jpg");
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), 2400);
    EXPECT_EQ(sheet.height(), 2400);
    // Every cell's corner is the sheet's own grey (0.55), so the cells join without seams.
    for (int i : { 0, 7, 8, 63 }) {
        const QColor c = sheet.pixelColor((i % 8) * 300 + 4, (i / 8) * 300 + 4);
        EXPECT_NEAR(c.red(), 140, 4) << "cell " << i;
        EXPECT_NEAR(c.green(), 140, 4) << "cell " << i;
        EXPECT_NEAR(c.blue(), 140, 4) << "cell " << i;
    }
    // The robot sits in the middle of each cell: its centre is not the background grey.
    const QColor middle = sheet.pixelColor(150, 150);
    EXPECT_GT(std::abs(middle.red() - 140) + std::abs(middle.green() - 140) + std::abs(middle.blue() - 140), 20);

    const QImage empty = load(work / "dock-empty.png");
    const QImage full = load(work / "dock-full.png");
    ASSERT_FALSE(empty.isNull());
    ASSERT_FALSE(full.isNull());
    for (const QImage* dock : { &empty, &full }) {
        EXPECT_EQ(dock->width(), 660);
        EXPECT_EQ(dock->height(), 960);
        EXPECT_TRUE(dock->hasAlphaChannel());
        EXPECT_EQ(dock->pixelColor(0, 0).alpha(), 0) << "transparent background";
    }
    EXPECT_NE(empty, full) << "the bag fill differs";
}

TEST(ArtExport, AFolderThatCannotBeWrittenEndsWithStatusOneAndOneLine)
{
    TempDir work;
    auto r = runPlumeta(work, { "--export-art", (work / "missing").string() });
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

} // namespace
} // namespace korvel
