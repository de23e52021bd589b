/*
 * Runs batches of classified desktop items through FileOps::aplica inside a temporary home, then
 * compares the files on disk, the Outcome given to the callback and the rows read back from
 * Catalogo. The AplicaTest fixture builds the items and turns the asynchronous call into a
 * blocking one by running the main queue until the callback has come. Overrides such as
 * archivoRaizPrueba and movimientoPrueba, and the environment variables, are shared by the whole
 * process, so a test sets them before applying and TearDown clears them. The AplicaParts tests
 * call the naming, size and batch id helpers directly, without a batch.
 */
#include "Korvel/fileops/Aplica.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Fd.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/fileops/Undo.h"
#include "Korvel/platform/CloudFiles.h"
#include "Korvel/platform/UserDefaults.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <regex>

#include <fcntl.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using FileOps::Clasificado;

// The reason is the same fixed text for each item, so a test can look for it in the motivo column
// of the catalogue.
Ficha ficha(Destino destino, std::string categoria, std::optional<std::string> proyecto = std::nullopt)
{
    return Ficha { destino, std::move(categoria), std::move(proyecto), "porque sí" };
}

// Gives each test its own home with an existing desktop folder. Nothing creates the keep folder
// beforehand, so a test that needs it, or something already in it, has to make it first.
class AplicaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(FileOps::scriptToolVariable, PLUMETA_BINARY_DIR "/plumeta-finder", 1);
        FileOps::historyEnabled = false;
        fs::create_directories(desk());
    }
    void TearDown() override
    {
        ::unsetenv(FileOps::scriptToolVariable);
        ::unsetenv(cloudfiles::rootVariable);
        // These overrides are not part of the fixture and outlive it. Left set, they would send a
        // later test's archive moves to this test's folder, or make its copies fail on purpose.
        FileOps::archivoRaizPrueba.reset();
        FileOps::movimientoPrueba.reset();
        FileOps::historyEnabled = true;
    }

    fs::path desk() const { return home.desktop(); }
    fs::path keep() const { return home.documents() / "Plumeta"; }

    Clasificado item(std::int64_t index, const std::string& name, Ficha f)
    {
        // The modification time stays empty; a test that wants the changed-file check fills it in
        // afterwards. The position is made from the index, so item 1 sits at { 1, 0 } and can be
        // recognised in outcome.trashed.
        return Clasificado { FileOps::Target { index, desk() / name, std::nullopt, { float(index), 0.0f } },
                             std::move(f) };
    }

    // The field order matters: tests unpack this as auto [outcome, tanda].
    struct Result {
        FileOps::Outcome outcome;
        std::string tanda;
    };
    // Applies one batch and waits for it. The callback is expected on the main thread, which is
    // the thread that waits here, so the wait has to run the main queue instead of blocking.
    Result apply(std::vector<Clasificado> items)
    {
        std::optional<Result> result;
        FileOps::aplica(std::move(items), desk(), [&](FileOps::Outcome o, std::string t) {
            EXPECT_TRUE(dispatch::isMainThread());
            result = Result { std::move(o), std::move(t) };
        });
        // The callback writes into the local result by reference, so this function must not return
        // before it has run.
        dispatch::runMainUntil([&] { return result.has_value(); });
        return *result;
    }

    // With the chosen archive folder `gone` missing: the archive item stays, the keep item moves.
    void archiveMovesAreRefused(const fs::path& gone);

    TempHome home;
};

TEST_F(AplicaTest, ABatchLeftAloneMovesNothingAndStillRewritesTheCatalogue)
{
    writeTestFile(desk() / "nota.txt", "x");
    // An item marked dejar ends up in neither done nor failed: leaving it is not counted as a
    // move, nor as a refusal.
    auto [outcome, tanda] = apply({ item(1, "nota.txt", ficha(Destino::dejar, "Documentos")) });
    EXPECT_TRUE(outcome.done.empty());
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_TRUE(outcome.trashed.empty());
    // The batch id is a date and a minute, such as "2026-01-01 03.00", with a dot between hour and
    // minute.
    EXPECT_TRUE(std::regex_match(tanda, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2})"))) << tanda;
    EXPECT_TRUE(fs::exists(desk() / "nota.txt"));
    // The file is compared as raw text, because reading it through Catalogo::lee could not tell an
    // empty catalogue from one that was never written.
    EXPECT_EQ(readTestFile(Catalogo::url()), "[\n\n]");
}

