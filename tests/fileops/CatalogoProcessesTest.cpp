// Catalogue writers in separate processes, each appending one row at a time.
#include "Korvel/fileops/Catalogo.h"

#include "fileops/CatalogoFixture.h"
#include "fileops/support/AplicaChild.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::fila;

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

// A process that did not write the file last knows its form from the stamp the last writer left,
// and appends in place; the result is the text of every row, whether the file held rows or none.
TEST(CatalogoProcesses, AFreshProcessAppendsToTheFileTheLastWriterLeft)
{
    for (std::size_t before : { 0u, 3u }) {
        SCOPED_TRACE(before);
        TempHome home;
        std::vector<Asiento> rows;
        for (std::size_t i = 0; i < before; ++i)
            rows.push_back(fila("previa " + std::to_string(i)));
        ASSERT_EQ(Catalogo::escribe(rows), std::nullopt);
        auto child = testing::runCatalogoChild("hijo", 2);
        ASSERT_TRUE(child.succeeded()) << child.err;
        EXPECT_EQ(child.out.find("problem"), std::string::npos) << child.out;
        auto now = Catalogo::lee();
        ASSERT_EQ(now.size(), before + 2);
        EXPECT_EQ(now.back().nombre, "hijo 1");
        EXPECT_EQ(readTestFile(Catalogo::url()), Catalogo::codifica(now));
    }
}

// The stamp is believed only while it names the file as it is. Another program that wrote over the
// file in place, kept its size and put its modification time back, or a stamp cut short, leave the
// next writer to read the file as it is: damaged text is set aside, whole text keeps its rows.
TEST(CatalogoProcesses, AStampThatNoLongerNamesTheFileIsNotBelieved)
{
    enum class Change { damagedInPlace, stampCut };
    for (Change change : { Change::damagedInPlace, Change::stampCut }) {
        SCOPED_TRACE(change == Change::damagedInPlace ? "damaged in place" : "stamp cut");
        TempHome home;
        const fs::path file = Catalogo::url();
        ASSERT_EQ(Catalogo::escribe({ fila("previa") }), std::nullopt);
        const fs::path stamp = file.parent_path() / ".catalogo.json.forma";
        ASSERT_TRUE(fs::exists(stamp));
        if (change == Change::damagedInPlace) {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            const std::string garbage(static_cast<std::size_t>(st.st_size), 'x');
            int fd = ::open(file.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), 0), static_cast<ssize_t>(garbage.size()));
            ::close(fd);
            const struct timespec times[2] = { st.st_atim, st.st_mtim };
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        } else {
            fs::resize_file(stamp, fs::file_size(stamp) / 2);
        }
        auto child = testing::runCatalogoChild("hijo", 1);
        ASSERT_TRUE(child.succeeded()) << child.err;
        auto now = Catalogo::lee();
        if (change == Change::damagedInPlace) {
            ASSERT_EQ(now.size(), 1u);
            EXPECT_EQ(now[0].nombre, "hijo 0");
            bool aside = false;
            for (const auto& e : fs::directory_iterator(file.parent_path()))
                aside |= e.path().filename().string().rfind("catalogo.dañado-", 0) == 0;
            EXPECT_TRUE(aside) << "the damaged file is kept aside";
        } else {
            ASSERT_EQ(now.size(), 2u);
            EXPECT_EQ(now[0].nombre, "previa");
        }
        EXPECT_EQ(readTestFile(file), Catalogo::codifica(now));
    }
}

} // namespace
} // namespace korvel
