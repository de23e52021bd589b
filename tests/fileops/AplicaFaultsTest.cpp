// Applying under faults: kills, a read-only subfolder on another disk, folders swapped for links
// during the run, a full keep folder, a catalogue that cannot be written.
#include "Korvel/fileops/Aplica.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/fileops/Refusal.h"
#include "fileops/support/AplicaChild.h"
#include "fileops/support/KillRounds.h"
#include "fixtures/FileSizeLimit.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <thread>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using FileOps::Clasificado;

class AplicaFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileOps::historyEnabled = false;
        fs::create_directories(desk());
    }
    void TearDown() override
    {
        FileOps::archivoRaizPrueba.reset();
        FileOps::historyEnabled = true;
    }
    fs::path desk() const { return home.desktop(); }
    fs::path keep() const { return home.documents() / "Plumeta"; }

    Clasificado item(std::int64_t index, const std::string& name, Destino destino = Destino::guardar)
    {
        return Clasificado { FileOps::Target { index, desk() / name, std::nullopt, {} },
                             Ficha { destino, "Capturas", std::nullopt, "prueba" } };
    }
    FileOps::Outcome apply(std::vector<Clasificado> items)
    {
        std::optional<FileOps::Outcome> result;
        FileOps::aplica(std::move(items), desk(), [&](FileOps::Outcome o, std::string) { result = std::move(o); });
        dispatch::runMainUntil([&] { return result.has_value(); });
        return *result;
    }

    TempHome home;
};

// The short version of AplicaFaultsLongTest's twenty kills.
TEST(AplicaKilled, TwoKillsOnOneDisk) { testing::killRounds(2, 7, false); }
TEST(AplicaKilled, OneKillAcrossDisks) { testing::killRounds(1, 11, true); }

// Makes a folder read-only to the user who applies (as a normal user, since root may write
// anywhere); gives how to undo that.
void makeReadOnly(const fs::path& folder) { ASSERT_EQ(::chmod(folder.c_str(), 0555), 0); }

TEST_F(AplicaFaults, AFolderHalfRemovedAfterACompleteCopyIsRecordedAndARetryFilesNoSecondCopy)
{
    TempDir disk("/dev/shm");
    const fs::path archive = disk / "Archivo";
    fs::create_directories(desk() / "Proyecto" / "fijo");
    writeTestFile(desk() / "Proyecto" / "notas.txt", "notas");
    writeTestFile(desk() / "Proyecto" / "fijo" / "a.txt", "a");
    writeTestFile(desk() / "Proyecto" / "fijo" / "b.txt", "b");
    makeReadOnly(desk() / "Proyecto" / "fijo");
    testing::giveToNormalUser(home.home());
    testing::giveToNormalUser(disk.path());
    const fs::path copy = archive / "Capturas" / "Proyecto";

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt ? "the retry" : "the first apply");
        auto run = testing::runAplicaChild(archive, std::nullopt, true);
        ASSERT_TRUE(run.process.succeeded()) << run.process.err;
        ASSERT_EQ(run.failed.size(), 1u) << run.process.out;
        const std::string& reason = run.failed.begin()->second;
        EXPECT_EQ(reason.rfind("Copied to " + copy.string() + ", but part stayed on the desktop: Proyecto/fijo/a.txt", 0), 0u)
            << reason;
        EXPECT_NE(reason.find("(Permission denied)"), std::string::npos) << reason;
        EXPECT_EQ(readTestFile(copy / "notas.txt"), "notas");
        EXPECT_EQ(readTestFile(copy / "fijo" / "b.txt"), "b");
        EXPECT_FALSE(fs::exists(desk() / "Proyecto" / "notas.txt"));
        EXPECT_TRUE(fs::exists(desk() / "Proyecto" / "fijo" / "a.txt"));
        EXPECT_FALSE(fs::exists(archive / "Capturas" / "Proyecto 2")) << "a second copy";
        auto rows = Catalogo::lee();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].ruta, copy.string());
    }
    // Once the folder may be emptied, applying it again completes the move.
    ::chmod((desk() / "Proyecto" / "fijo").c_str(), 0755);
    auto run = testing::runAplicaChild(archive, std::nullopt, true);
    ASSERT_TRUE(run.process.succeeded()) << run.process.err;
    EXPECT_TRUE(run.failed.empty()) << run.process.out;
    EXPECT_EQ(run.done.size(), 1u);
    EXPECT_FALSE(fs::exists(desk() / "Proyecto"));
    EXPECT_EQ(readTestFile(copy / "fijo" / "a.txt"), "a");
    EXPECT_EQ(Catalogo::lee().size(), 1u);
    EXPECT_FALSE(fs::exists(archive / "Capturas" / "Proyecto 2"));
}