// Each of the three items meets a taken name. For nota.txt both the plain name and "nota 2.txt"
// exist, so it becomes "nota 3.txt"; the folder and the picture each find number 2 free.
TEST_F(AplicaTest, KeepItemsTakeTheFirstFreeName)
{
    fs::path folder = keep() / "Documentos" / "Boda de Ana";
    writeTestFile(folder / "nota.txt", "old");
    writeTestFile(folder / "nota 2.txt", "old");
    fs::create_directories(folder / "Carpeta");
    // The link's target does not exist, so a check that follows links, as fs::exists does, would
    // call foto.png free.
    fs::create_symlink(folder / "no-existe", folder / "foto.png");
    writeTestFile(desk() / "nota.txt", "new");
    fs::create_directories(desk() / "Carpeta");
    writeTestFile(desk() / "foto.png", "png");

    auto [outcome, tanda] = apply({
        item(1, "nota.txt", ficha(Destino::guardar, "Documentos", "Boda de Ana")),
        item(2, "Carpeta", ficha(Destino::guardar, "Documentos", "Boda de Ana")),
        item(3, "foto.png", ficha(Destino::guardar, "Documentos", "Boda de Ana")),
    });
    EXPECT_EQ(outcome.done, (std::vector<std::int64_t> { 1, 2, 3 }));
    EXPECT_EQ(readTestFile(folder / "nota 3.txt"), "new");
    EXPECT_EQ(readTestFile(folder / "nota.txt"), "old");
    EXPECT_TRUE(fs::is_directory(folder / "Carpeta 2"));
    EXPECT_EQ(readTestFile(folder / "foto 2.png"), "png") << "a dangling link takes the name";
    ASSERT_EQ(outcome.trashed.size(), 3u);
    // Plain moves are listed in trashed too, with viaFinder false: the list pairs each old path
    // with the new one, and that is what an undo is given.
    EXPECT_EQ(outcome.trashed[0],
              (FileOps::Trashed { desk() / "nota.txt", folder / "nota 3.txt", { 1.0f, 0.0f }, false }));

    auto rows = Catalogo::lee();
    ASSERT_EQ(rows.size(), 3u);
    // The row keeps the name the file ended up with, number included, while origen keeps the
    // desktop path it came from.
    EXPECT_EQ(rows[0].nombre, "nota 3.txt");
    EXPECT_EQ(rows[0].origen, (desk() / "nota.txt").string());
    EXPECT_EQ(rows[0].ruta, (folder / "nota 3.txt").string());
    EXPECT_EQ(rows[0].destino, "guardar");
    EXPECT_EQ(rows[0].estado, "guardado");
    EXPECT_EQ(rows[0].proyecto, "Boda de Ana");
    EXPECT_EQ(rows[0].motivo, "porque sí");
    EXPECT_EQ(rows[0].bytes, 3);
    EXPECT_EQ(rows[0].tanda, tanda);
    // A random (version 4) UUID in capitals: the fixed 4 and the 8, 9, A or B mark version and
    // variant.
    EXPECT_TRUE(std::regex_match(rows[0].id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << rows[0].id;
    EXPECT_NE(rows[0].id, rows[1].id);
}

TEST_F(AplicaTest, AnEarlierArchivedNameBlocksTheNameInAnyLetterCase)
{
    // This row is the only trace of the earlier file; nothing is created at its path. The number 2
    // expected below can therefore come only from the catalogue, and only if category and name are
    // compared without regard to case.
    Catalogo::escribe({ Catalogo::filaDeMovimiento("2026-01-01 03.00", Ficha { Destino::archivar, "capturas", {}, "" },
                                                   "/antes", "/archivo/capturas/SCREENRECORDING vieja.MOV", 0,
                                                   "archivado") });
    writeTestFile(desk() / "ScreenRecording vieja.mov", "v");
    // A second file of the same name waits in a subfolder, since the first apply takes the one on
    // the desktop. It is moved up for the second apply.
    writeTestFile(desk() / "a" / "ScreenRecording vieja.mov", "k");

    auto [outcome, tanda] = apply({ item(1, "ScreenRecording vieja.mov", ficha(Destino::archivar, "Capturas")) });
    EXPECT_EQ(outcome.done, (std::vector<std::int64_t> { 1 }));
    fs::path archive = keep() / "Archivo" / "Capturas";
    EXPECT_TRUE(fs::exists(archive / "ScreenRecording vieja 2.mov"));
    EXPECT_FALSE(fs::exists(archive / "ScreenRecording vieja.mov"));

    // A keep item of the same name and category is not compared with the catalogue.
    fs::rename(desk() / "a" / "ScreenRecording vieja.mov", desk() / "ScreenRecording vieja.mov");
    auto second = apply({ item(2, "ScreenRecording vieja.mov", ficha(Destino::guardar, "Capturas")) });
    EXPECT_EQ(second.outcome.done, (std::vector<std::int64_t> { 2 }));
    EXPECT_TRUE(fs::exists(keep() / "Capturas" / "ScreenRecording vieja.mov"));
    // The earlier row plus one for each of the two applies.
    EXPECT_EQ(Catalogo::lee().size(), 3u);
}

TEST_F(AplicaTest, AChosenArchiveFolderThatIsGoneRefusesArchiveMovesOnly)
{
    fs::path gone = home.home() / "disco" / "Archivo";
    // Goes through the stored preference instead of archivoRaizPrueba, so that the folder counts
    // as one the user chose. Neither "disco" nor anything in it exists.
    ASSERT_TRUE(UserDefaults::standard().set("carpetaArchivo", gone.string()));
    archiveMovesAreRefused(gone);
}

// The link itself is there and only its target is missing, so looking at the link alone would not
// reveal that the folder is gone.
TEST_F(AplicaTest, AChosenArchiveFolderLinkedToAGoneDiskRefusesArchiveMovesOnly)
{
    fs::path gone = home.home() / "disco" / "Archivo";
    fs::path link = home.home() / "Archivo";
    fs::create_symlink(gone, link);
    ASSERT_TRUE(UserDefaults::standard().set("carpetaArchivo", link.string()));
    archiveMovesAreRefused(gone);
}

// One archive item and one keep item share a batch, which shows that the refusal is per item: item
// 1 fails and item 2 is still filed.
void AplicaTest::archiveMovesAreRefused(const fs::path& gone)
{
    writeTestFile(desk() / "video.mov", "v");
    writeTestFile(desk() / "factura.pdf", "f");
    auto [outcome, tanda] = apply({ item(1, "video.mov", ficha(Destino::archivar, "Capturas")),
                                    item(2, "factura.pdf", ficha(Destino::guardar, "Facturas y bancos")) });
    EXPECT_EQ(outcome.done, (std::vector<std::int64_t> { 2 }));
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0], (FileOps::Failure { 1, "No encuentro la carpeta del archivo (¿disco desconectado?)" }));
    // Looks at the parent "disco", so creating even part of the missing path fails the test.
    EXPECT_FALSE(fs::exists(home.home() / "disco")) << "a chosen folder is never created anew";
    EXPECT_TRUE(fs::exists(desk() / "video.mov"));
    EXPECT_TRUE(fs::exists(keep() / "Facturas y bancos" / "factura.pdf"));
}

