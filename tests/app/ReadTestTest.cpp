/*
 * Checks the read-test mode on two levels: its line formatters called directly on made-up entries,
 * and the built program run in a temporary home, judged by exit status and both output streams.
 * The rest covers how a headless run settles on a Qt platform and what the cloud test says when
 * there is no drive, again first through the function and then through the program.
 */
#include "Korvel/app/ReadTest.h"

#include "Korvel/app/AlignRun.h"
#include "Korvel/app/HeadlessApp.h"
#include "app/support/AppTesting.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <regex>

using namespace korvel;

namespace {

// Sets just the three fields the formatters group and add up; a test that needs an entry protected
// or missing marks it afterwards.
DesktopEntry entry(const char* name, Kind kind, std::int64_t bytes)
{
    DesktopEntry e;
    e.name = name;
    e.kind = kind;
    e.bytes = bytes;
    return e;
}

TEST(ReadTest, LinesInTheirFormats)
{
    // The sizes add up to 1,249,999,999 bytes, one short of 1.25 GB, so the total prints as 1.2.
    // The image comes first here but last in the kinds line, which therefore does not follow input
    // order.
    std::vector<DesktopEntry> entries {
        entry("foto.png", Kind::image, 400'000'000), entry("b", Kind::folder, 0),
        entry("informe.pdf", Kind::document, 700'000'000), entry("a", Kind::folder, 0),
        entry("otro", Kind::document, 149'999'999),
    };
    entries[0].protectedReason = "Reciente";
    // A missing entry is still counted under its kind: "Carpetas" stays at 2 below, while "not on
    // disk" becomes 1.
    entries[1].missing = true;
    EXPECT_EQ(ReadTest::itemsLine(42, 0.3749), "items 42 finder 0.37s");
    EXPECT_EQ(ReadTest::kindsLine(entries),
              "[(key: \"Carpetas\", value: 2), (key: \"Documentos\", value: 2), (key: \"Imágenes\", value: 1)]");
    EXPECT_EQ(ReadTest::kindsLine({}), "[]");
    EXPECT_EQ(ReadTest::countsLine(entries), "left alone 1 not on disk 1 icloud 0");
    EXPECT_EQ(ReadTest::totalLine(entries), "total GB 1.2");
    EXPECT_EQ(ReadTest::spritesLine(5, 2.0), "sprites 5 2.00s");
}

TEST(ReadTest, NumbersIgnoreTheLocale)
{
    // Spanish uses a decimal comma, so formatting that obeyed the C locale would print 1,50. When
    // the locale is not installed, setlocale returns null and changes nothing, so skipping leaves
    // nothing to undo.
    const char* spanish = std::setlocale(LC_ALL, "es_ES.UTF-8");
    if (!spanish)
        GTEST_SKIP() << "no es_ES.UTF-8 locale";
    EXPECT_EQ(ReadTest::itemsLine(3, 1.5), "items 3 finder 1.50s");
    // A GB is 10^9 bytes here; dividing by 2^30 would give 2.3.
    EXPECT_EQ(ReadTest::totalLine({ entry("x", Kind::other, 2'500'000'000) }), "total GB 2.5");
    // The locale belongs to the whole process, so it goes back to "C", the one a C++ program
    // starts with, before other tests run.
    std::setlocale(LC_ALL, "C");
}

// A fixture home with a few items on its desktop, read by the real program without a display.
TEST(ReadTest, TheProgramPrintsTheFiveLines)
{
    TempHome home;
    writeTestFile(home.desktop() / "informe.pdf", std::string(2000, 'x'));
    writeTestFile(home.desktop() / "nota.txt", "hola");
    std::filesystem::create_directories(home.desktop() / "Proyecto");
    auto r = korvel::testing::runPlumeta(home.home(), { "--read-test" });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Times and the left-alone count are matched as patterns because they can vary between runs;
    // the rest is exact. One folder and two documents make the 3 items, and their 2004 bytes round
    // to 0.0 GB. regex_match must consume the whole output, so an extra line fails too.
    std::regex expected(
        "items 3 finder [0-9]+\\.[0-9]{2}s\n"
        "\\[\\(key: \"Carpetas\", value: 1\\), \\(key: \"Documentos\", value: 2\\)\\]\n"
        "left alone [0-9]+ not on disk 0 icloud 0\n"
        "total GB 0\\.0\n"
        "sprites 3 [0-9]+\\.[0-9]{2}s\n");
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
}

// A stale DISPLAY: one warning line, and the mode runs without a display.
TEST(ReadTest, ADeadDisplayFallsBackToNone)
{
    TempHome home;
    writeTestFile(home.desktop() / "nota.txt", "hola");
    auto display = korvel::testing::deadDisplay();
    auto r = korvel::testing::runPlumeta(home.home(), { "--read-test" }, { { "DISPLAY", display } });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The sprites line is the last one printed, so finding it shows the mode ran to its end. The
    // space after 1 keeps 10 or more from matching.
    EXPECT_NE(r.out.find("sprites 1 "), std::string::npos) << r.out;
    // Compared whole, so a second warning or a message from Qt itself would fail the test.
    EXPECT_EQ(r.err, "plumeta: aviso: no se puede abrir la pantalla X «" + display + "» (DISPLAY); se sigue sin pantalla.\n");
}

// A headless mode whose work fails ends with status 1 and one line on standard error: an empty
// desktop cannot be read.
TEST(ReadTest, AFailedReadEndsWithOneErrorLine)
{
    TempHome home;
    auto r = korvel::testing::runPlumeta(home.home(), { "--read-test" });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.err.rfind("plumeta: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

struct PlatformCase {
    const char* qt;
    const char* display;
    const char* wayland;
    bool reachable;
    // Empty means the platform is left for Qt to decide; a value is the platform to force.
    std::optional<std::string> platform;
    bool warns;
};

class HeadlessPlatform : public ::testing::TestWithParam<PlatformCase> {};

// Fixed answers in place of a real display probe, so the cases need no X server. Both are plain
// functions of one type, which lets the conditional in the test choose between their addresses.
bool reachableYes(const std::string&) { return true; }
bool reachableNo(const std::string&) { return false; }

TEST_P(HeadlessPlatform, Chooses)
{
    const auto& c = GetParam();
    auto choice = HeadlessApp::choosePlatform(c.qt, c.display, c.wayland, c.reachable ? &reachableYes : &reachableNo);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.warning.has_value(), c.warns);
}

// Empty variables count as unset. The probe's answer matters only for an X display with no
// platform chosen: "xcb" and a Wayland display are both kept although the probe would say no.
INSTANTIATE_TEST_SUITE_P(Cases, HeadlessPlatform, ::testing::Values(
    PlatformCase { nullptr, nullptr, nullptr, false, "offscreen", false },
    PlatformCase { nullptr, "", "", false, "offscreen", false },
    PlatformCase { nullptr, ":0", nullptr, true, std::nullopt, false },
    PlatformCase { nullptr, ":0", nullptr, false, "offscreen", true },
    PlatformCase { "xcb", ":0", nullptr, false, std::nullopt, false },
    PlatformCase { nullptr, nullptr, "wayland-0", false, std::nullopt, false }));

TEST(CloudTest, WithoutADriveItSaysSoPlainly)
{
    // The result is the explanation to show, or empty when the folder exists. nullptr means no
    // folder was named.
    auto none = AlignRun::noCloudDrive(nullptr);
    ASSERT_TRUE(none);
    EXPECT_NE(none->find("no tiene unidad en la nube"), std::string::npos) << *none;
    EXPECT_NE(none->find("PLUMETA_CLOUD_ROOT puede nombrar una carpeta"), std::string::npos) << *none;
    auto missing = AlignRun::noCloudDrive("/no/existe/nube");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("La carpeta /no/existe/nube no existe"), std::string::npos) << *missing;
    TempDir drive;
    EXPECT_FALSE(AlignRun::noCloudDrive(drive.path().c_str()));
}

TEST(CloudTest, TheProgramExplainsAMissingDrive)
{
    TempHome home;
    auto r = korvel::testing::runPlumeta(home.home(), { "--icloud-test" });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 1);
    // The reason goes to standard error and the verdict to standard output, so each stream is
    // checked for its own part.
    EXPECT_NE(r.err.find("no tiene unidad en la nube"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("SOME FAILED"), std::string::npos) << r.out;
}

} // namespace
