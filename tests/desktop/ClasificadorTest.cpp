/*
 * Checks how a desktop item is turned into a card: where it goes, the reason shown, its category
 * and its project. A table drives most of this: a row describes an item, the test builds it in a
 * temporary folder with the wanted age, classifies it against a fixed "now" and compares the card
 * field by field. Separate tests cover the one-day limit for shortcuts, folders that cannot be
 * listed, the project lines, and the usage record consulted when no usage is passed in. Times are
 * cut to whole seconds, so that limits can be hit exactly.
 */
#include "Korvel/desktop/Clasificador.h"

#include "Korvel/platform/ContentTypes.h"
#include "desktop/support/DeskFiles.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <ctime>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktoptest::Clock;

// "dd/MM" of an instant in the local time zone, as the shortcut reason writes it.
std::string dayMonth(Clock::time_point t)
{
    // Seconds since the epoch are broken down in the local zone, so an instant close to midnight
    // may give another day than UTC would.
    std::time_t s = Clock::to_time_t(t);
    std::tm tm {};
    localtime_r(&s, &tm);
    char buf[32];
    // tm_mon counts from 0, hence the + 1: the fifth of March has tm_mon 2 and comes out as
    // "05/03".
    std::snprintf(buf, sizeof buf, "%02d/%02d", tm.tm_mday, tm.tm_mon + 1);
    return buf;
}

// What is put on disk before classifying. With "missing" nothing is created, so no modification
// time can be read for the path.
enum class Shape { file, emptyFile, folder, folderWithDsStore, folderWithKdeDirectory, folderWithRecentFile, missing };

// One row of the table: the item to build, the usage to pass in, and the four fields expected on
// its card.
struct Case {
    std::string label;
    std::string name;
    Shape shape;
    // Taken away from "now", so a negative age puts the item in the future.
    std::chrono::seconds age;                   // of the item (and of what it holds)
    // Without a value clasifica looks the usage up itself; a value with no last use and 0 days
    // states that the item was never opened.
    std::optional<Clasificador::UsoMD> uso;
    Destino destino;
    std::string motivo;                         // "@" followed by nothing: the shortcut's last use
    std::string categoria;
    // Defaults to no project, so rows outside a project can leave it out.
    std::optional<std::string> proyecto = std::nullopt;
};

// GoogleTest finds this by argument lookup and prints the label when a row fails, instead of a
// dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.label; }

// Built anew for each row, so that every row gets its own folder and its own "now".
class Classifies : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir;
    // The test's "now", whole seconds, so that exact thresholds can be hit.
    const Clock::time_point now = desktoptest::wholeSeconds(Clock::now());
    // Written in lower case: the rows "NO TOCAR" and "Proyectos En Curso" must still match, which
    // shows that the item's name is folded before the lookup.
    const std::set<std::string> nombres { "no tocar", "proyectos en curso" };
    // The lines go through the real parser, so a change in parseaProyectos shows up in the project
    // rows too.
    const std::vector<Clasificador::Proyecto> proyectos =
        Clasificador::parseaProyectos({ "Boda de Ana = boda, ana y luis", "Cocina = cocina, obra" });
};

