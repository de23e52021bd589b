/*
 * Runs FileOps::aplica and Catalogo::añade in child processes and checks what a killed batch left
 * on disk. The overloads with parameters start the current test executable again with a gtest
 * filter and hand over their input in environment variables; the ones without parameters run in
 * that child and read the variables back. The aplica child reports on stdout, and the parent
 * parses those lines into a ChildRun. expectWholeAfterKill works in the calling process, so
 * FileOps::archivoRaizPrueba must already point at the same archive there.
 */
#define PLUMETA_CHILD_TESTS_ELSEWHERE // the child cases belong to each test executable
#include "fileops/support/AplicaChild.h"

#include "fileops/CatalogoFixture.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/desktop/Protegidos.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/platform/XdgDirs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include "fixtures/TempHome.h"

namespace korvel::testing {

namespace fs = std::filesystem;

void runAplicaChild()
{
    FileOps::historyEnabled = false;
    // The variable must be set, since a path cannot be built from a null pointer; the
    // AplicaChild.Run case skips itself when it is missing.
    FileOps::archivoRaizPrueba = fs::path(std::getenv(archiveVariable));
    const fs::path desk = fs::path(std::getenv("HOME")) / "Escritorio";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(desk))
        if (e.path().filename().string().front() != '.')
            names.push_back(e.path().filename().string());
    // Directory order is unspecified. Sorting makes index i the i-th visible name, so a caller can
    // map "done 3" back to the fourth file.
    std::sort(names.begin(), names.end());
    std::vector<FileOps::Clasificado> items;
    for (std::size_t i = 0; i < names.size(); ++i)
        items.push_back({ FileOps::Target { static_cast<std::int64_t>(i), desk / names[i], std::nullopt, {} },
                          Ficha { Destino::archivar, "Capturas", std::nullopt, "prueba" } });
    std::optional<FileOps::Outcome> outcome;
    FileOps::aplica(std::move(items), desk, [&](FileOps::Outcome o, std::string) { outcome = std::move(o); });
    // The completion writes into a local variable, so the function has to stay here, running the
    // main queue, until the outcome has arrived.
    dispatch::runMainUntil([&] { return outcome.has_value(); });
    // Results are printed only after the whole batch has reported. A child killed before that
    // leaves no "done" lines, although files may already have moved, so after a kill the disk has
    // to be examined instead.
    for (auto i : outcome->done)
        std::printf("done %lld\n", static_cast<long long>(i));
    for (const auto& f : outcome->failed)
        std::printf("failed %lld %s\n", static_cast<long long>(f.index), f.reason.c_str());
    for (const auto& p : outcome->problems)
        std::printf("problem %s\n", p.c_str());
    std::fflush(stdout);
}

ChildRun runAplicaChild(const fs::path& archive, std::optional<std::chrono::milliseconds> killAfter, bool normalUser)
{
    // The link is resolved here because /proc/self/exe, if handed to setpriv, would name setpriv
    // itself by the time it was opened.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::vector<std::string> args { "--gtest_filter=AplicaChild.Run" };
    fs::path executable = self;
    if (normalUser && ::geteuid() == 0) {
        executable = "setpriv";
        // The options go in front of the gtest filter and end with the test executable, which
        // setpriv then starts with the filter as its argument.
        args.insert(args.begin(), { "--reuid=65534", "--regid=65534", "--clear-groups", self.string() });
    }
    ProcessOptions options;
    options.environment.push_back({ archiveVariable, archive.string() });
    options.timeout = killAfter;
    ChildRun run;
    run.process = runProcess(executable, args, options);
    std::istringstream lines(run.process.out);
    std::string line;
    while (std::getline(lines, line)) {
        long long index = 0;
        char word[16] = {};
        int used = 0;
        // For "failed 3 no space", word is "failed", index is 3 and used is 9, so substr(9) gives
        // "no space". %n does not count towards the return value, hence the test for 2. The width
        // 15 leaves room for the terminator in word.
        if (std::sscanf(line.c_str(), "%15s %lld %n", word, &index, &used) >= 2) {
            if (std::string(word) == "done")
                run.done.push_back(index);
            else if (std::string(word) == "failed")
                run.failed[index] = line.substr(static_cast<std::size_t>(used));
        }
        // Checked apart from the scan because a problem line need not have a number after its
        // first word; 8 is the length of "problem ".
        if (line.rfind("problem ", 0) == 0)
            run.problems.push_back(line.substr(8));
    }
    return run;
}

