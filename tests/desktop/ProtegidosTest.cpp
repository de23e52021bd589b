#include "Korvel/desktop/Protegidos.h"

#include "Korvel/desktop/Clasificador.h"
#include "desktop/support/DeskFiles.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

struct LinesCase {
    std::string label;
    std::string text;
    std::vector<std::string> entries;
};

std::ostream& operator<<(std::ostream& os, const LinesCase& c) { return os << c.label; }

class SplitsLists : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitsLists, IntoEntries) { EXPECT_EQ(Protegidos::entradas(GetParam().text), GetParam().entries); }

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitsLists,
    ::testing::Values(
        LinesCase { "comments and blanks", "uno\n\n   # nota\n#otra\n  dos  \n", { "uno", "dos" } },
        LinesCase { "tabs and no-break spaces are blanks", "\t\xC2\xA0tres\xE2\x80\x83\t\n", { "tres" } },
        LinesCase { "inner blanks stay", "Proyectos en curso\n", { "Proyectos en curso" } },
        LinesCase { "CR LF line ends", "uno\r\ndos\r\n", { "uno", "dos" } },
        LinesCase { "only one CR is line end", "uno\r\r\n", { "uno\r" } },
        LinesCase { "byte-order mark", "\xEF\xBB\xBFprimero\nsegundo", { "primero", "segundo" } },
        LinesCase { "a mark is no comment", "\xEF\xBB\xBF# nota\nx", { "x" } },
        LinesCase { "empty", "", {} }),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return "case" + std::to_string(info.index); });

TEST(Protegidos, FirstRunWritesTheDefaultListAndProtectsItsEntries)
{
    TempHome home;
    const fs::path folder = home.dataHome() / "Plumeta";
    EXPECT_EQ(Protegidos::dir(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
    const auto& names = Protegidos::nombres();
    EXPECT_EQ(names, (std::set<std::string> { "no tocar", "importante" }));
    EXPECT_EQ(readTestFile(folder / "protegidos.txt"),
              "# Un nombre por línea (carpeta o archivo del escritorio). Plumeta no se los lleva nunca.\n"
              "# Las líneas que empiezan por # no cuentan. Mayúsculas y minúsculas dan igual.\n"
              "# Ejemplo:\n"
              "# Proyectos en curso\n"
              "No tocar\n"
              "Importante\n");
    // The project list's template is all comments.
    EXPECT_TRUE(Clasificador::proyectos().empty());
    EXPECT_TRUE(fs::exists(folder / "proyectos.txt"));
}

TEST(Protegidos, AListThatIsNotUtf8IsLeftAloneAndTheDefaultsServe)
{
    TempHome home;
    const std::string bad = "Mis cosas\n\xFF\xFE basura\n";
    writeTestFile(Protegidos::dir() / "lista.txt", bad);
    EXPECT_EQ(Protegidos::lista("lista.txt", { "# c", "Uno", "Dos" }), (std::vector<std::string> { "Uno", "Dos" }));
    EXPECT_EQ(readTestFile(Protegidos::dir() / "lista.txt"), bad);
}

TEST(Protegidos, AnUnreadableListServesTheDefaultsWithoutBeingReplaced)
{
    TempHome home;
    writeTestFile(Protegidos::dir() / "lista.txt", "Propia\n");
    desktoptest::ReadSpy spy({ Protegidos::dir() / "lista.txt" });
    EXPECT_EQ(Protegidos::lista("lista.txt", { "Defecto" }), (std::vector<std::string> { "Defecto" }));
    EXPECT_EQ(readTestFile(Protegidos::dir() / "lista.txt"), "Propia\n");
}

TEST(Protegidos, TheTestOverrideChoosesTheFolder)
{
    TempHome home;
    TempDir other;
    Protegidos::dirPrueba = other / "conf";
    EXPECT_EQ(Protegidos::dir(), other / "conf");
    EXPECT_EQ(Protegidos::lista("x.txt", { "a" }), (std::vector<std::string> { "a" }));
    EXPECT_EQ(readTestFile(other / "conf" / "x.txt"), "a\n");
    Protegidos::dirPrueba.reset();
}

TEST(Protegidos, NewestChangeLooksInsideFolders)
{
    TempDir dir;
    using desktoptest::Clock;
    const auto old = desktoptest::wholeSeconds(Clock::now()) - std::chrono::hours(24 * 100);
    const auto newer = old + std::chrono::hours(24 * 10);
    desktoptest::makeFile(dir / "f" / "a" / "b" / "nuevo.txt", "x", newer);
    desktoptest::setModified(dir / "f" / "a" / "b", old);
    desktoptest::setModified(dir / "f" / "a", old);
    desktoptest::setModified(dir / "f", old);
    EXPECT_EQ(Protegidos::ultimoCambio(dir / "f", true), newer);
    EXPECT_EQ(Protegidos::ultimoCambio(dir / "f", false), old);
    EXPECT_EQ(Protegidos::ultimoCambio(dir / "nada", true), std::nullopt);
}

} // namespace
} // namespace korvel