// Builds the item, derives its kind from the name as a caller would, and compares the whole card.
TEST_P(Classifies, GivesTheCardOfTheRules)
{
    const Case& c = GetParam();
    const fs::path url = dir / c.name;
    // For an age of 72h this is three days back; for -year it lies a year ahead.
    const auto when = now - c.age;
    bool isDir = false;
    // Stays in force for the folder shapes, which do not set it: a folder's emptiness has to come
    // from its listing, not from this number.
    std::int64_t bytes = 1234;
    switch (c.shape) {
    // "contenido" is nine characters long, so the size passed in agrees with the one on disk.
    case Shape::file: desktoptest::makeFile(url, "contenido", when); bytes = 9; break;
    case Shape::emptyFile: desktoptest::makeFile(url, "", when); bytes = 0; break;
    case Shape::folder:
        desktoptest::makeFile(url / "dentro.txt", "x", when);
        // Creating the file inside has just set the folder's own time to the present, so the
        // folder is dated after its content. The other way round it would count as touched today.
        desktoptest::setModified(url, when);
        isDir = true;
        break;
    case Shape::folderWithDsStore:
        // Both names are bookkeeping files, so the folder must still pass for empty although its
        // listing has two entries.
        desktoptest::makeFile(url / ".DS_Store", "x", when);
        desktoptest::makeFile(url / ".localized", "", when);
        desktoptest::setModified(url, when);
        isDir = true;
        break;
    case Shape::folderWithKdeDirectory:
        desktoptest::makeFile(url / ".directory", "[Desktop Entry]\nIcon=folder-blue\n", when);
        desktoptest::setModified(url, when);
        isDir = true;
        break;
    case Shape::folderWithRecentFile:
        // Only this file is recent: 24 hours lies inside the 48-hour window. Both folders above it
        // are dated back below, so the item is kept only if the search goes down two levels.
        desktoptest::makeFile(url / "hondo" / "ayer.txt", "x", now - 24h);
        desktoptest::setModified(url / "hondo", when);
        desktoptest::setModified(url, when);
        isDir = true;
        break;
    // Nothing is made, so the size is given but the date is not; the row expects such an item to
    // be treated as old.
    case Shape::missing: bytes = 200000; break;
    }
    // A file's type is taken from its name alone; its content here is plain text whatever the
    // extension says.
    Kind kind = Kind::of(isDir ? ContentTypes::directory() : ContentTypes::forFileName(c.name), isDir);
    // "now" is passed in rather than read from the clock, so an age of exactly 604800 seconds is
    // still exact when the rules are applied.
    Ficha f = Clasificador::clasifica(url, isDir, bytes, kind, c.uso, now, { nombres, proyectos });
    EXPECT_EQ(f.destino.rawValue(), Destino(c.destino).rawValue());
    std::string motivo = c.motivo;
    // The reason holds a date known only at run time. A row that writes "@" must therefore give a
    // usage with a last use, since both are dereferenced here.
    if (motivo == "@")
        motivo = "Ya lo usaste el " + dayMonth(*c.uso->ultimo);
    EXPECT_EQ(f.motivo, motivo);
    EXPECT_EQ(f.categoria, c.categoria);
    EXPECT_EQ(f.proyecto, c.proyecto);
}

// Fixed when the program starts, because the rows are built before a fixture exists. The fixture's
// "now" is the same or later, so a last use of base - 25h is at least 25 hours old in the test.
const auto base = desktoptest::wholeSeconds(Clock::now());
const std::chrono::seconds year = 365 * 24h;