// No preference and no override is set here, so the archive falls back to a folder inside the keep
// folder. Unlike a chosen folder, this one may be missing and is then created.
TEST_F(AplicaTest, TheDefaultArchiveIsCreatedOnFirstUse)
{
    writeTestFile(desk() / "video.mov", "v");
    auto [outcome, tanda] = apply({ item(1, "video.mov", ficha(Destino::archivar, "Capturas")) });
    EXPECT_EQ(outcome.done, (std::vector<std::int64_t> { 1 }));
    EXPECT_TRUE(fs::exists(keep() / "Archivo" / "Capturas" / "video.mov"));
    auto rows = Catalogo::lee();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].estado, "archivado");
}

// Five items in one batch: four are refused, each for its own reason, and "barra.txt" still moves.
// A refusal does not stop the items after it.
TEST_F(AplicaTest, RefusalsAndCloudOnlyItemsStayWhereTheyAre)
{
    ::setenv(cloudfiles::rootVariable, desk().c_str(), 1);
    writeTestFile(desk() / "nube.pdf", "x");
    ASSERT_EQ(cloudfiles::evict(desk() / "nube.pdf"), std::nullopt);
    writeTestFile(desk() / "cambiado.txt", "x");
    writeTestFile(desk() / "proyecto.txt", "x");
    writeTestFile(desk() / "barra.txt", "x");

    auto changed = item(2, "cambiado.txt", ficha(Destino::dejar, "Documentos"));
    // Claims a time 5000 seconds earlier than the file's real one, as if the file had been written
    // to since it was listed. The item is marked dejar, so the test also shows that the check
    // covers items that would not move anyway.
    changed.target.modified = fs::file_time_type::clock::to_sys(fs::last_write_time(desk() / "cambiado.txt")) -
                              std::chrono::seconds(5000);
    auto [outcome, tanda] = apply({
        item(1, "nube.pdf", ficha(Destino::guardar, "Documentos")),
        changed,
        item(3, "proyecto.txt", ficha(Destino::guardar, "Documentos", "..")),
        item(4, "barra.txt", ficha(Destino::guardar, "Documentos", "A/B")),
        item(5, "no-existe.txt", ficha(Destino::guardar, "Documentos")),
    });
    EXPECT_EQ(outcome.done, (std::vector<std::int64_t> { 4 }));
    // Failures come in the order of the items, with the index of each.
    EXPECT_EQ(outcome.failed, (std::vector<FileOps::Failure> {
                                  { 1, "Solo está en iCloud (sin descargar)" },
                                  { 2, "Changed during the clean" },
                                  { 3, "Unsafe folder name" },
                                  { 5, "No longer there" },
                              }));
    EXPECT_TRUE(fs::exists(desk() / "nube.pdf"));
    // Still without its contents: the refusal must not have caused a download.
    EXPECT_TRUE(cloudfiles::isDataless(desk() / "nube.pdf"));
    EXPECT_TRUE(fs::exists(desk() / "proyecto.txt"));
    EXPECT_TRUE(fs::exists(keep() / "Documentos" / "A-B" / "barra.txt")) << "a slash never makes a path";
    EXPECT_EQ(Catalogo::lee().size(), 1u);
    // Only the folder name has its slash replaced; the catalogue keeps the project as it was
    // given.
    EXPECT_EQ(Catalogo::lee()[0].proyecto, "A/B");
}

