// The cat stills and the posed clips, short: the still at its size, and both clips at 1920 × 1080
// with every frame, no colour tags and no sound, ending with their status line.

#include "Korvel/offline/CatTest.h"
#include "fixtures/TempHome.h"
#include "offline/support/FilmProbe.h"

#include "offline/support/OfflineGui.h"
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel {
namespace {

using offlinetest::ensureGui;

TEST(CatPictures, TheStillIsOneFullSizePicture)
{
    ensureGui();
    TempDir work;
    CatTest::stills(work.path().string());
    QImage still(QString::fromStdString((work / "cat-style-test.png").string()));
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.width(), 3840);
    EXPECT_EQ(still.height(), 2160);
}

class PosedClip : public testing::TestWithParam<bool> {};

TEST_P(PosedClip, HasEveryFrameAtFullHdUntaggedAndSilent)
{
    ensureGui();
    TempDir work;
    const auto file = work / "clip.mp4";
    testing::internal::CaptureStdout();
    CatTest::clip(file.string(), GetParam(), 12);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "clip 2 ok\n");
    auto info = filmtest::probe(file);
    ASSERT_TRUE(info.video);
    EXPECT_FALSE(info.audio);
    EXPECT_EQ(info.video->width, 1920);
    EXPECT_EQ(info.video->height, 1080);
    EXPECT_EQ(info.video->frames, 12);
    EXPECT_EQ(info.video->matrix, "unknown");
    EXPECT_EQ(info.video->primaries, "unknown");
}

INSTANTIATE_TEST_SUITE_P(Views, PosedClip, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "closeUp" : "whole"); });

} // namespace
} // namespace korvel