// Several rows pin down which rule wins or where a limit lies. An installer of exactly 604800 s (7
// days) is kept and one of 8 days goes, so that limit is exclusive; 2592000 s (30 days) is already
// archived, so that one is inclusive. An empty shortcut used on three days stays, so frequent use
// comes before emptiness. Ages of 72h are past the 48-hour window. Tests are named by index
// because GoogleTest allows no blanks in names, so inserting a row renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Rules, Classifies,
    ::testing::Values(
        Case { "personal document stays even when empty", "Pasaporte escaneado.pdf", Shape::emptyFile, year,
               std::nullopt, Destino::dejar, "Documento personal", "Documentos" },
        Case { "protected name comes first", "NO TOCAR", Shape::folder, 1h, std::nullopt, Destino::dejar,
               "En tu lista de protegidos", "Carpetas" },
        Case { "protected name matches any case", "Proyectos En Curso", Shape::folder, year, std::nullopt,
               Destino::dejar, "En tu lista de protegidos", "Carpetas" },
        Case { "finished shortcut goes without asking for usage", "publicar (HECHO).command", Shape::file, year,
               std::nullopt, Destino::basura, "Acceso ya resuelto o descartado", "Accesos directos" },
        Case { "shortcut used two days, last 25 h ago", "subir.sh", Shape::file, 1h,
               Clasificador::UsoMD { base - 25h, 2 }, Destino::basura, "@", "Accesos directos" },
        Case { "shortcut never opened stays", "subir.command", Shape::file, year,
               Clasificador::UsoMD { std::nullopt, 0 }, Destino::dejar, "Pendiente: aún no lo has abierto",
               "Accesos directos" },
        Case { "shortcut used on three days", "deploy.sh", Shape::emptyFile, year, Clasificador::UsoMD { base - year, 3 },
               Destino::dejar, "Herramienta que usas a menudo (3 días)", "Accesos directos" },
        Case { "empty folder but for finder files", "vieja", Shape::folderWithDsStore, 72h, std::nullopt,
               Destino::basura, "Carpeta vacía", "Carpetas" },
        Case { "empty folder but for KDE's folder settings", "sin nada", Shape::folderWithKdeDirectory, 72h, std::nullopt,
               Destino::basura, "Carpeta vacía", "Carpetas" },
        Case { "same folder touched an hour ago", "nueva", Shape::folderWithDsStore, 1h, std::nullopt,
               Destino::dejar, "Tocado en las últimas 48 h", "Carpetas" },
        Case { "a file deep inside touched yesterday keeps the folder", "archivo viejo", Shape::folderWithRecentFile,
               year, std::nullopt, Destino::dejar, "Tocado en las últimas 48 h", "Carpetas" },
        Case { "a future date counts as touched", "futuro.txt", Shape::file, -year, std::nullopt, Destino::dejar,
               "Tocado en las últimas 48 h", "Documentos" },
        Case { "empty file", "nada.txt", Shape::emptyFile, 72h, std::nullopt, Destino::basura, "Archivo vacío",
               "Documentos" },
        Case { "installer older than a week", "instalador.dmg", Shape::file, 8 * 24h, std::nullopt, Destino::basura,
               "Instalador de hace más de una semana", "Instaladores" },
        Case { "a Debian package is an installer", "editor_2.1_amd64.deb", Shape::file, 8 * 24h, std::nullopt,
               Destino::basura, "Instalador de hace más de una semana", "Instaladores" },
        Case { "an RPM package is an installer", "editor-2.1.x86_64.RPM", Shape::file, 8 * 24h, std::nullopt,
               Destino::basura, "Instalador de hace más de una semana", "Instaladores" },
        Case { "a Flatpak reference is an installer", "org.ejemplo.Editor.flatpakref", Shape::file, 8 * 24h,
               std::nullopt, Destino::basura, "Instalador de hace más de una semana", "Instaladores" },
        Case { "a snap is an installer", "editor_21.snap", Shape::file, 8 * 24h, std::nullopt, Destino::basura,
               "Instalador de hace más de una semana", "Instaladores" },
        Case { "installer exactly a week old is kept", "instalador.dmg", Shape::file, 604800s, std::nullopt,
               Destino::guardar, "Lo tocaste este mes", "Instaladores" },
        Case { "discarded version is archived", "Informe (descartada).pdf", Shape::file, 7 * 24h, std::nullopt,
               Destino::archivar, "Versión descartada: al archivo por si acaso", "Documentos" },
        Case { "bills are kept at hand", "Factura luz marzo.pdf", Shape::file, year, std::nullopt, Destino::guardar,
               "Papeles que conviene tener a mano", "Facturas y bancos" },
        Case { "decomposed accents match", "no\xCC\x81mina enero.pdf", Shape::file, year, std::nullopt,
               Destino::guardar, "Papeles que conviene tener a mano", "Facturas y bancos" },
        Case { "a logo inside a word", "catalogo.pdf", Shape::file, year, std::nullopt, Destino::guardar,
               "Papeles que conviene tener a mano", "Logos y marca" },
        Case { "screen recording with a blank is no capture", "Screen Recording 2026.mov", Shape::file, year,
               std::nullopt, Destino::archivar, "Hace más de un mes que no lo tocas", "Vídeos" },
        Case { "screenshot", "Screenshot 2026-10-12.png", Shape::file, 10 * 24h, std::nullopt, Destino::guardar,
               "Lo tocaste este mes", "Capturas" },
        Case { "project by keyword with underscores", "boda_fotos.zip", Shape::file, year, std::nullopt,
               Destino::archivar, "Hace más de un mes que no lo tocas", "Comprimidos", "Boda de Ana" },
        Case { "folder of a project", "fotos de la boda", Shape::folder, year, std::nullopt, Destino::archivar,
               "Hace más de un mes que no lo tocas", "Proyectos", "Boda de Ana" },
        Case { "exactly thirty days goes to the archive", "informe.txt", Shape::file, 2592000s, std::nullopt,
               Destino::archivar, "Hace más de un mes que no lo tocas", "Documentos" },
        Case { "no date at all goes to the archive", "fantasma.bin", Shape::missing, 0s, std::nullopt,
               Destino::archivar, "Hace más de un mes que no lo tocas", "Otros" },
        Case { "app package by extension in any case", "juego.APK", Shape::file, year, std::nullopt,
               Destino::archivar, "Hace más de un mes que no lo tocas", "Apps y builds" },
        Case { "audio by kind", "tema.m4a", Shape::file, year, std::nullopt, Destino::archivar,
               "Hace más de un mes que no lo tocas", "Audio y voces" },
        Case { "office file is a document, not an archive", "cuentas.xlsx", Shape::file, year, std::nullopt,
               Destino::archivar, "Hace más de un mes que no lo tocas", "Documentos" }),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// Fixes the limit from the other side of the table's 25-hour row: at exactly 86400 s the shortcut
