/*
 * Pins down how the program reads its arguments: looking up flags and the values after them, and
 * turning text into integers, numbers and lists. Text that does not fit gives an empty result
 * instead of a partial or default number. The strict parsers are tried on their own with tables of
 * cases, then through the lookups that combine both steps.
 */
#include "Korvel/app/CommandLine.h"

#include <gtest/gtest.h>

using korvel::CommandLine;

namespace {

// Puts a program path in front, as in a real argument list, so the tests write only what the user
// would type.
CommandLine line(std::vector<std::string> rest)
{
    rest.insert(rest.begin(), "/usr/bin/plumeta");
    return CommandLine(std::move(rest));
}

TEST(CommandLine, ValueIsTheArgumentAfterTheFirstOccurrence)
{
    EXPECT_EQ(line({ "--video", "a.mp4", "--video", "b.mp4" }).value("--video"), "a.mp4");
    // The value is used unchanged even when it looks like a flag.
    EXPECT_EQ(line({ "--out", "--video", "clip.mp4" }).value("--out"), "--video");
    // Being taken as the value of "--out" does not use the argument up: "--video" is still found
    // as a flag with its own value.
    EXPECT_EQ(line({ "--out", "--video", "clip.mp4" }).value("--video"), "clip.mp4");
    // Last argument: no value, and later occurrences are never looked at.
    EXPECT_FALSE(line({ "--dump" }).value("--dump"));
    EXPECT_FALSE(line({ "x", "--panel-shot" }).value("--panel-shot"));
    EXPECT_FALSE(line({}).value("--dump"));
}

TEST(CommandLine, FlagsAreWholeArgumentsComparedExactly)
{
    // Neither a difference in case nor an attached "=1" counts as "--dump".
    auto args = line({ "--Dump", "--dump=1", "--skip" });
    EXPECT_FALSE(args.has("--dump"));
    EXPECT_TRUE(args.has("--skip"));
    EXPECT_TRUE(line({ "a", "--skip", "--skip" }).has("--skip"));
}

struct IntegerCase {
    const char* text;
    std::optional<long long> expected;
};

class IntegerRule : public ::testing::TestWithParam<IntegerCase> {};

// The whole text has to be an integer. One sign and leading zeros are fine, so "007" gives 7, but
// spaces, a fraction or an exponent are refused. The smallest long long is still read, while
// 9223372036854775808, one above the largest, gives nothing rather than wrapping round.
TEST_P(IntegerRule, Reads)
{
    EXPECT_EQ(CommandLine::parseInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Integers, IntegerRule, ::testing::Values(
    IntegerCase { "2", 2 }, IntegerCase { "+2", 2 }, IntegerCase { "-1", -1 }, IntegerCase { "007", 7 },
    IntegerCase { "-9223372036854775808", std::numeric_limits<long long>::min() },
    IntegerCase { "9223372036854775808", std::nullopt }, IntegerCase { "", std::nullopt },
    IntegerCase { "+", std::nullopt }, IntegerCase { " 3", std::nullopt }, IntegerCase { "3 ", std::nullopt },
    IntegerCase { "x", std::nullopt }, IntegerCase { "2.0", std::nullopt }, IntegerCase { "+-2", std::nullopt },
    IntegerCase { "1e3", std::nullopt }));

struct NumberCase {
    const char* text;
    std::optional<double> expected;
};

class NumberRule : public ::testing::TestWithParam<NumberCase> {};

// Unlike integers, these may have a fraction or an exponent, and ".5" needs no leading digit.
// "1e999" is well formed but too large for a double, so it is refused instead of becoming
// infinity.
TEST_P(NumberRule, Reads)
{
    EXPECT_EQ(CommandLine::parseNumber(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberRule, ::testing::Values(
    NumberCase { "2.5", 2.5 }, NumberCase { "1e3", 1000.0 }, NumberCase { "-0.25", -0.25 },
    NumberCase { "+4", 4.0 }, NumberCase { "3", 3.0 }, NumberCase { ".5", 0.5 },
    NumberCase { "", std::nullopt }, NumberCase { " 2", std::nullopt }, NumberCase { "2 ", std::nullopt },
    NumberCase { "2x", std::nullopt }, NumberCase { "x", std::nullopt }, NumberCase { "inf", std::nullopt },
    NumberCase { "nan", std::nullopt }, NumberCase { "+-1", std::nullopt }, NumberCase { "1e999", std::nullopt },
    // Not plain or exponent notation: "--seconds inf" must not run for ever.
    NumberCase { "-inf", std::nullopt }, NumberCase { "infinity", std::nullopt }, NumberCase { "NaN", std::nullopt },
    NumberCase { "0x1p3", std::nullopt }, NumberCase { "0x10", std::nullopt }, NumberCase { "1e", std::nullopt }));

TEST(CommandLine, ListsDropEmptyPiecesAndPiecesThatAreNotNumbers)
{
    // Of the four pieces "1.5", "x", "" and "3", the middle two are dropped and the rest keep
    // their places. The next line shows that the order is the one given, not sorted.
    EXPECT_EQ(CommandLine::parseList("1.5,x,,3"), (std::vector<double> { 1.5, 3.0 }));
    EXPECT_EQ(CommandLine::parseList("10,,20,300,200"), (std::vector<double> { 10, 20, 300, 200 }));
    EXPECT_EQ(CommandLine::parseList(""), std::vector<double> {});
    EXPECT_EQ(CommandLine::parseList(",,"), std::vector<double> {});
}

TEST(CommandLine, TypedValuesIgnoreWhatIsNotANumber)
{
    EXPECT_EQ(line({ "--mode", "+2" }).integer("--mode"), 2);
    // An unreadable value and a missing one look the same to the caller: both are empty.
    EXPECT_FALSE(line({ "--mode", "x" }).integer("--mode"));
    EXPECT_FALSE(line({ "--mode" }).integer("--mode"));
    EXPECT_EQ(line({ "--seconds", "12.5" }).number("--seconds"), 12.5);
}

} // namespace
