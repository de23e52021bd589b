#pragma once
// Applies in a child process of the test's own executable, for what one process cannot show on its
// own: a kill -9 at a random moment, a second writer, a normal user where the test runs as root.
//
// The child is the test case AplicaChild.Run of the same executable (include this header in the
// test file): it archives every visible entry of the desktop folder of the inherited HOME into the
// archive folder named by PLUMETA_APLICA_ARCHIVO, category "Capturas", and prints one line per
// result ("done <index>", "failed <index> <reason>", "problem <text>"). Run on its own (no
// PLUMETA_APLICA_ARCHIVO) it is skipped.

#include "Korvel/core/Process.h"
#include "Korvel/fileops/Aplica.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::testing {

inline constexpr const char* archiveVariable = "PLUMETA_APLICA_ARCHIVO";

// The child's work (in the child).
void runAplicaChild();

struct ChildRun {
    ProcessResult process;
    std::vector<std::int64_t> done;
    std::map<std::int64_t, std::string> failed;
    std::vector<std::string> problems;
};

// Runs the child; killed with SIGKILL after `killAfter` when given. As a normal user (uid and gid
// 65534, through setpriv) when this process is root and `normalUser` is set; the caller makes the
// folders the child needs writable for that user.
ChildRun runAplicaChild(const std::filesystem::path& archive, std::optional<std::chrono::milliseconds> killAfter,
                        bool normalUser = false);

// The catalogue writer child: appends `count` rows one by one, named "<tag> <n>".
inline constexpr const char* catalogoVariable = "PLUMETA_CATALOGO_HIJO";
void runCatalogoChild();
ProcessResult runCatalogoChild(const std::string& tag, int count);

// After a batch was killed: what an archive of the named files (name → bytes) must look like once
// the next apply has run. Every file exists exactly once, on the desktop or in the archive's
// category folder, with its bytes; every archived file has exactly one row and every row its file;
// no partial copy, no note of a row in flight, no temporary catalogue file is left. Returns how
// many files are archived.
std::size_t expectWholeAfterKill(const std::filesystem::path& desk, const std::filesystem::path& archive,
                                 const std::map<std::string, std::string>& files);

// Gives everything below `root` (and `root`) to uid and gid 65534.
void giveToNormalUser(const std::filesystem::path& root);

} // namespace korvel::testing

#ifndef PLUMETA_CHILD_TESTS_ELSEWHERE
TEST(CatalogoChild, Run)
{
    if (!std::getenv(korvel::testing::catalogoVariable))
        GTEST_SKIP() << "only run as a child of another test";
    korvel::testing::runCatalogoChild();
}

TEST(AplicaChild, Run)
{
    if (!std::getenv(korvel::testing::archiveVariable))
        GTEST_SKIP() << "only run as a child of another test";
    korvel::testing::runAplicaChild();
}
#endif