TEST_F(AplicaTest, ACategoryFolderLinkedOutsideTheRootIsRefused)
{
    fs::create_directories(keep());
    fs::create_directories(home.home() / "fuera");
    // The link leads to a real, writable folder, so a move that followed it would succeed and put
    // the file outside the keep folder.
    fs::create_directory_symlink(home.home() / "fuera", keep() / "Documentos");
    writeTestFile(desk() / "nota.txt", "x");
    auto [outcome, tanda] = apply({ item(1, "nota.txt", ficha(Destino::guardar, "Documentos")) });
    EXPECT_EQ(outcome.failed, (std::vector<FileOps::Failure> { { 1, "Destination outside its folder" } }));
    EXPECT_TRUE(fs::exists(desk() / "nota.txt"));
    EXPECT_TRUE(fs::is_empty(home.home() / "fuera"));
}

// The trash item is given first on purpose. Moves finish before trashing starts to count, so the
// order 1, 2, 3 comes out as 2, 3, 1, and index 2 of trashed and of the rows is the trash item.
TEST_F(AplicaTest, TrashItemsComeAfterTheMovesInTheOutcomeAndTheCatalogue)
{
    writeTestFile(desk() / "basura.txt", "12345");
    writeTestFile(desk() / "factura.pdf", "f");
    fs::create_directories(desk() / "carpeta");
    writeTestFile(desk() / "carpeta" / "a", "12345");
    writeTestFile(desk() / "carpeta" / "b", "1234567");
    writeTestFile(desk() / "carpeta" / ".c", "12345678901");
    auto [outcome, tanda] = apply({
        item(1, "basura.txt", ficha(Destino::basura, "Otros")),
        item(2, "factura.pdf", ficha(Destino::guardar, "Facturas y bancos")),
        item(3, "carpeta", ficha(Destino::archivar, "Carpetas")),
    });
    EXPECT_EQ(outcome.done, (std::vector<std::int64_t> { 2, 3, 1 }));
    EXPECT_TRUE(outcome.failed.empty());
    ASSERT_EQ(outcome.trashed.size(), 3u);
    EXPECT_TRUE(outcome.trashed[2].viaFinder);
    EXPECT_FALSE(fs::exists(desk() / "basura.txt"));

    auto rows = Catalogo::lee();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].estado, "guardado");
    EXPECT_EQ(rows[1].estado, "archivado");
    // 5 + 7 + 11 bytes, with the hidden ".c" included.
    EXPECT_EQ(rows[1].bytes, 23) << "a folder counts its whole tree";
    EXPECT_EQ(rows[2].estado, "papelera");
    EXPECT_EQ(rows[2].destino, "basura");
    EXPECT_EQ(rows[2].bytes, 5);
    // The name inside the trash is not known beforehand, so the row is compared with what the
    // outcome reports.
    EXPECT_EQ(rows[2].ruta, outcome.trashed[2].trashed.string());
    EXPECT_EQ(rows[2].nombre, outcome.trashed[2].trashed.filename().string());
    EXPECT_EQ(rows[2].origen, (desk() / "basura.txt").string());
    for (const auto& row : rows)
        EXPECT_EQ(row.tanda, tanda);
}