// still counts as just opened, so only a longer time sends it away.
TEST(Clasificador, ShortcutUsedExactlyADayAgoStaysOpenedRecently)
{
    TempDir dir;
    const auto now = desktoptest::wholeSeconds(Clock::now());
    // Three days old, so that the reason can come from the usage and not from the 48-hour rule on
    // changes.
    desktoptest::makeFile(dir / "a.command", "x", now - 72h);
    const std::set<std::string> none;
    const std::vector<Clasificador::Proyecto> noProjects;
    Ficha f = Clasificador::clasifica(dir / "a.command", false, 1, Kind::other, Clasificador::UsoMD { now - 86400s, 2 },
                                      now, { none, noProjects });
    EXPECT_EQ(f.destino, Destino::dejar);
    EXPECT_EQ(f.motivo, "Lo abriste hace menos de 24 h");
}

// A failed listing must not be read as "no entries", or a folder with unknown content would be
// thrown away as empty.
TEST(Clasificador, FolderThatCannotBeListedIsNotEmpty)
{
    TempDir dir;
    const auto now = desktoptest::wholeSeconds(Clock::now());
    desktoptest::makeFolder(dir / "cerrada", now - 72h);
    // The folder really is empty on disk; the spy makes reading it fail, so the first answer below
    // comes from the failure alone.
    desktoptest::ReadSpy spy({ dir / "cerrada" });
    EXPECT_FALSE(Clasificador::estaVacio(dir / "cerrada", true, 40'000'000));
    // When the item is not a directory, zero bytes are enough, even for the path that cannot be
    // read.
    EXPECT_TRUE(Clasificador::estaVacio(dir / "cerrada", false, 0));
}

// Lines as a user would write them and the projects they must give, in order.
struct ProjectCase {
    std::vector<std::string> lines;
    std::vector<Clasificador::Proyecto> expected;
};

class ParsesProjects : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(ParsesProjects, AsWritten) { EXPECT_EQ(Clasificador::parseaProyectos(GetParam().lines), GetParam().expected); }

// A line is cut at its first "=", so "A = b = c" keeps "b = c" as one keyword. Keywords are
// trimmed, lower-cased and dropped when blank. Nothing at all on either side of the "=" discards
// the line, whereas "Vacío = ,  ," has text there and leaves a project without keywords.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParsesProjects,
    ::testing::Values(ProjectCase { { "Reforma = cocina, , Obra " }, { { "Reforma", { "cocina", "obra" } } } },
                      ProjectCase { { "Sin claves =", "= solo" }, {} },
                      ProjectCase { { "A = b = c" }, { { "A", { "b = c" } } } },
                      ProjectCase { { "Vacío = ,  ," }, { { "Vacío", {} } } },
                      ProjectCase { { "sin igual" }, {} }));

