/*
 * Checks how the user's text lists are read: text is split into entries, a missing file is created
 * from the defaults, and a file that cannot be read yields the defaults while what is on disk
 * stays as it was. One test carries a list on to Clasificador::clasifica to see that its entries
 * really protect. Tests that touch lists set up a TempHome first, because the list folder lies
 * below its data home. The last test is about something else, the newest modification date within
 * a folder tree.
 */
#include "Korvel/desktop/Protegidos.h"

#include "Korvel/desktop/Clasificador.h"
#include "desktop/support/DeskFiles.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// One text and the entries expected from it. The label tells in words what the case shows.
struct LinesCase {
    std::string label;
    std::string text;
    std::vector<std::string> entries;
};

// GoogleTest picks this up when it prints a parameter; without it a failing case would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const LinesCase& c) { return os << c.label; }

class SplitsLists : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitsLists, IntoEntries) { EXPECT_EQ(Protegidos::entradas(GetParam().text), GetParam().entries); }

// Test names may hold only letters, digits and underscores, so the labels, which contain blanks,
// cannot serve as names and the index is used.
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
    // The set holds keys, not the lines as written: "No tocar" in the file below appears here as
    // "no tocar".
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

// A line saved in Latin-1 must not turn off the user's other protections: every line is kept, and
// the odd one protects the item whose name has its bytes. The file is left as it is.
TEST(Protegidos, ALatin1LineKeepsEveryProtection)
{
    TempHome home;
    const std::string bad = "Mis cosas\nCaf\xE9 viejo\n";
    writeTestFile(Protegidos::dir() / "lista.txt", bad);
    // The file exists, so the defaults passed here must not show up in the result.
    const auto entries = Protegidos::lista("lista.txt", { "# c", "Uno", "Dos" });
    EXPECT_EQ(entries, (std::vector<std::string> { "Mis cosas", "Caf\xE9 viejo" }));
    EXPECT_EQ(readTestFile(Protegidos::dir() / "lista.txt"), bad);

    // The classifier is handed keys, so each line goes through clave first, as a raw "Mis cosas"
    // would not be in the form it looks up.
    std::set<std::string> nombres;
    for (const auto& e : entries)
        nombres.insert(Protegidos::clave(e));
    const std::vector<Clasificador::Proyecto> proyectos;
    auto motivo = [&](const std::string& name) {
        return Clasificador::clasifica(home.desktop() / name, false, 10, Kind::document, std::nullopt,
                                       std::chrono::system_clock::now(), { nombres, proyectos }).motivo;
    };
    EXPECT_EQ(motivo("MIS COSAS"), "En tu lista de protegidos");
    // The ASCII letters match in either case, while the byte E9 is compared as it is.
    EXPECT_EQ(motivo("caf\xE9 VIEJO"), "En tu lista de protegidos");
    // C3 A9 is the same letter in UTF-8, two bytes where the list has the single byte E9.
    EXPECT_NE(motivo("caf\xC3\xA9 viejo"), "En tu lista de protegidos") << "other bytes, another name";
}

TEST(Protegidos, AFifoOrAFolderInPlaceOfAListServesTheDefaultsWithoutBlocking)
{
    ::alarm(30); // a reader that blocks ends the test instead of hanging the suite
    TempHome home;
    ASSERT_EQ(::mkfifo((Protegidos::dir() / "fifo.txt").c_str(), 0600), 0);
    fs::create_directory(Protegidos::dir() / "carpeta.txt");
    for (const char* name : { "fifo.txt", "carpeta.txt" })
        EXPECT_EQ(Protegidos::lista(name, { "Defecto" }), (std::vector<std::string> { "Defecto" })) << name;
    // The defaults are only handed back, not written over whatever occupies the list's path.
    EXPECT_TRUE(fs::is_fifo(Protegidos::dir() / "fifo.txt"));
    EXPECT_TRUE(fs::is_directory(Protegidos::dir() / "carpeta.txt"));
    ::alarm(0);
}

TEST(Protegidos, AnUnreadableListServesTheDefaultsWithoutBeingReplaced)
{
    TempHome home;
    writeTestFile(Protegidos::dir() / "lista.txt", "Propia\n");
    // The spy makes the read fail although the file is there. This must not be taken for a missing
    // file, which would be written from the defaults and lose the user's line.
    desktoptest::ReadSpy spy({ Protegidos::dir() / "lista.txt" });
    EXPECT_EQ(Protegidos::lista("lista.txt", { "Defecto" }), (std::vector<std::string> { "Defecto" }));
    EXPECT_EQ(readTestFile(Protegidos::dir() / "lista.txt"), "Propia\n");
}

TEST(Protegidos, TheTestOverrideChoosesTheFolder)
{
    TempHome home;
    TempDir other;
    // The override outlives this test unless it is reset below; later tests would then keep using
    // this folder.
    Protegidos::dirPrueba = other / "conf";
    EXPECT_EQ(Protegidos::dir(), other / "conf");
    // Neither "conf" nor "x.txt" exists yet, so this call creates both and writes the defaults,
    // one to a line.
    EXPECT_EQ(Protegidos::lista("x.txt", { "a" }), (std::vector<std::string> { "a" }));
    EXPECT_EQ(readTestFile(other / "conf" / "x.txt"), "a\n");
    Protegidos::dirPrueba.reset();
}

TEST(Protegidos, NewestChangeLooksInsideFolders)
{
    TempDir dir;
    using desktoptest::Clock;
    // Whole seconds let the dates compare equal even where the file system stores times more
    // coarsely than the clock.
    const auto old = desktoptest::wholeSeconds(Clock::now()) - std::chrono::hours(24 * 100);
    const auto newer = old + std::chrono::hours(24 * 10);
    desktoptest::makeFile(dir / "f" / "a" / "b" / "nuevo.txt", "x", newer);
    // The folder dates are set once the file is in place, because creating an entry in a folder
    // renews that folder's own date.
    desktoptest::setModified(dir / "f" / "a" / "b", old);
    desktoptest::setModified(dir / "f" / "a", old);
    desktoptest::setModified(dir / "f", old);
    // With true the file three levels down counts, changed 90 days ago; with false only the
    // folder's own date does, 100 days ago.
    EXPECT_EQ(Protegidos::ultimoCambio(dir / "f", true), newer);
    EXPECT_EQ(Protegidos::ultimoCambio(dir / "f", false), old);
    EXPECT_EQ(Protegidos::ultimoCambio(dir / "nada", true), std::nullopt);
}

} // namespace
} // namespace korvel
