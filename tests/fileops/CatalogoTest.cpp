/*
 * Exercises the catalogue from its JSON text up to the phrase that tells a person where an item
 * is. The fixture's tests share one static file path, installed before each test and cleared after
 * it, so calls that touch the file belong between those two steps. Rows go in through a full write
 * or an add and come back through a read or a search, and the two views must agree with what is on
 * disk at that moment. The reader table needs no file, as it hands text straight to the decoder.
 * Damage is shown as an empty catalogue on reading and as a file moved aside on the next add.
 */
#include "Korvel/fileops/Catalogo.h"

#include "Korvel/fileops/Guardado.h"
#include "Korvel/platform/UserDefaults.h"
#include "fileops/CatalogoFixture.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::expectGolden;
using testing::fila;
using testing::filasDeMuestra;
using testing::golden;

// A temporary HOME with the catalogue file pointed into it.
class CatalogoTest : public ::testing::Test {
protected:
    // Only the path is set here. Neither the folder nor the file is made, so a test that needs one
    // on disk creates it or lets a write do so.
    void SetUp() override { Catalogo::urlPrueba = home.home() / "soporte" / "catalogo.json"; }
    void TearDown() override
    {
        // These overrides are static and would carry over into later tests of the same process, so
        // they are cleared even when a test did not set the last two itself.
        Catalogo::urlPrueba.reset();
        FileOps::archivoRaizPrueba.reset();
        FileOps::guardadoRaizPrueba.reset();
    }
    // Dereferences the optional, so it may be called only between SetUp and TearDown.
    fs::path file() const { return *Catalogo::urlPrueba; }
    // Returns a finished list, so a caller may delete the entries while looping over it. The order
    // is whatever the file system gives, and the folder must exist or the iterator throws.
    std::vector<fs::path> folderEntries() const
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(file().parent_path()))
            // the writers' lock and the stamp of the written form, not data
            if (e.path().filename() != ".catalogo.json.lock" && e.path().filename() != ".catalogo.json.forma")
                found.push_back(e.path());
        return found;
    }

    // Being a member, it is built before SetUp and destroyed after TearDown, so the static path
    // does not outlive the folder it points into.
    TempHome home;
};

TEST_F(CatalogoTest, FileTextIsByteExact)
{
    auto rows = filasDeMuestra();
    // The encoded text and the written file are held against the same golden file, so a write may
    // add nothing to what codifica returns, not even a final newline.
    expectGolden(Catalogo::codifica(rows), "catalogo.json");
    Catalogo::escribe(rows);
    EXPECT_EQ(readTestFile(file()), readTestFile(golden("catalogo.json")));
    EXPECT_EQ(Catalogo::lee(), rows);
    // An empty catalogue still has a fixed text, and it must decode to an empty list. A result
    // without a value is kept for text that cannot be read.
    EXPECT_EQ(Catalogo::codifica({}), "[\n\n]");
    EXPECT_EQ(Catalogo::decodifica("[\n\n]"), std::vector<Asiento> {});
}

TEST_F(CatalogoTest, BytesThatAreNotUtf8AreStoredAsReplacementCharacters)
{
    // The byte 0xff cannot occur in UTF-8. The space after it also ends the hex escape, which
    // would otherwise swallow any hex digits that follow.
    Asiento a = fila("mal\xff nombre");
    std::string text = Catalogo::codifica({ a });
    auto back = Catalogo::decodifica(text);
    // The replacement has to happen while encoding, since decodifica refuses a whole text that
    // holds a stray byte, and one bad name would then hide every other row.
    ASSERT_TRUE(back) << "the file must stay readable";
    EXPECT_EQ((*back)[0].nombre, "mal\uFFFD nombre");
}

