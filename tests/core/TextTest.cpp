#include "Korvel/core/Text.h"

#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <random>

#include <algorithm>
#include <string>
#include <vector>

namespace text = korvel::text;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

struct CountCase {
    const char* input;
    std::size_t expected;
};

std::string show(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        char buf[8];
        std::snprintf(buf, sizeof buf, c < 0x80 && c >= 0x20 ? "%c" : "\\x%02x", c);
        out += buf;
    }
    return out;
}

} // namespace

TEST(Text, Nfc)
{
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"Cafe\xCC\x81", "Caf\xC3\xA9"},                   // e + combining acute → é
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                    // already composed
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"}, // Hangul jamo → 한
        {"A\xCC\x8A", "\xC3\x85"},                         // A + ring → Å
        {"\xE2\x84\xAB", "\xC3\x85"},                      // ANGSTROM SIGN is canonically Å
        {"\xEF\xAC\x81", "\xEF\xAC\x81"},                  // ﬁ ligature: only compatibility-equal, kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(text::nfc(c.input)), show(c.expected)) << "input " << show(c.input);
}

TEST(Text, UpperIsFullAndLocaleIndependent)
{
    const Case cases[] = {
        {"hola", "HOLA"},
        {"stra\xC3\x9F" "e", "STRASSE"},            // ß → SS
        {"\xEF\xAC\x81" "n", "FIN"},                // ﬁ → FI
        {"ni\xC3\xB1o", "NI\xC3\x91O"},             // ñ → Ñ
        {"i", "I"},                                 // never the Turkish dotted capital
        {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"}, // οδος → ΟΔΟΣ
        {"n\xCC\x83", "\xC3\x91"},                  // decomposed ñ comes out composed
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(text::upper(c.input)), show(c.expected)) << "input " << show(c.input);
}

TEST(Text, LowerKnowsTheFinalSigma)
{
    const Case cases[] = {
        {"HOLA", "hola"},
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"}, // ΟΔΟΣ → οδος (final ς)
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                   // ΣΑ → σα (not final)
        {"\xCE\x9F\xCE\xA3 \xCE\x9F", "\xCE\xBF\xCF\x82 \xCE\xBF"},                 // ΟΣ Ο → ος ο
        {"I", "i"},                                                                 // never dotless ı
        {"\xC4\xB0", "i\xCC\x87"},                                                  // İ → i + combining dot
        {"\xC3\x91" "AND\xC3\x9A", "\xC3\xB1" "and\xC3\xBA"},                       // ÑANDÚ → ñandú
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(text::lower(c.input)), show(c.expected)) << "input " << show(c.input);
}

TEST(Text, GraphemeCountCountsUserPerceivedCharacters)
{
    const CountCase cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\xCC\x81", 1},                                        // e + combining acute
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},                 // 👍🏽 thumbs up, skin tone
        {"\xF0\x9F\x87\xAA\xF0\x9F\x87\xB8", 1},                 // 🇪🇸 flag (two regional indicators)
        {"\xF0\x9F\x87\xAA\xF0\x9F\x87\xB8\xF0\x9F\x87\xB2\xF0\x9F\x87\xBD", 2}, // 🇪🇸🇲🇽
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1}, // family ZWJ
        {"\r\n", 1},
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1},             // conjoining Hangul jamo
        {"a\xFF" "b", 3},                                        // the bad byte counts as one
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::graphemeCount(c.input), c.expected) << "input " << show(c.input);
}

TEST(Text, TrimRemovesWhiteSpaceAndLineEndsAtBothEnds)
{
    const Case cases[] = {
        {"", ""},
        {"  hola  ", "hola"},
        {"\t\r\nhola\r\n", "hola"},
        {"a  b", "a  b"},                                  // inner blanks stay
        {"\xC2\xA0x\xE3\x80\x80", "x"},                    // no-break space, ideographic space
        {"\xE2\x80\xAFx\xE2\x80\x8A", "x"},                // narrow no-break space, hair space
        {"\xE2\x80\xA8x\xC2\x85", "x"},                    // line separator, next line
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                // zero-width space is not blank
        {" \n\t ", ""},
        {" e\xCC\x81 ", "e\xCC\x81"},                      // not normalized by trimming
        {" \xFF ", "\xEF\xBF\xBD"},                        // a bad byte becomes U+FFFD
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(text::trim(c.input)), show(c.expected)) << "input " << show(c.input);
}

