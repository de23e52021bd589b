/*
 * Checks the one-line texts that ReadTiming builds for a desktop read, then the same mode end to
 * end through the built program. The first two tests call the formatting functions directly on
 * hand-made entries. The others give the program a temporary home, run it with --read-test, and
 * judge exit status, standard output and standard error. Timings differ from run to run, so the
 * program's output is matched by pattern, not by exact text.
 */
#include "Korvel/app/ReadTiming.h"

#include "app/support/AppTesting.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <regex>

using namespace korvel;

namespace {

DesktopEntry entry(const char* name, Kind kind, std::int64_t bytes)
{
    DesktopEntry e;
    e.name = name;
    e.kind = kind;
    e.bytes = bytes;
    return e;
}

TEST(ReadTiming, LinesInTheirFormats)
{
    std::vector<DesktopEntry> entries {
        entry("foto.png", Kind::image, 400'000'000), entry("b", Kind::folder, 0),
        entry("informe.pdf", Kind::document, 700'000'000), entry("a", Kind::folder, 0),
        entry("otro", Kind::document, 149'999'999),
    };
    entries[0].protectedReason = "Reciente";
    entries[1].missing = true;
    EXPECT_EQ(ReadTiming::itemsLine(42, 0.3749), "items 42 finder 0.37s");
    // The image comes first in the input and last in the line, so the kinds don't follow input
    // order.
    EXPECT_EQ(ReadTiming::kindsLine(entries),
              "[(key: \"Carpetas\", value: 2), (key: \"Documentos\", value: 2), (key: \"Imágenes\", value: 1)]");
    EXPECT_EQ(ReadTiming::kindsLine({}), "[]");
    EXPECT_EQ(ReadTiming::countsLine(entries), "left alone 1 not on disk 1 icloud 0");
    // The sizes add up to 1,249,999,999 bytes, one short of 1.25 decimal GB, so one decimal gives
    // 1.2.
    EXPECT_EQ(ReadTiming::totalLine(entries), "total GB 1.2");
    EXPECT_EQ(ReadTiming::spritesLine(5, 2.0), "sprites 5 2.00s");
}

TEST(ReadTiming, NumbersIgnoreTheLocale)
{
    const char* spanish = std::setlocale(LC_ALL, "es_ES.UTF-8");
    if (!spanish)
        GTEST_SKIP() << "no es_ES.UTF-8 locale";
    EXPECT_EQ(ReadTiming::itemsLine(3, 1.5), "items 3 finder 1.50s");
    EXPECT_EQ(ReadTiming::totalLine({ entry("x", Kind::other, 2'500'000'000) }), "total GB 2.5");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

// A fixture home with a few items on its desktop, read by the real program without a display.
TEST(ReadTiming, TheProgramPrintsTheFiveLines)
{
    TempHome home;
    writeTestFile(home.desktop() / "informe.pdf", std::string(2000, 'x'));
    writeTestFile(home.desktop() / "nota.txt", "hola");
    std::filesystem::create_directories(home.desktop() / "Proyecto");
    auto r = korvel::testing::runPlumeta(home.home(), { "--read-test" });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The 2004 bytes of the two files round to 0.0 GB. regex_match must cover the whole output, so
    // an extra line would fail too.
    std::regex expected(
        "items 3 finder [0-9]+\\.[0-9]{2}s\n"
        "\\[\\(key: \"Carpetas\", value: 1\\), \\(key: \"Documentos\", value: 2\\)\\]\n"
        "left alone [0-9]+ not on disk 0 icloud 0\n"
        "total GB 0\\.0\n"
        "sprites 3 [0-9]+\\.[0-9]{2}s\n");
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
}

// A stale DISPLAY: one warning line, and the mode runs without a display.
TEST(ReadTiming, ADeadDisplayFallsBackToNone)
{
    TempHome home;
    writeTestFile(home.desktop() / "nota.txt", "hola");
    auto display = korvel::testing::deadDisplay();
    auto r = korvel::testing::runPlumeta(home.home(), { "--read-test" }, { { "DISPLAY", display } });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The trailing space keeps a count such as 10 from matching.
    EXPECT_NE(r.out.find("sprites 1 "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "plumeta: aviso: no se puede abrir la pantalla X «" + display + "» (DISPLAY); se sigue sin pantalla.\n");
}

// A headless mode whose work fails ends with status 1 and one line on standard error: an empty
// desktop cannot be read.
TEST(ReadTiming, AFailedReadEndsWithOneErrorLine)
{
    TempHome home;
    auto r = korvel::testing::runPlumeta(home.home(), { "--read-test" });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.rfind("plumeta: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

} // namespace