TEST(CatalogoReader, WholeCatalogueReadsEmptyOnAnyBadRow)
{
    // The object is left open on purpose: a case closes it with "}" or first appends more keys.
    // The escaped slash "\/" is plain JSON for "/".
    const std::string good = R"({"bytes":1,"categoria":"c","destino":"guardar","estado":"guardado","id":"i",)"
                             R"("motivo":"m","nombre":"n","origen":"\/o","tanda":"t")";
    // Unknown keys are skipped and null counts as absent for the optional texts, but a wrong type
    // anywhere refuses the whole text. For bytes that includes "1" and 1.5, and also
    // 18446744073709551615, which is 2^64-1 and so above the largest signed 64-bit value,
    // 9223372036854775807.
    struct Case {
        std::string name;
        std::string text;
        // The number of rows expected, or no value when the text must be refused.
        std::optional<std::size_t> rows;
    } cases[] = {
        { "complete row", "[" + good + "}]", 1 },
        { "two rows", "[" + good + "}," + good + "}]", 2 },
        { "unknown key ignored", "[" + good + R"(,"extra":[1,2]}])", 1 },
        { "null optional is none", "[" + good + R"(,"proyecto":null,"ruta":null}])", 1 },
        { "optional present", "[" + good + R"(,"proyecto":"p","ruta":"\/r"}])", 1 },
        { "missing estado", R"([{"bytes":1,"categoria":"c","destino":"guardar","id":"i","motivo":"m","nombre":"n","origen":"o","tanda":"t"}])", std::nullopt },
        { "missing bytes", R"([{"categoria":"c","destino":"guardar","estado":"e","id":"i","motivo":"m","nombre":"n","origen":"o","tanda":"t"}])", std::nullopt },
        { "good row then bad row", "[" + good + R"(},{"id":"only"}])", std::nullopt },
        { "bytes as text", R"([{"bytes":"1","categoria":"c","destino":"guardar","estado":"e","id":"i","motivo":"m","nombre":"n","origen":"o","tanda":"t"}])", std::nullopt },
        { "bytes with a fraction", R"([{"bytes":1.5,"categoria":"c","destino":"guardar","estado":"e","id":"i","motivo":"m","nombre":"n","origen":"o","tanda":"t"}])", std::nullopt },
        { "bytes beyond 64 bits", R"([{"bytes":18446744073709551615,"categoria":"c","destino":"guardar","estado":"e","id":"i","motivo":"m","nombre":"n","origen":"o","tanda":"t"}])", std::nullopt },
        { "nombre as number", R"([{"bytes":1,"categoria":"c","destino":"guardar","estado":"e","id":"i","motivo":"m","nombre":7,"origen":"o","tanda":"t"}])", std::nullopt },
        { "proyecto as number", "[" + good + R"(,"proyecto":3}])", std::nullopt },
        { "ruta as list", "[" + good + R"(,"ruta":["a"]}])", std::nullopt },
        { "an object, not a list", good + "}", std::nullopt },
        { "a list of texts", R"(["a","b"])", std::nullopt },
        { "cut short", "[" + good, std::nullopt },
        { "empty file", "", std::nullopt },
        { "not UTF-8", "[" + good + ",\"proyecto\":\"\xff\"}]", std::nullopt },
    };
    for (const auto& c : cases) {
        auto rows = Catalogo::decodifica(c.text);
        if (c.rows) {
            // Asserted rather than expected, because the next line reads through the optional.
            ASSERT_TRUE(rows) << c.name;
            EXPECT_EQ(rows->size(), *c.rows) << c.name;
        } else {
            EXPECT_FALSE(rows) << c.name;
        }
    }
}

TEST_F(CatalogoTest, MissingFileIsEmptyAndTheFirstAddCreatesIt)
{
    // A file that does not exist yet is an ordinary state and not damage, so reading and searching
    // give nothing and raise no error.
    EXPECT_TRUE(Catalogo::lee().empty());
    EXPECT_TRUE(Catalogo::busca("nota", 8).empty());
    Catalogo::añade({ fila("nota uno") });
    // Rows are appended in call order and, within a call, in list order, which puts "nota uno" at
    // index 0 and "nota tres" at index 2.
    Catalogo::añade({ fila("nota dos"), fila("nota tres") });
    auto rows = Catalogo::lee();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].nombre, "nota uno");
    EXPECT_EQ(rows[2].nombre, "nota tres");
    Catalogo::añade({});
    EXPECT_EQ(Catalogo::lee().size(), 3u);
}

