/*
 * Checks the HTML page built from catalogue rows: its exact bytes, its place on disk, its escaping
 * and size texts, and what the workspace is asked to do when a row is shown. The fixture redirects
 * the catalogue, keep and archive paths through static overrides and swaps the shared workspace
 * for a recorder, whose stored requests the tests inspect. Sample rows go straight to pagina, or
 * through the catalogue file when generaHTML or muestra has to read them. The last two tests call
 * text helpers directly, without the fixture.
 */
#include "Korvel/fileops/CatalogoPage.h"

#include "Korvel/fileops/Guardado.h"
#include "Korvel/platform/Workspace.h"
#include "fileops/CatalogoFixture.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::expectGolden;
using testing::filasDeMuestra;

class CatalogoPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Catalogo::urlPrueba = home.home() / "soporte" / "catalogo.json";
        FileOps::guardadoRaizPrueba = home.home() / "Docs" / "Plumeta";
        // A fixed archive folder keeps the location texts of the golden page independent of HOME.
        FileOps::archivoRaizPrueba = "/media/disco/Archivo";
        auto recorder = std::make_unique<WorkspaceRecorder>();
        // The plain pointer must be taken before the move gives ownership away. Tests may use it
        // only until TearDown replaces the shared workspace.
        workspace = recorder.get();
        Workspace::setShared(std::move(recorder));
    }
    void TearDown() override
    {
        // The overrides are static and outlive the fixture, so leaving them set would send later
        // tests in this process to this test's paths.
        Workspace::setShared(nullptr);
        Catalogo::urlPrueba.reset();
        FileOps::guardadoRaizPrueba.reset();
        FileOps::archivoRaizPrueba.reset();
    }

    TempHome home;
    WorkspaceRecorder* workspace = nullptr;
};

TEST_F(CatalogoPageTest, PageIsByteExactAndWrittenIntoTheKeepFolder)
{
    auto rows = filasDeMuestra();
    expectGolden(Catalogo::pagina(rows), "Catálogo de Plumeta.html");

    Catalogo::escribe(rows);
    fs::path page = Catalogo::generaHTML();
    EXPECT_EQ(page, home.home() / "Docs" / "Plumeta" / "Catálogo de Plumeta.html");
    EXPECT_EQ(readTestFile(page), Catalogo::pagina(rows));
}

TEST_F(CatalogoPageTest, ValuesAreTextNeverMarkup)
{
    std::string page = Catalogo::pagina(filasDeMuestra());
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    // Double quotes stay as they are because the value stands in element text, not inside an
    // attribute.
    EXPECT_NE(page.find("<b>&lt;script&gt;alert(\"x\")&lt;/script&gt; &amp; \\ copia"), std::string::npos);
    EXPECT_NE(page.find("<td>Carpetas</td><td>—</td>"), std::string::npos) << "a row without a project";
    EXPECT_NE(page.find("<td>\U0001F4E6 Archivar</td><td><b>sin destino conocido"), std::string::npos)
        << "an unknown destination shows as the archive";
    // Exactly one script element: the page's own.
    EXPECT_EQ(page.find("<script>"), page.rfind("<script>"));
}

TEST_F(CatalogoPageTest, EmptyOrMissingCatalogueGivesACountOfZeroAndNoRows)
{
    // Nothing was written to the catalogue in this test, yet a page must still be produced.
    fs::path page = Catalogo::generaHTML();
    std::string text = readTestFile(page);
    EXPECT_NE(text.find("<p>0 cosas quitadas del escritorio"), std::string::npos);
    EXPECT_NE(text.find("<tbody id=\"b\">\n\n</tbody>"), std::string::npos);
    EXPECT_EQ(text.find("<tr><td>"), std::string::npos);
}

TEST_F(CatalogoPageTest, RevealsAnItemThatIsStillThereAndNeverOpensIt)
{
    fs::path script = home.home() / "Docs" / "Plumeta" / "Otros" / "instalar.sh";
    // The file has to exist for muestra to choose reveal over the page.
    writeTestFile(script, "#!/bin/sh\necho no\n");
    Asiento row = filasDeMuestra()[0];
    row.ruta = script.string();
    Catalogo::muestra(row);
    ASSERT_EQ(workspace->requests.size(), 1u);
    EXPECT_EQ(workspace->requests[0].kind, WorkspaceRecorder::Request::Kind::reveal);
    EXPECT_EQ(workspace->requests[0].path, script);
}

TEST_F(CatalogoPageTest, FallsBackToThePageWhenTheItemIsGone)
{
    Catalogo::escribe(filasDeMuestra());
    // One row names a path that does not exist here, the other has none; both lead to the page.
    Asiento gone = filasDeMuestra()[1];
    Asiento noPath = filasDeMuestra()[2];
    Catalogo::muestra(gone);
    Catalogo::muestra(noPath);
    fs::path page = home.home() / "Docs" / "Plumeta" / "Catálogo de Plumeta.html";
    ASSERT_EQ(workspace->requests.size(), 2u);
    for (const auto& request : workspace->requests) {
        EXPECT_EQ(request.kind, WorkspaceRecorder::Request::Kind::open);
        EXPECT_EQ(request.path, page);
    }
    // Only muestra can have made this page, and it counts all four catalogue rows, not just the
    // one shown.
    EXPECT_NE(readTestFile(page).find("<p>4 cosas"), std::string::npos);
}

TEST(CatalogoPage, SizesInTheUsualSpanishWording)
{
    // Units step by 1000 and rounding can carry into the next one: 999499 is 999 KB, but 999500
    // would round to 1000 KB and becomes 1 MB. MB keeps up to one decimal and GB two, with
    // trailing zeros dropped.
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        { 0, "0 bytes" }, { 1, "1 byte" }, { 999, "999 bytes" }, { 1000, "1 KB" }, { 1499, "1 KB" },
        { 1500, "2 KB" }, { 999499, "999 KB" }, { 999500, "1 MB" }, { 1234567, "1,2 MB" },
        { 1000000, "1 MB" }, { 12345678, "12,3 MB" }, { 1234567890, "1,23 GB" }, { 9876543210, "9,88 GB" },
        { 1000000000000, "1 TB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Catalogo::tamañoLegible(c.bytes), c.text) << c.bytes;
}

TEST(CatalogoPage, EscapingOrder)
{
    // The ampersand has to be replaced first, otherwise "<" would turn into "&lt;" and then
    // "&amp;lt;". Text that already looks escaped is escaped again.
    EXPECT_EQ(Catalogo::escapa("a & b <i> \"c\" 'd' &amp;"), "a &amp; b &lt;i&gt; \"c\" 'd' &amp;amp;");
}

} // namespace
} // namespace korvel