// A folder on another file system (tmpfs), for the archive.
class OtherDisk {
public:
    OtherDisk() : m_dir("/dev/shm", "plumeta-archive-test-") {}
    fs::path path() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

// False also when either path cannot be read, so both must exist for the answer to mean different
// file systems.
bool sameDevice(const fs::path& a, const fs::path& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

TEST_F(AplicaTest, AnArchiveOnAnotherDiskGetsTheItemAndTheUndoBringsItBack)
{
    OtherDisk disk;
    // A rename cannot cross file systems. On a single one the items would simply be renamed and
    // the copying would go untested.
    ASSERT_FALSE(sameDevice(disk.path(), desk())) << "the test needs /dev/shm on another file system";
    FileOps::archivoRaizPrueba = disk.path() / "Archivo";
    std::string content(300000, 'v');
    writeTestFile(desk() / "video.mov", content);
    fs::create_directories(desk() / "fotos");
    writeTestFile(desk() / "fotos" / "1.jpg", "jpg");

    auto [outcome, tanda] = apply({ item(1, "video.mov", ficha(Destino::archivar, "Capturas")),
                                    item(2, "fotos", ficha(Destino::archivar, "Fotos")) });
    EXPECT_EQ(outcome.done, (std::vector<std::int64_t> { 1, 2 }));
    EXPECT_FALSE(fs::exists(desk() / "video.mov"));
    EXPECT_FALSE(fs::exists(desk() / "fotos"));
    EXPECT_EQ(readTestFile(disk.path() / "Archivo" / "Capturas" / "video.mov"), content);
    EXPECT_EQ(readTestFile(disk.path() / "Archivo" / "Fotos" / "fotos" / "1.jpg"), "jpg");

    std::optional<int> restored;
    FileOps::undoTrash(outcome.trashed, [&](int n) { restored = n; });
    dispatch::runMainUntil([&] { return restored.has_value(); });
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(readTestFile(desk() / "video.mov"), content);
    EXPECT_EQ(readTestFile(desk() / "fotos" / "1.jpg"), "jpg");
    // The catalogue is brought up to date in a step of its own after the undo, from the batch id
    // and the same list of moves.
    EXPECT_EQ(Catalogo::quitaDeshechos(tanda, outcome.trashed), 2u);
    EXPECT_TRUE(Catalogo::lee().empty());
}

TEST_F(AplicaTest, AFailedCopyAcrossDisksLeavesTheSourceAndNoPartialCopy)
{
    OtherDisk disk;
    FileOps::archivoRaizPrueba = disk.path() / "Archivo";
    // The hook receives the bytes copied so far and returns an errno value, or 0 to go on. With
    // 300000 bytes to copy, it fails once more than 100000 are written, so a partial copy exists
    // when the error strikes.
    FileOps::movimientoPrueba = SafeMoveOptions { CrossDevice::Copy, [](std::uint64_t copied) {
                                                     return copied > 100000 ? EIO : 0;
                                                 } };
    std::string content(300000, 'v');
    writeTestFile(desk() / "video.mov", content);

    auto [outcome, tanda] = apply({ item(1, "video.mov", ficha(Destino::archivar, "Capturas")) });
    EXPECT_TRUE(outcome.done.empty());
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0].reason, "Input/output error");
    EXPECT_EQ(readTestFile(desk() / "video.mov"), content);
    // fs::is_empty counts hidden entries and throws if the folder is missing, so the category
    // folder is expected to remain, with nothing in it.
    EXPECT_TRUE(fs::is_empty(disk.path() / "Archivo" / "Capturas")) << "no partial copy, hidden or not";
    EXPECT_TRUE(Catalogo::lee().empty());
}