TEST_F(CatalogoTest, DamagedFileIsSetAsideNotReplaced)
{
    // The text stops in the middle of a row, so no part of it can be decoded.
    writeTestFile(file(), "[{\"id\": \"a medias\"");
    EXPECT_TRUE(Catalogo::lee().empty());
    EXPECT_TRUE(Catalogo::busca("medias", 8).empty());

    // The add cannot merge with text it cannot read and must not overwrite it either. It moves the
    // old file away and starts a new catalogue, hence one row below.
    Catalogo::añade({ fila("nueva") });
    auto rows = Catalogo::lee();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].nombre, "nueva");

    auto entries = folderEntries();
    ASSERT_EQ(entries.size(), 2u);
    // Directory order is unspecified, so the entry that is not the live file is taken as the one
    // set aside.
    fs::path aside = entries[0] == file() ? entries[1] : entries[0];
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The rest of the name is left open.
    EXPECT_EQ(aside.filename().string().rfind("catalogo.dañado-", 0), 0u) << aside;
    EXPECT_EQ(readTestFile(aside), "[{\"id\": \"a medias\"");
}

// A FIFO would block a plain read until someone writes to it; a folder made the reader allocate
// its "size". Both read as a damaged catalogue at once, and the next write sets them aside.
TEST_F(CatalogoTest, AFifoOrAFolderAtTheFileReadsAsDamagedAndIsSetAside)
{
    ::alarm(30); // a reader that blocks ends the test instead of hanging the suite
    for (bool fifo : { true, false }) {
        SCOPED_TRACE(fifo ? "fifo" : "folder");
        fs::create_directories(file().parent_path());
        // The first round leaves a live file and a set-aside FIFO behind. Without this the second
        // round would find more than two entries.
        for (const auto& e : folderEntries())
            fs::remove_all(e);
        if (fifo)
            ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
        else
            fs::create_directory(file());
        EXPECT_TRUE(Catalogo::lee().empty());
        EXPECT_TRUE(Catalogo::busca("nota", 8).empty());
        EXPECT_EQ(Catalogo::añade({ fila("nota") }), std::nullopt);
        ASSERT_EQ(Catalogo::lee().size(), 1u);
        auto entries = folderEntries();
        ASSERT_EQ(entries.size(), 2u);
        fs::path aside = entries[0] == file() ? entries[1] : entries[0];
        EXPECT_EQ(aside.filename().string().rfind("catalogo.dañado-", 0), 0u) << aside;
        // The object itself is moved, not a copy of its contents: what was a FIFO is still one,
        // and the folder round must not yield one.
        EXPECT_EQ(fifo, fs::is_fifo(aside));
    }
    ::alarm(0);
}

TEST_F(CatalogoTest, QuitaTandaDropsOnlyThatBatchsRowsOfThoseOrigins)
{
    // The other two rows each share just one key with the target: "b" has its batch and "a-otra"
    // its origin. Matching on either key alone would drop too much.
    Catalogo::escribe({ fila("a", "T1", "/d/a"), fila("b", "T1", "/d/b"), fila("a-otra", "T2", "/d/a") });
    Catalogo::quitaTanda("T1", {});
    EXPECT_EQ(Catalogo::lee().size(), 3u) << "an empty set removes nothing";

    Catalogo::quitaTanda("T1", { "/d/a" });
    auto rows = Catalogo::lee();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].nombre, "b");
    EXPECT_EQ(rows[1].nombre, "a-otra");
}

