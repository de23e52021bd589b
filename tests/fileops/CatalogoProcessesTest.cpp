// Catalogue writers in separate processes, each appending one row at a time.
#include "Korvel/fileops/Catalogo.h"

#include "fileops/support/AplicaChild.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace korvel {
namespace {

TEST(CatalogoProcesses, TwoProcessesAppendingAtOnceKeepEveryRow)
{
    TempHome home;
    std::vector<ProcessResult> results(2);
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i)
        writers.emplace_back([&results, i] { results[i] = testing::runCatalogoChild(i ? "uno" : "otro", 200); });
    for (auto& w : writers)
        w.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r.succeeded()) << r.err;
        EXPECT_EQ(r.out.find("problem"), std::string::npos) << r.out;
    }
    std::set<std::string> ids;
    for (const auto& row : Catalogo::lee())
        ids.insert(row.id);
    EXPECT_EQ(ids.size(), 400u);
}

} // namespace
} // namespace korvel
