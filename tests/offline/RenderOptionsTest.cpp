// The render flags of the command line, each read by its own rule into the headless run's options.

#include "Korvel/app/OfflineModes.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Turns lists of arguments into options without starting a run, and compares the fields one by
// one. parse puts the program's name in front, as a real command line has it, and passes the rest
// through CommandLine to renderOptions. A value that cannot be used leaves its field at the
// default and raises no error, so the tests look for defaults as often as for values. The last
// test asks the mode selectors directly and so supplies the program's name itself.
Offline::Options parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "plumeta");
    return OfflineModes::renderOptions(CommandLine(args));
}

TEST(RenderOptions, DefaultsAskForNothingBeyondTheRun)
{
    // --dump stands last and has no value, which gives an empty list of times and leaves the other
    // fields alone.
    const auto o = parse({ "--dump" });
    EXPECT_TRUE(o.dumpTimes.empty());
    EXPECT_EQ(o.dumpDir, ".");
    EXPECT_FALSE(o.videoPath);
    EXPECT_EQ(o.maxSeconds, 240.0f);
    EXPECT_EQ(o.mode, CleanMode::trash);
    EXPECT_FALSE(o.skip);
    EXPECT_FALSE(o.choose);
    EXPECT_EQ(o.count, 0);
    EXPECT_FALSE(o.crop);
    EXPECT_EQ(o.pixelScale, 1.0f);
    EXPECT_EQ(o.follow, 0);
    EXPECT_FALSE(o.farPullAt);
    EXPECT_FALSE(o.plainFloor);
    EXPECT_FALSE(o.catMood);
    EXPECT_FALSE(o.catPickAt);
    EXPECT_FALSE(o.catDropOnRobot);
}

TEST(RenderOptions, ValuesAreTakenUnchangedFromTheFirstOccurrence)
{
    // The word after a flag is its value even if it looks like a flag itself, so --out takes
    // "--video". The same word is still found as a flag of its own and takes "clip.mp4": the
    // lookups do not use up arguments.
    auto o = parse({ "--out", "--video", "clip.mp4" });
    EXPECT_EQ(o.dumpDir, "--video");
    EXPECT_EQ(o.videoPath, "clip.mp4");
    o = parse({ "--video", "a.mp4", "--video", "b.mp4" });
    EXPECT_EQ(o.videoPath, "a.mp4");
    // A flag at the very end has no word after it and counts as not given.
    o = parse({ "--video" });
    EXPECT_FALSE(o.videoPath);
}

TEST(RenderOptions, ListsDropEmptyPiecesAndPiecesThatAreNotNumbers)
{
    EXPECT_EQ(parse({ "--dump", "1.5,x,,3" }).dumpTimes, (std::vector<float> { 1.5f, 3.0f }));
    EXPECT_EQ(parse({ "--dump", "3,1" }).dumpTimes, (std::vector<float> { 3.0f, 1.0f })) << "kept in the order given";
}

// An empty crop means that the argument must be refused as a whole.
struct CropCase {
    const char* arg;
    std::optional<Offline::Rect> crop;
};

class Crop : public testing::TestWithParam<CropCase> {};

// Empty pieces are dropped before counting: "10,,20,300,200" has five pieces, one of them empty,
// and is a valid crop. Three or five numbers give no crop at all, not a partial one.
TEST_P(Crop, NeedsExactlyFourNumbers) { EXPECT_EQ(parse({ "--crop", GetParam().arg }).crop, GetParam().crop); }

INSTANTIATE_TEST_SUITE_P(Cases, Crop,
                         testing::Values(CropCase { "10,20,300,200", Offline::Rect { 10, 20, 300, 200 } },
                                         CropCase { "10,,20,300,200", Offline::Rect { 10, 20, 300, 200 } },
                                         CropCase { "10,20,300", std::nullopt }, CropCase { "1,2,3,4,5", std::nullopt }));

// HeadlessRunTest.cpp has a different struct of this name; the unnamed namespace keeps the two
// apart when both are linked into one program.
struct ChoiceCase {
    const char* arg;
    std::optional<CleanMode> mode;
};

class Modes : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Modes, OnlyZeroToTwoSelectAnEndAction)
{
    // One argument goes to both flags to show their different fallbacks: for "3" the mode becomes
    // trash, while choose stays empty and no choice is scripted.
    const auto o = parse({ "--mode", GetParam().arg, "--choose", GetParam().arg });
    EXPECT_EQ(o.mode, GetParam().mode.value_or(CleanMode::trash));
    EXPECT_EQ(o.choose, GetParam().mode);
}

// The text must be a whole integer from 0 to 2. A plus sign is accepted, while "1.0" is refused
// although its value would be in range.
INSTANTIATE_TEST_SUITE_P(Cases, Modes,
                         testing::Values(ChoiceCase { "0", CleanMode::tidy }, ChoiceCase { "+2", CleanMode::delete_ },
                                         ChoiceCase { "3", std::nullopt }, ChoiceCase { "-1", std::nullopt },
                                         ChoiceCase { "x", std::nullopt }, ChoiceCase { "1.0", std::nullopt }));

TEST(RenderOptions, NumbersFollowTheirRules)
{
    auto o = parse({ "--seconds", "2.5", "--count", "-4", "--follow", "640", "--pixel-scale", "2", "--far-pull", "1e1",
                     "--cat-pick", "3", "--cat", "3", "--skip", "--plain-floor", "--cat-on-robot" });
    EXPECT_EQ(o.maxSeconds, 2.5f);
    // A negative count is handed on as it is; topUp treats it like any count below the sample's
    // size.
    EXPECT_EQ(o.count, -4);
    EXPECT_EQ(o.follow, 640);
    EXPECT_EQ(o.pixelScale, 2.0f);
    EXPECT_EQ(o.farPullAt, 10.0f);
    EXPECT_EQ(o.catPickAt, 3.0f);
    EXPECT_EQ(o.catMood, CatActor::Mood::swatter);
    EXPECT_TRUE(o.skip);
    EXPECT_TRUE(o.plainFloor);
    EXPECT_TRUE(o.catDropOnRobot);

    // Each value fails in its own way: not finite, trailing letter, no such mood, larger than
    // 2147483647. The fields return to their defaults because parse builds new options, not
    // because the earlier ones are kept.
    o = parse({ "--seconds", "inf", "--count", "12x", "--cat", "9", "--follow", "99999999999" });
    EXPECT_EQ(o.maxSeconds, 240.0f) << "not a number: a run cannot be made endless";
    EXPECT_EQ(o.count, 0);
    EXPECT_FALSE(o.catMood);
    EXPECT_EQ(o.follow, 0) << "beyond an int: not a number for this field";
}

TEST(RenderMode, IsNotSelectedWithoutItsSwitches)
{
    EXPECT_FALSE(OfflineModes::renderMode(CommandLine({ "plumeta", "--out", "d", "--seconds", "1" })));
    // Flags are matched by exact spelling: neither another case nor a value joined with "="
    // selects the mode.
    EXPECT_FALSE(OfflineModes::renderMode(CommandLine({ "plumeta", "--Dump", "--dump=1" })));
    // The switch alone, with no word after it, does not select the export.
    EXPECT_FALSE(OfflineModes::exportArtMode(CommandLine({ "plumeta", "--export-art" })));
}

} // namespace
} // namespace korvel