// A category folder flipping between itself and a link to elsewhere, over and over, while a batch
// runs: nothing ever lands outside the keep folder, and nothing is lost.
TEST_F(AplicaFaults, ACategoryFolderFlippingToALinkFilesNothingOutsideItsRoot)
{
    const fs::path outside = home.home() / "fuera";
    fs::create_directories(outside);
    fs::create_directories(keep() / "Capturas");
    std::vector<Clasificado> items;
    for (int i = 0; i < 150; ++i) {
        writeTestFile(desk() / ("f" + std::to_string(i)), std::to_string(i));
        items.push_back(item(i, "f" + std::to_string(i)));
    }
    std::atomic<bool> stop { false };
    std::thread flipper([&] {
        const fs::path real = keep() / "Capturas.real";
        while (!stop) {
            std::error_code ec;
            fs::rename(keep() / "Capturas", real, ec);
            fs::create_directory_symlink(outside, keep() / "Capturas", ec);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            fs::remove(keep() / "Capturas", ec);
            fs::rename(real, keep() / "Capturas", ec);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    auto outcome = apply(items);
    stop = true;
    flipper.join();

    EXPECT_TRUE(fs::is_empty(outside)) << "filed outside the keep folder";
    EXPECT_EQ(outcome.done.size() + outcome.failed.size(), 150u);
    std::map<std::string, int> reasons;
    for (const auto& f : outcome.failed)
        ++reasons[f.reason];
    for (const auto& [reason, count] : reasons)
        ::testing::Test::RecordProperty(reason, count);
    // Items that met the link (or the folder half-way through a swap) stayed on the desktop.
    for (int i = 0; i < 150; ++i) {
        const std::string name = "f" + std::to_string(i);
        int copies = 0;
        for (const fs::path& folder : { desk(), keep() / "Capturas", keep() / "Capturas.real" })
            copies += fs::exists(fs::symlink_status(folder / name)) ? 1 : 0;
        EXPECT_EQ(copies, 1) << name;
    }
}

// The desktop folder swapped for a link to another folder with the same names during the run: the
// other folder's files stay where they are.
TEST_F(AplicaFaults, ADesktopFolderSwappedDuringTheRunMovesNothingFromElsewhere)
{
    const fs::path other = home.home() / "otro";
    fs::create_directories(other);
    std::vector<Clasificado> items;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        writeTestFile(desk() / name, "escritorio");
        writeTestFile(other / name, "otro");
        items.push_back(item(i, name));
    }
    const fs::path real = home.home() / "Escritorio.real";
    std::atomic<bool> swapped { false };
    std::thread swapper([&] {
        while (!fs::exists(keep() / "Capturas" / "f3"))
            std::this_thread::yield();
        // In one step, so that the desktop path never stands empty between the two (an item is then
        // simply no longer there, which is not what this test is about).
        fs::create_directory_symlink(other, real);
        swapped = ::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, desk().c_str(), RENAME_EXCHANGE) == 0;
    });
    std::optional<FileOps::Outcome> result;
    FileOps::aplica(std::move(items), desk(), [&](FileOps::Outcome o, std::string) { result = std::move(o); });
    dispatch::runMainUntil([&] { return result.has_value(); });
    swapper.join();
    ASSERT_TRUE(swapped);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(readTestFile(other / ("f" + std::to_string(i))), "otro") << i;
    for (const auto& f : result->failed)
        EXPECT_EQ(f.reason, FileOps::reason::notOnDesktop);
    for (const auto& e : fs::directory_iterator(keep() / "Capturas"))
        EXPECT_EQ(readTestFile(e.path()), "escritorio") << e.path();
}

TEST_F(AplicaFaults, AFreeNameInAFullKeepFolderIsShortenedToTheFileNameLimit)
{
    struct Case {
        std::string name;
    };
    std::string longUtf8;
    while (longUtf8.size() + 2 <= NAME_MAX - 4)
        longUtf8 += "é";
    const Case cases[] = { { std::string(NAME_MAX - 4, 'n') + ".pdf" }, { std::string(NAME_MAX, 'x') },
                           { longUtf8 + ".pdf" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        fs::create_directories(keep() / "Capturas");
        for (int copies = 0; copies < 3; ++copies) {
            writeTestFile(desk() / c.name, "copia " + std::to_string(copies));
            auto outcome = apply({ item(1, c.name) });
            ASSERT_EQ(outcome.done.size(), 1u) << (outcome.failed.empty() ? "" : outcome.failed[0].reason);
            const std::string moved = outcome.trashed[0].trashed.filename().string();
            EXPECT_LE(moved.size(), static_cast<std::size_t>(NAME_MAX));
            EXPECT_TRUE(text::isValidUtf8(moved)) << "cut inside a character";
            if (copies > 0) {
                EXPECT_NE(moved.find(" " + std::to_string(copies + 1)), std::string::npos) << moved;
            }
        }
        fs::remove_all(keep() / "Capturas");
    }
}

TEST_F(AplicaFaults, ARelativeLinkKeepsPointingAtItsTargetInTheKeepFolder)
{
    writeTestFile(desk() / "informe.pdf", "el informe");
    fs::create_symlink("informe.pdf", desk() / "acceso");
    auto outcome = apply({ item(1, "acceso") });
    ASSERT_EQ(outcome.done.size(), 1u);
    const fs::path moved = keep() / "Capturas" / "acceso";
    EXPECT_TRUE(fs::is_symlink(moved));
    EXPECT_EQ(fs::read_symlink(moved), fs::canonical(desk()) / "informe.pdf");
    EXPECT_EQ(readTestFile(moved), "el informe");
}

// A catalogue that cannot be written (here: the file-size limit, as on a full disk) is reported in
// the outcome; the move itself stands.
TEST_F(AplicaFaults, ACatalogueWriteThatFailsIsReported)
{
    writeTestFile(desk() / "nota.txt", "nota");
    // A catalogue larger than the limit below; the note of one row is smaller.
    std::vector<Asiento> earlier(20);
    for (std::size_t i = 0; i < earlier.size(); ++i)
        earlier[i] = Asiento { "id" + std::to_string(i), "T", "n", "/o", "guardar", "Otros", std::nullopt, "m", 1,
                               std::nullopt, "guardado" };
    ASSERT_FALSE(Catalogo::escribe(earlier));
    testing::FileSizeLimit limit;
    limit.set(2000);
    auto outcome = apply({ item(1, "nota.txt") });
    limit.lift();

    EXPECT_EQ(outcome.done, std::vector<std::int64_t> { 1 });
    ASSERT_FALSE(outcome.problems.empty());
    EXPECT_EQ(outcome.problems[0], "Catalogue not written: File too large");
    EXPECT_EQ(readTestFile(keep() / "Capturas" / "nota.txt"), "nota");
    // The row was noted: the next apply records it.
    EXPECT_EQ(Catalogo::lee().size(), 20u);
    EXPECT_TRUE(apply({}).problems.empty());
    ASSERT_EQ(Catalogo::lee().size(), 21u);
    EXPECT_EQ(Catalogo::lee()[20].ruta, (keep() / "Capturas" / "nota.txt").string());
}

} // namespace
} // namespace korvel