void runCatalogoChild()
{
    const std::string tag = std::getenv(catalogoVariable);
    const int count = std::atoi(std::getenv("PLUMETA_CATALOGO_FILAS"));
    for (int n = 0; n < count; ++n) {
        const std::string nombre = tag + " " + std::to_string(n);
        Asiento row = fila(nombre, "2026-01-01 03.00", "/d/" + nombre);
        // The tag is part of the id, so children started with different tags never produce the
        // same one: tag "a" gives "a-0", "a-1" and so on.
        row.id = tag + "-" + std::to_string(n);
        // Each row is a separate call, so several writers can interleave between rows. A failure
        // is printed and the loop goes on with the next row.
        if (auto failure = Catalogo::añade({ row }))
            std::printf("problem %s\n", failure->c_str());
    }
}

ProcessResult runCatalogoChild(const std::string& tag, int count)
{
    ProcessOptions options;
    options.environment.push_back({ catalogoVariable, tag });
    options.environment.push_back({ "PLUMETA_CATALOGO_FILAS", std::to_string(count) });
    return runProcess(fs::read_symlink("/proc/self/exe"), { "--gtest_filter=CatalogoChild.Run" }, options);
}

std::size_t expectWholeAfterKill(const fs::path& desk, const fs::path& archive,
                                 const std::map<std::string, std::string>& files)
{
    // The next apply (of nothing) records what the killed one completed and clears its leftovers.
    std::optional<FileOps::Outcome> outcome;
    FileOps::aplica({}, desk, [&](FileOps::Outcome o, std::string) { outcome = std::move(o); });
    dispatch::runMainUntil([&] { return outcome.has_value(); });
    EXPECT_TRUE(outcome->problems.empty());

    const fs::path folder = archive / "Capturas";
    std::map<std::string, int> rowsByPath;
    for (const Asiento& row : Catalogo::lee()) {
        EXPECT_TRUE(row.ruta && fs::exists(fs::symlink_status(*row.ruta))) << "a row without its file: " << row.nombre;
        if (row.ruta)
            ++rowsByPath[*row.ruta];
    }
    std::size_t archived = 0;
    for (const auto& [name, bytes] : files) {
        // symlink_status looks at the entry itself, so an archived link whose target is gone still
        // counts as present.
        const bool onDesk = fs::exists(fs::symlink_status(desk / name));
        const bool filed = fs::exists(fs::symlink_status(folder / name));
        // Exactly one of the two must hold: both true means the original stayed beside its copy,
        // both false means the file is gone.
        EXPECT_NE(onDesk, filed) << name << (onDesk ? " is in both places" : " is lost");
        const fs::path where = filed ? folder / name : desk / name;
        if (onDesk || filed) {
            EXPECT_EQ(readTestFile(where), bytes) << where;
        }
        if (filed) {
            ++archived;
            // The key must match the row's ruta character for character. A missing row reads as 0
            // and a duplicate as 2, and both fail.
            EXPECT_EQ(rowsByPath[(folder / name).string()], 1) << "rows of " << name;
        }
    }
    std::error_code ec;
    // A folder that cannot be opened, such as an archive folder not yet created, sets ec and is
    // passed over; opening the next one resets it.
    for (const fs::path& place : { desk, folder, Protegidos::dir() })
        for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const bool leftover = name.find(".move-") != std::string::npos || name.find(".pendiente-") != std::string::npos ||
                                  name.find(".tmp-") != std::string::npos;
            EXPECT_FALSE(leftover) << "half made: " << it->path();
        }
    return archived;
}

void giveToNormalUser(const fs::path& root)
{
    (void)::lchown(root.c_str(), 65534, 65534);
    // The iterator yields only what lies below root, which is why root is changed separately.
    // lchown changes a link itself and not the file it points to.
    for (const auto& e : fs::recursive_directory_iterator(root))
        (void)::lchown(e.path().c_str(), 65534, 65534);
}

} // namespace korvel::testing