TEST_F(CatalogoTest, UndoDropsTheRowsOfTheMovesThatCameBackOnly)
{
    fs::path desk = home.desktop();
    fs::path keep = home.documents() / "Plumeta" / "Otros";
    fs::create_directories(keep);
    // "a" came back; "b" did not (still in the keep folder); "c" has the same origin and batch as
    // "a" but was moved by another apply of the same minute, to another place.
    writeTestFile(desk / "a.txt", "x");
    writeTestFile(keep / "b.txt", "x");
    writeTestFile(keep / "a 2.txt", "x");
    // Sets the batch and origin through fila and then the destination, so a row carries all three
    // values that an undo has to compare.
    auto row = [&](std::string name, fs::path origen, fs::path ruta) {
        Asiento a = fila(name, "T", origen);
        a.ruta = ruta.string();
        return a;
    };
    Catalogo::escribe({ row("a.txt", desk / "a.txt", keep / "a.txt"), row("b.txt", desk / "b.txt", keep / "b.txt"),
                        row("a 2.txt", desk / "a.txt", keep / "a 2.txt") });
    // Each record pairs the original place with the place the file was moved to. There is none for
    // "a 2.txt", as a different apply made that move.
    std::vector<FileOps::Trashed> records {
        { desk / "a.txt", keep / "a.txt", {}, false },
        { desk / "b.txt", keep / "b.txt", {}, false },
    };
    // A row goes only if its destination matches a record and the file is back at its origin.
    // "b.txt" fails the second condition and "a 2.txt" the first, so the count is 1.
    EXPECT_EQ(Catalogo::quitaDeshechos("T", records), 1u);
    auto rows = Catalogo::lee();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].nombre, "b.txt");
    EXPECT_EQ(rows[1].nombre, "a 2.txt");
}

TEST_F(CatalogoTest, SearchTable)
{
    // The same accented letter in its two Unicode forms: one code point here, and "o" followed by
    // the combining mark U+0301 in the next line. They look alike but differ byte by byte.
    const std::string nfc = "Factura fot\u00F3grafo boda.pdf";
    const std::string nfd = "Recibo foto\u0301grafo.pdf";
    Asiento a = fila(nfc);
    a.proyecto = "Boda de Ana";
    Asiento b = fila(nfd);
    Asiento c = fila("captura.png");
    c.categoria = "Capturas";
    c.motivo = "Pantallazo de ÁRBOL viejo";
    Catalogo::escribe({ a, b, c });

    // Both sides are brought to one form and case before comparing, yet the names come back as
    // stored. Expected lists run newest first, so nfd, stored after nfc, leads. A query of one
    // letter finds nothing, and "a" plus U+0301 counts as one letter although it is two code
    // points.
    struct Case {
        const char* name;
        std::string query;
        std::vector<std::string> found;
    } cases[] = {
        { "precomposed query, both forms stored", "fot\u00F3grafo", { nfd, nfc } },
        { "decomposed query, both forms stored", "foto\u0301grafo", { nfd, nfc } },
        { "upper case query", "FOT\u00D3GRAFO", { nfd, nfc } },
        { "marks are not folded", "fotografo", {} },
        { "project, blanks and tabs trimmed", " \tboda de\t ", { nfc } },
        { "reason alone", "árbol", { "captura.png" } },
        { "category", "capturas", { "captura.png" } },
        { "one letter between blanks", "  a  ", {} },
        { "one accented letter, decomposed", "a\u0301", {} },
        { "empty", "", {} },
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& row : Catalogo::busca(c.query, 8))
            names.push_back(row.nombre);
        EXPECT_EQ(names, c.found) << c.name;
    }
}

TEST_F(CatalogoTest, SearchGivesTheNewestFirstUpToTheLimit)
{
    std::vector<Asiento> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(fila("informe " + std::to_string(i)));
    // The newest row does not match, so it must not use up one of the eight places.
    rows.push_back(fila("otra cosa"));
    Catalogo::escribe(rows);
    auto found = Catalogo::busca("informe", 8);
    ASSERT_EQ(found.size(), 8u);
    // The newest match is number 19, so the eight results run from 19 at i = 0 down to 12 at i =
    // 7.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(found[i].nombre, "informe " + std::to_string(19 - i));
    // A limit above the number of matches gives them all, and a limit of zero gives none.
    EXPECT_EQ(Catalogo::busca("informe", 100).size(), 20u);
    EXPECT_TRUE(Catalogo::busca("informe", 0).empty());
}

TEST_F(CatalogoTest, EveryReadSeesTheLatestWrite)
{
    // Each change below is followed by a read at once, so rows remembered from an earlier read
    // would show up as a wrong count.
    Catalogo::escribe({ fila("informe viejo") });
    EXPECT_EQ(Catalogo::busca("informe", 8).size(), 1u);
    Catalogo::escribe({ fila("informe nuevo"), fila("otro informe") });
    EXPECT_EQ(Catalogo::busca("informe", 8).size(), 2u);
    Catalogo::añade({ fila("tercer informe") });
    EXPECT_EQ(Catalogo::busca("informe", 8).size(), 3u);
    EXPECT_EQ(Catalogo::lee().size(), 3u);
    // This removal and the plain write after it go around Catalogo, so a read has to notice
    // changes it did not make itself.
    fs::remove(file());
    EXPECT_TRUE(Catalogo::busca("informe", 8).empty());
    writeTestFile(file(), "no es json");
    EXPECT_TRUE(Catalogo::lee().empty());
}

