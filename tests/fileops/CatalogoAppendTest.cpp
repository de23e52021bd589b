// Rows are appended to the catalogue in place. Whatever byte such an append stops at (a kill, a
// crash, a full disk), no row that was there before is lost, the file stays readable, and the next
// write leaves it exactly as a whole write of its rows would.
#include "Korvel/fileops/Catalogo.h"

#include "fileops/CatalogoFixture.h"
#include "fixtures/FileSizeLimit.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class CatalogoAppend : public ::testing::Test {
protected:
    void SetUp() override { Catalogo::urlPrueba = home.home() / "soporte" / "catalogo.json"; }
    void TearDown() override { Catalogo::urlPrueba.reset(); }
    fs::path file() const { return *Catalogo::urlPrueba; }
    std::size_t entries() const
    {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(file().parent_path()))
            n += e.path().filename() != ".catalogo.json.lock" && e.path().filename() != ".catalogo.json.forma";
        return n;
    }

    TempHome home;
};

std::vector<Asiento> nuevas()
{
    auto rows = testing::filasDeMuestra();
    for (auto& r : rows)
        r.id += "-nueva";
    return { rows[2], rows[0] }; // a row without project or path, then one with both
}

// The rows read are the old ones followed by some of the new ones, in order.
void expectOldRowsKept(const std::vector<Asiento>& read, const std::vector<Asiento>& old,
                       const std::vector<Asiento>& added)
{
    ASSERT_GE(read.size(), old.size());
    ASSERT_LE(read.size(), old.size() + added.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], i < old.size() ? old[i] : added[i - old.size()]) << i;
}

TEST_F(CatalogoAppend, AnAppendWritesWhatAWholeWriteWould)
{
    for (std::size_t start : { 0u, 1u, 4u }) {
        auto old = testing::filasDeMuestra();
        old.resize(start);
        ASSERT_FALSE(Catalogo::escribe(old));
        auto added = nuevas();
        ASSERT_FALSE(Catalogo::añade(added));
        ASSERT_FALSE(Catalogo::añade({ added[0] }));
        auto all = old;
        all.insert(all.end(), added.begin(), added.end());
        all.push_back(added[0]);
        EXPECT_EQ(readTestFile(file()), Catalogo::codifica(all)) << start;
        EXPECT_EQ(Catalogo::lee(), all);
        EXPECT_EQ(Catalogo::busca("basura", 8).size(), 0u);
        EXPECT_EQ(Catalogo::busca("fotógrafo", 8).size(), 1u + (start > 0));
    }
}

// Every cut of an append: the file as a kill or a crash leaves it (the old text up to its closing
// bracket, then the first bytes of the append), and as a crash can leave it when the new bytes
// reached the disk but the rewritten closing bracket did not.
TEST_F(CatalogoAppend, EveryCutOfAnAppendKeepsTheOldRowsAndIsMendedByTheNextWrite)
{
    for (std::size_t start : { 0u, 3u }) {
        auto old = testing::filasDeMuestra();
        old.resize(start);
        const std::string before = Catalogo::codifica(old);
        auto added = nuevas();
        auto all = old;
        all.insert(all.end(), added.begin(), added.end());
        const std::string after = Catalogo::codifica(all);
        ASSERT_EQ(after.compare(0, before.size() - 2, before, 0, before.size() - 2), 0);

        std::vector<std::string> cuts;
        for (std::size_t n = before.size() - 2; n <= after.size(); ++n)
            cuts.push_back(after.substr(0, n));
        for (std::size_t n = before.size(); n <= after.size(); ++n)
            cuts.push_back(before + after.substr(before.size(), n - before.size()));
        for (const std::string& cut : cuts) {
            SCOPED_TRACE(::testing::Message() << start << " rows, cut at " << cut.size() << " bytes: " << cut.substr(cut.size() > 40 ? cut.size() - 40 : 0));
            fs::remove_all(file().parent_path());
            writeTestFile(file(), cut);
            const auto read = Catalogo::lee();
            expectOldRowsKept(read, old, added);
            if (cut == after)
                EXPECT_EQ(read, all);
            Asiento extra = testing::filasDeMuestra()[3];
            extra.id = "otra";
            ASSERT_FALSE(Catalogo::añade({ extra }));
            auto mended = read;
            mended.push_back(extra);
            EXPECT_EQ(readTestFile(file()), Catalogo::codifica(mended));
            EXPECT_EQ(entries(), 1u) << "a cut append is no damaged file to set aside";
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// A full disk at any byte of the append (here the file-size limit, which fails the write the same
// way): the append is reported and the file is put back exactly as it was.
TEST_F(CatalogoAppend, AFullDiskAtAnyByteLeavesTheFileAsItWas)
{
    auto old = testing::filasDeMuestra();
    ASSERT_FALSE(Catalogo::escribe(old));
    const std::string before = readTestFile(file());
    const std::size_t appendBytes = Catalogo::codifica([&] {
        auto all = old;
        auto added = nuevas();
        all.insert(all.end(), added.begin(), added.end());
        return all;
    }()).size() - before.size();

    for (std::size_t room = 0; room < appendBytes; ++room) {
        SCOPED_TRACE(room);
        testing::FileSizeLimit limit;
        limit.set(before.size() + room);
        auto failure = Catalogo::añade(nuevas());
        limit.lift();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, "Catalogue not written: File too large");
        ASSERT_EQ(readTestFile(file()), before);
        ASSERT_EQ(Catalogo::lee(), old);
    }
    ASSERT_FALSE(Catalogo::añade(nuevas()));
    EXPECT_EQ(Catalogo::lee().size(), old.size() + 2);
}

// Another process's append is seen by the next read, and a file changed behind the cache's back
// (same size, other time) is read again.
TEST_F(CatalogoAppend, ReadsSeeEveryChangeOfTheFile)
{
    ASSERT_FALSE(Catalogo::escribe(testing::filasDeMuestra()));
    EXPECT_EQ(Catalogo::busca("fotógrafo", 8).size(), 1u);
    auto text = readTestFile(file());
    auto pos = text.find("fotógrafo");
    text.replace(pos, std::string("fotógrafo").size(), "fotógrafa");
    writeTestFile(file(), text);
    EXPECT_EQ(Catalogo::busca("fotógrafo", 8).size(), 0u);
    EXPECT_EQ(Catalogo::busca("fotógrafa", 8).size(), 1u);
}

} // namespace
} // namespace korvel
