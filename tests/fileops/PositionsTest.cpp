// The icon positions the file operations hand to the desktop shell's script tool: how they are
// rounded and split into runs, and what a run of the real tool leaves.

#include "Korvel/platform/FinderScripts.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

// x and y go in, and sx and sy are the exact argument texts expected for them.
struct RoundCase {
    float x, y;
    std::string sx, sy;
};

TEST(Positions, RoundHalvesAwayFromZeroAndLeaveOutWhatIsNoPoint)
{
    // Halves tell the rounding modes apart: -2.5 must give -3, where rounding to even would give
    // -2, and 10.49 stays at 10.
    const std::vector<RoundCase> cases {{10.5f, -10.5f, "11", "-11"}, {10.49f, -10.49f, "10", "-10"}, {0.5f, -0.5f, "1", "-1"},
                                        {1234.0f, 0.0f, "1234", "0"}, {-2.5f, 2.5f, "-3", "3"}};
    std::vector<FileOps::IconPosition> positions;
    for (const auto& c : cases)
        positions.push_back({"/d/x", Vec2 {c.x, c.y}});
    // NaN, infinity and a value too large for a 64-bit integer have no usable whole-number form.
    // Their icons are dropped, so the run still holds 3 * 5 = 15 arguments.
    positions.push_back({"/d/nan", Vec2 {std::nanf(""), 1.0f}});
    positions.push_back({"/d/inf", Vec2 {1.0f, INFINITY}});
    positions.push_back({"/d/huge", Vec2 {1e20f, 1.0f}});
    auto batches = FileOps::positionBatches(positions);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 3 * cases.size());
    // Each icon takes three arguments, the path, x and y, so x of icon i stands at 3 * i + 1.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(batches[0][3 * i + 1], cases[i].sx);
        EXPECT_EQ(batches[0][3 * i + 2], cases[i].sy);
    }
}

TEST(Positions, SixtyOneIconsMakeTwoRuns)
{
    // A run takes 60 icons by default: 60 * 3 = 180 arguments, and the last icon's 3 go in a
    // second run.
    std::vector<FileOps::IconPosition> positions(61, {"/d/x", Vec2 {1.0f, 2.0f}});
    auto batches = FileOps::positionBatches(positions);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 180u);
    EXPECT_EQ(batches[1].size(), 3u);
}

TEST(Positions, AllIconsGoInOneRunUnlessTheArgumentsGrowPastHalfAMegabyte)
{
    std::vector<FileOps::IconPosition> desk(1000, {"/home/ana/Escritorio/Captura 1000.png", Vec2 {1.0f, 2.0f}});
    auto batches = FileOps::positionBatches(desk, FileOps::allIcons);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].size(), 3000u);

    // The path has 4003 characters, so with the three terminators an icon takes 4004 + 2 + 2 =
    // 4008 bytes. 300 of them need 1,202,400 bytes, more than two runs of 524,288 can hold.
    const std::string longName = "/d/" + std::string(4000, 'n');
    std::vector<FileOps::IconPosition> huge(300, {longName, Vec2 {1.0f, 2.0f}});
    batches = FileOps::positionBatches(huge, FileOps::allIcons);
    ASSERT_GT(batches.size(), 1u);
    std::size_t icons = 0;
    for (const auto& run : batches) {
        std::size_t bytes = 0;
        for (const auto& arg : run)
            bytes += arg.size() + 1;
        EXPECT_LE(bytes, 512u * 1024u);
        icons += run.size() / 3;
    }
    // No icon may be lost or repeated where the list is split.
    EXPECT_EQ(icons, 300u);
}

TEST(Positions, AnEmptyListRunsNothingAndTheLastErrorIsKept)
{
    FileOpsSandbox box;
    const fs::path log = box.home.home() / "runs";
    // $1 is -e and $2 the script text, so $3 is the path of the first icon in the run. The log
    // gets one line per run.
    fs::path shell = writeScript(box.home.home() / "shell",
                                 "echo run >> '" + log.string() + "'\nif [ \"$3\" = first ]; then echo 'first failed' >&2; exit 1; fi\nexit 0");
    box.env.set(FileOps::scriptToolVariable, shell.string());
    EXPECT_EQ(setPositionsNow({}), std::nullopt);
    EXPECT_FALSE(fs::exists(log));
    // 61 icons make two runs, and only the first one starts with "first". It fails and the second
    // succeeds, yet the message must survive.
    std::vector<FileOps::IconPosition> positions(61, {"later", Vec2 {1.0f, 1.0f}});
    positions[0].first = "first";
    EXPECT_EQ(setPositionsNow(positions), "first failed") << "a later successful run does not clear it";
    EXPECT_EQ(readTestFile(log), "run\nrun\n");
}

TEST(Positions, ReadingAnIconsPositionAndSettingItLeavesItThere)
{
    FileOpsSandbox box;
    writeTestFile(box.desktop() / "icon.txt", "x");
    const std::string before = FileOps::osascript(FinderScripts::firstIconPosition, {}).output;
    ASSERT_FALSE(before.empty());
    // The tool reports whole numbers as "x, y", so rounding cannot move the icon when they are
    // handed back.
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(before.c_str(), "%d, %d", &x, &y), 2);
    EXPECT_EQ(setPositionsNow({{box.desktop() / "icon.txt", Vec2 {static_cast<float>(x), static_cast<float>(y)}}}), std::nullopt);
    EXPECT_EQ(FileOps::osascript(FinderScripts::firstIconPosition, {}).output, before);
}

} // namespace
} // namespace korvel