TEST(Text, CompareIsByScalarValuesAfterNfc)
{
    EXPECT_TRUE(text::equal("Cafe\xCC\x81", "Caf\xC3\xA9"));
    EXPECT_EQ(text::compare("Cafe\xCC\x81", "Caf\xC3\xA9"), std::strong_ordering::equal);
    EXPECT_FALSE(text::equal("caf\xC3\xA9", "CAF\xC3\x89")); // case-sensitive

    // Upper case before lower case, accented letters after z: scalar values, no locale.
    std::vector<std::string> names = {"zeta", "\xC3\xA9" "clair", "Zeta", "alfa", "Alfa"};
    std::sort(names.begin(), names.end(), text::Less{});
    EXPECT_EQ(names, (std::vector<std::string>{"Alfa", "Zeta", "alfa", "zeta", "\xC3\xA9" "clair"}));

    // U+FF5E against U+1F600: UTF-16 code-unit order would put the emoji first.
    EXPECT_TRUE(text::compare("\xEF\xBD\x9E", "\xF0\x9F\x98\x80") < 0);
    // A decomposed é (e + U+0301) sorts as é, after "ez", not between "e" and "ez".
    EXPECT_TRUE(text::compare("e\xCC\x81", "ez") > 0);
}

TEST(Text, ContainsAfterNfc)
{
    EXPECT_TRUE(text::contains("Informe Cafe\xCC\x81 2024", "Caf\xC3\xA9"));
    EXPECT_TRUE(text::contains("Informe Caf\xC3\xA9", "Cafe\xCC\x81"));
    EXPECT_TRUE(text::contains("abc", ""));
    EXPECT_FALSE(text::contains("abc", "C"));
    EXPECT_FALSE(text::contains("Caf\xC3\xA9", "Cafe")); // é is not e
}

TEST(Text, InvalidUtf8IsReplacedNeverFatal)
{
    const Case cases[] = {
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                        // truncated sequence
        {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},            // truncated 3-byte: one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // UTF-8 encoded surrogate
        {"ok \xF0\x9F\x98\x80", "ok \xF0\x9F\x98\x80"},  // valid input untouched
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(text::toValidUtf8(c.input)), show(c.expected)) << "input " << show(c.input);
        EXPECT_EQ(show(text::nfc(c.input)), show(c.expected)) << "input " << show(c.input);
        EXPECT_TRUE(text::isValidUtf8(text::upper(c.input)));
        EXPECT_TRUE(text::isValidUtf8(text::lower(c.input)));
    }
    EXPECT_FALSE(text::isValidUtf8("\xF4\x90\x80\x80")); // above U+10FFFF
    EXPECT_TRUE(text::isValidUtf8("\xF4\x8F\xBF\xBF"));  // U+10FFFF
    EXPECT_TRUE(text::equal("\xFF", "\xFE"));            // both read as one U+FFFD
}

// The repair reads UTF-8 without ICU's tables (so the script tool needs no ICU) and must replace
// exactly as ICU does: one U+FFFD per maximal ill-formed subsequence.
TEST(Text, RepairedUtf8IsWhatIcuMakesOfTheSameBytes)
{
    std::mt19937 rng(20261219);
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                         0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFE, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(rng() % 9, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() % 3 == 0 ? rng() % 256 : interesting[rng() % sizeof interesting]);
        std::string icu;
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(icu);
        ASSERT_EQ(show(text::toValidUtf8(bytes)), show(icu)) << "input " << show(bytes);
    }
}
