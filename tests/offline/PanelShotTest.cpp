// The panel snapshots through the real program without a display: nine pictures of the panel's own
// views, the user's settings left exactly as they were, and pictures that cannot be written reported
// while the others are still written.

#include "offline/support/PlumetaRun.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace korvel {
namespace {

using namespace offlinetest;

const char* const shots[] = {
    "panel_ready.png", "panel_running.png", "panel_done.png", "panel_real.png", "panel_disks.png",
    "panel_result.png", "panel_support.png", "panel_thanks.png", "panel_countdown.png",
};

std::filesystem::path settingsFile(const TempDir& work) { return work / "home/.config/Plumeta/defaults.json"; }

QImage load(const std::filesystem::path& file) { return QImage(QString::fromStdString(file.string())); }

// The panel's background, white 0.09.
void expectBackground(const QImage& image, int x, int y, const char* name)
{
    const QColor c = image.pixelColor(x, y);
    EXPECT_EQ(c.red(), 23) << name << " at " << x << "," << y;
    EXPECT_EQ(c.green(), 23) << name;
    EXPECT_EQ(c.blue(), 23) << name;
    EXPECT_EQ(c.alpha(), 255) << name;
}

// Settings the fixtures would change if they were stored: each fixture model reads them, none may
// write them.
struct SettingsCase {
    const char* label;
    std::optional<std::string> settings;
};

class PanelShot : public testing::TestWithParam<SettingsCase> {};

TEST_P(PanelShot, WritesNinePanelsAtTwoPixelsPerPointAndLeavesTheSettingsAsTheyWere)
{
    TempDir work;
    if (GetParam().settings)
        writeTestFile(settingsFile(work), *GetParam().settings);
    const auto folder = work / "shots";
    std::filesystem::create_directory(folder);

    auto r = runPlumeta(work, { "--panel-shot", folder.string() });
    ASSERT_TRUE(r.succeeded()) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    std::vector<QImage> images;
    for (const char* name : shots) {
        const QImage image = load(folder / name);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), 744) << name; // 372 points
        EXPECT_EQ(image.height() % 2, 0) << name;
        expectBackground(image, 1, 1, name);
        expectBackground(image, image.width() - 2, image.height() - 2, name);
        images.push_back(image);
    }
    // Every fixture shows a state of its own, also those that continue the model before them.
    for (std::size_t i = 0; i < images.size(); ++i)
        for (std::size_t j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << shots[i] << " and " << shots[j];
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 9);

    if (GetParam().settings) {
        EXPECT_EQ(readTestFile(settingsFile(work)), *GetParam().settings);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settingsFile(work).parent_path()), {}), 1)
            << "nothing beside the settings file";
    } else {
        EXPECT_FALSE(std::filesystem::exists(settingsFile(work).parent_path()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PanelShot,
    testing::Values(SettingsCase { "none", std::nullopt },
                    SettingsCase { "stored", std::string("{ \"afterClean\": 1, \"hasCat\": true, \"skipFinalClick\": false, "
                                                         "\"supportCardShown\": true }\n") }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PanelShotFailure, APictureThatCannotBeWrittenIsReportedAndTheOthersAreWritten)
{
    TempDir work;
    const auto folder = work / "shots";
    // A folder where the third picture goes: the write cannot replace it.
    std::filesystem::create_directories(folder / "panel_done.png");

    auto r = runPlumeta(work, { "--panel-shot", folder.string() });
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    const auto errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_TRUE(errLines[0].starts_with("plumeta: ")) << errLines[0];
    EXPECT_NE(errLines[0].find((folder / "panel_done.png").string()), std::string::npos) << errLines[0];
    for (const char* name : shots)
        if (std::string(name) != "panel_done.png")
            EXPECT_FALSE(load(folder / name).isNull()) << name;
}

TEST(PanelShotFailure, AMissingFolderIsNotCreatedAndEveryPictureIsReported)
{
    TempDir work;
    const auto folder = work / "missing";

    auto r = runPlumeta(work, { "--panel-shot", folder.string() });
    EXPECT_EQ(r.exitStatus, 1);
    const auto errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 9u) << r.err;
    for (std::size_t i = 0; i < errLines.size(); ++i)
        EXPECT_NE(errLines[i].find(shots[i]), std::string::npos) << errLines[i];
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace korvel