TEST(Clasificador, FirstProjectWithAMatchingKeywordWins)
{
    // "casa" belongs to two projects on purpose, so the order of the lines decides: "MI CASA.txt"
    // goes to "Uno", while "mesa_nueva" can match only "Dos".
    auto projects = Clasificador::parseaProyectos({ "Uno = casa", "Dos = casa, mesa", "Guion = a-b" });
    EXPECT_EQ(Clasificador::proyecto("MI CASA.txt", projects), "Uno");
    EXPECT_EQ(Clasificador::proyecto("mesa_nueva", projects), "Dos");
    // A keyword with "-" never matches, since names read "-" as a blank.
    EXPECT_EQ(Clasificador::proyecto("a-b.txt", projects), std::nullopt);
    EXPECT_EQ(Clasificador::proyecto("nada", {}), std::nullopt);
}

} // namespace
} // namespace korvel

namespace korvel {
namespace {

// Runs the route the table avoids for most shortcuts: usage comes from the desktop's recently-used
// file, first read directly and then through clasifica.
TEST(Clasificador, ShortcutsAskTheUsageRecordWhenNoUsageIsGiven)
{
    TempHome home;
    const auto now = desktoptest::wholeSeconds(Clock::now());
    const auto used = now - 72h;
    // Dated 400 days back, so neither the 48-hour rule nor the file's age can explain the reasons
    // expected below.
    desktoptest::makeFile(home.desktop() / "publicar.sh", "#!/bin/sh\n", now - 400 * 24h);
    std::time_t t = Clock::to_time_t(used);
    std::tm tm {};
    // The stamp ends in "Z", which means UTC, so the breakdown must be in UTC too; local time
    // would shift the last use by the zone's offset.
    gmtime_r(&t, &tm);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // One application entry with all its stamps at the same instant, which is why a single day of
    // use is expected.
    writeTestFile(home.dataHome() / "recently-used.xbel",
                  std::string("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" "
                              "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
                              "<bookmark href=\"file://")
                      + home.desktop().string() + "/publicar.sh\" added=\"" + stamp + "\" modified=\"" + stamp
                      + "\" visited=\"" + stamp + "\"><info><metadata owner=\"http://freedesktop.org\">"
                      + "<bookmark:applications><bookmark:application name=\"sh\" exec=\"sh\" modified=\"" + stamp
                      + "\" count=\"1\"/></bookmark:applications></metadata></info></bookmark>\n</xbel>\n");
    Clasificador::UsoMD u = Clasificador::uso(home.desktop() / "publicar.sh");
    // Exact equality works because "used" has no fraction of a second; the stamp's format would
    // have lost it.
    EXPECT_EQ(u.ultimo, used);
    EXPECT_EQ(u.dias, 1);
    const std::set<std::string> none;
    const std::vector<Clasificador::Proyecto> noProjects;
    // With no usage passed in, the record supplies one day and a last use 72 hours ago, past the
    // 24-hour limit. The kind says document, yet the item is still judged as a shortcut.
    Ficha f = Clasificador::clasifica(home.desktop() / "publicar.sh", false, 10, Kind::document, std::nullopt, now,
                                      { none, noProjects });
    EXPECT_EQ(f.destino, Destino::basura);
    EXPECT_EQ(f.motivo, "Ya lo usaste el " + dayMonth(used));
    // A file the record does not know was never opened.
    desktoptest::makeFile(home.desktop() / "otro.sh", "#!/bin/sh\n", now - 400 * 24h);
    EXPECT_EQ(Clasificador::clasifica(home.desktop() / "otro.sh", false, 10, Kind::document, std::nullopt, now,
                                      { none, noProjects })
                  .motivo,
              "Pendiente: aún no lo has abierto");
}

} // namespace
} // namespace korvel
