#include "fileops/support/KillRounds.h"

#define PLUMETA_CHILD_TESTS_ELSEWHERE
#include "fileops/support/AplicaChild.h"

#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/desktop/Protegidos.h"
#include "Korvel/fileops/Runners.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace korvel::testing {

namespace fs = std::filesystem;

void killRounds(int kills, unsigned seed, bool otherDisk)
{
    TempHome home;
    std::optional<TempDir> disk;
    if (otherDisk)
        disk.emplace("/dev/shm");
    const fs::path archive = (otherDisk ? disk->path() : home.home()) / "Archivo";
    const fs::path desk = home.desktop();
    // The next apply, made here after each kill, looks after the same archive folder.
    FileOps::archivoRaizPrueba = archive;
    FileOps::historyEnabled = false;
    struct Reset {
        ~Reset()
        {
            FileOps::archivoRaizPrueba.reset();
            FileOps::historyEnabled = true;
        }
    } reset;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "captura %03d.png", i);
        // Some files large enough that a kill can land in the middle of a copy.
        files[name] = std::string(i % 10 == 0 ? 2 * 1024 * 1024 + i : 1000 + i, static_cast<char>('a' + i % 26));
    }
    auto fresh = [&] {
        fs::remove_all(desk);
        fs::remove_all(archive);
        fs::remove_all(Protegidos::dir());
        fs::create_directories(desk);
        for (const auto& [name, bytes] : files)
            writeTestFile(desk / name, bytes);
    };
    auto finish = [&] {
        auto last = runAplicaChild(archive, std::nullopt);
        ASSERT_TRUE(last.process.succeeded()) << last.process.err;
        EXPECT_TRUE(last.failed.empty()) << last.process.out;
        EXPECT_EQ(expectWholeAfterKill(desk, archive, files), 200u);
        EXPECT_EQ(Catalogo::lee().size(), 200u);
    };

    // One whole run gives the span over which the kills are spread.
    fresh();
    const auto start = std::chrono::steady_clock::now();
    finish();
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(1, std::max<long>(2, static_cast<long>(span.count())));
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        fresh();
        auto run = runAplicaChild(archive, std::chrono::milliseconds(moment(random)));
        ASSERT_TRUE(run.process.started) << run.process.startError;
        const std::size_t archived = expectWholeAfterKill(desk, archive, files);
        ::testing::Test::RecordProperty("archived after kill " + std::to_string(k), static_cast<int>(archived));
        // The retry archives the rest, each file once, each with one row.
        finish();
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace korvel::testing