TEST_F(CatalogoTest, WritersFromManyThreadsNeverLoseARow)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value, because the loop goes on changing its variable
        // while the thread runs.
        threads.emplace_back([t] {
            for (int i = 0; i < 8; ++i)
                Catalogo::añade({ fila("hilo " + std::to_string(t) + " fila " + std::to_string(i)) });
        });
    }
    // The joins come before the read, so all 6 x 8 = 48 adds have finished. An add must hold from
    // its read to its write: two threads starting from the same rows would otherwise each write a
    // list without the other's row.
    for (auto& thread : threads)
        thread.join();
    auto rows = Catalogo::lee();
    EXPECT_EQ(rows.size(), 48u);
    std::set<std::string> names;
    for (const auto& row : rows)
        names.insert(row.nombre);
    // Distinct names are counted as well, since 48 rows could also come from one lost row and one
    // doubled row.
    EXPECT_EQ(names.size(), 48u);
}

TEST_F(CatalogoTest, WhereTable)
{
    // Category and project are fixed or passed in, so the state alone decides which form of text
    // comes out.
    auto row = [](const char* estado, std::optional<std::string> proyecto) {
        Asiento a = fila("f");
        a.estado = estado;
        a.categoria = "Fotos";
        a.proyecto = std::move(proyecto);
        return a;
    };
    // The trash has no subfolders to name, so category and project are left out.
    EXPECT_EQ(Catalogo::donde(row("papelera", "Boda")), "En la papelera");
    EXPECT_EQ(Catalogo::donde(row("guardado", "Boda")), "Documentos › Plumeta › Fotos › Boda");
    EXPECT_EQ(Catalogo::donde(row("guardado", std::nullopt)), "Documentos › Plumeta › Fotos");
    // The default archive, below the home folder.
    EXPECT_EQ(Catalogo::donde(row("archivado", "Boda")), "Archivo (~/Documentos/Plumeta/Archivo) › Fotos › Boda");
    // A state that is neither trash nor kept falls through to the archive text.
    EXPECT_EQ(Catalogo::donde(row("otro", std::nullopt)), "Archivo (~/Documentos/Plumeta/Archivo) › Fotos");

    // Changing the setting changes the text of old rows too.
    UserDefaults defaults = UserDefaults::standard();
    // The setting ends in a slash, and the text must show the folder without it.
    ASSERT_TRUE(defaults.set("carpetaArchivo", "/media/disco/Archivo/"));
    EXPECT_EQ(Catalogo::donde(row("archivado", "Boda")), "Archivo (/media/disco/Archivo) › Fotos › Boda");
    // Only a leading home prefix that ends at a folder boundary becomes "~".
    std::string h = home.home().string();
    // With a home of /x/ana this is /x/anabel/Archivo: it begins with the same characters but is a
    // sibling folder, so shortening it to "~" would name the wrong place.
    ASSERT_TRUE(defaults.set("carpetaArchivo", h + "bel/Archivo"));
    EXPECT_EQ(Catalogo::donde(row("archivado", std::nullopt)), "Archivo (" + h + "bel/Archivo) › Fotos");
    // Here the home path stands whole but in the middle, where replacing it would also be wrong.
    ASSERT_TRUE(defaults.set("carpetaArchivo", "/mnt" + h + "/Archivo"));
    EXPECT_EQ(Catalogo::donde(row("archivado", std::nullopt)), "Archivo (/mnt" + h + "/Archivo) › Fotos");
    ASSERT_TRUE(defaults.set("carpetaArchivo", h + "/Archivo"));
    EXPECT_EQ(Catalogo::donde(row("archivado", std::nullopt)), "Archivo (~/Archivo) › Fotos");
}

} // namespace
} // namespace korvel