// The result has to be a single path component. Empty, "." and ".." are refused outright, while a
// slash turns into a dash, so "../x" becomes the harmless-looking but ordinary name "..-x".
TEST(AplicaParts, FolderNames)
{
    struct Case {
        const char* name;
        std::optional<std::string> safe;
    } cases[] = {
        { "Boda de Ana", "Boda de Ana" }, { "", std::nullopt }, { ".", std::nullopt }, { "..", std::nullopt },
        { "...", "..." }, { "A/B", "A-B" }, { "/", "-" }, { "../x", "..-x" }, { ".oculto", ".oculto" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileOps::nombreDeCarpeta(c.name), c.safe) << c.name;
    // The length is given because a plain literal would end at the zero byte; that byte becomes a
    // dash as well.
    EXPECT_EQ(FileOps::nombreDeCarpeta(std::string("a\0b", 3)), "a-b");
}

TEST(AplicaParts, FreeNamesAndArchiveKeys)
{
    TempDir dir;
    auto none = std::set<std::string> {};
    // An empty key function together with an empty set leaves only the folder's own contents to
    // decide whether a name is free.
    std::function<std::string(const std::string&)> noKey;
    writeTestFile(dir / "a.tar.gz", "x");
    writeTestFile(dir / ".bashrc", "x");
    writeTestFile(dir / "nota.", "x");
    const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    EXPECT_EQ(FileOps::nombreLibre(folder.get(), "libre.txt", noKey, none), "libre.txt");
    // The number goes before the last extension only. A leading dot, as in ".bashrc", or a
    // trailing one, as in "nota.", does not start an extension, so there the number goes at the
    // end.
    EXPECT_EQ(FileOps::nombreLibre(folder.get(), "a.tar.gz", noKey, none), "a.tar 2.gz");
    EXPECT_EQ(FileOps::nombreLibre(folder.get(), ".bashrc", noKey, none), ".bashrc 2");
    EXPECT_EQ(FileOps::nombreLibre(folder.get(), "nota.", noKey, none), "nota. 2");

    auto key = [](const std::string& n) { return FileOps::claveArchivo("Capturas", std::nullopt, n); };
    // The folder holds none of these names; the keys alone block them. "vídeo.mov" matches the
    // first key and "vídeo 2.mov" the second, which leaves number 3. The accented letters show
    // that case is ignored beyond ASCII.
    std::set<std::string> taken { FileOps::claveArchivo("CAPTURAS", std::nullopt, "Vídeo.MOV"),
                                  FileOps::claveArchivo("Capturas", std::nullopt, "vídeo 2.mov") };
    EXPECT_EQ(FileOps::nombreLibre(folder.get(), "vídeo.mov", key, taken), "vídeo 3.mov");
    EXPECT_EQ(FileOps::claveArchivo("Fotos", "Boda", "ÁLBUM.JPG"), "fotos/boda/álbum.jpg");
}

TEST(AplicaParts, SizesCountTheWholeTreeAndLinksAsLinks)
{
    TempDir dir;
    writeTestFile(dir / "f", "12345");
    fs::create_directories(dir / "d" / "sub");
    writeTestFile(dir / "d" / "a", "1234567");
    writeTestFile(dir / "d" / "sub" / ".b", "12345678901");
    fs::create_symlink("abc", dir / "d" / "enlace");
    fs::create_directories(dir / "vacia");
    EXPECT_EQ(FileOps::tamaño(dir / "f"), 5);
    // The files "a" and "sub/.b" plus the link, which counts as the 3 bytes of its target text
    // "abc". Directories add nothing themselves.
    EXPECT_EQ(FileOps::tamaño(dir / "d"), 7 + 11 + 3);
    EXPECT_EQ(FileOps::tamaño(dir / "d" / "enlace"), 3);
    EXPECT_EQ(FileOps::tamaño(dir / "vacia"), 0);
    // A missing path gives 0, the same as an empty folder, and not an error.
    EXPECT_EQ(FileOps::tamaño(dir / "no-existe"), 0);
}

TEST(AplicaParts, BatchIdIsTheLocalMinute)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 03:00:59 on the first of January: the seconds are dropped, not rounded up to 03.01. The zone
    // is set to UTC above because the id uses local time.
    auto moment = std::chrono::sys_days { std::chrono::year { 2026 } / 1 / 1 } + std::chrono::hours { 3 } +
                  std::chrono::seconds { 59 };
    EXPECT_EQ(FileOps::tandaDe(moment), "2026-01-01 03.00");
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace korvel
