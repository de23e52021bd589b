/*
 * Checks how Clasificador::marcaDuplicados finds files of equal content and rewrites their cards
 * in place. Within a group of equal files the one with the shortest name keeps its card, and the
 * others are sent to Destino::basura with a reason that names the kept file. The fixture writes
 * real files but lets a test choose the recorded size and the card freely, so disk and entry can
 * disagree on purpose. Cards start with the reason "antes", which therefore marks a card that was
 * left alone.
 */
#include "Korvel/desktop/Clasificador.h"

#include "desktop/support/DeskFiles.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class ExactCopies : public ::testing::Test {
protected:
    TempDir dir;

    // A classified file entry, its card going to the archive unless told otherwise.
    DesktopEntry file(const std::string& name, const std::string& content, Destino destino = Destino::archivar)
    {
        writeTestFile(dir / name, content);
        return record(name, static_cast<std::int64_t>(content.size()), destino);
    }
    // Builds the entry without touching the disk, so a test can record any size or point at a
    // link, a folder or a pipe.
    DesktopEntry record(const std::string& name, std::int64_t bytes, Destino destino = Destino::archivar)
    {
        DesktopEntry e;
        e.name = name;
        e.url = dir / name;
        e.bytes = bytes;
        e.kind = Kind::document;
        e.ficha = Ficha { destino, "Documentos", std::nullopt, "antes" };
        return e;
    }
};

TEST_F(ExactCopies, KeepsTheShortestNameAndTrashesTheRest)
{
    // All four contents are five bytes long, so only reading them can tell "otro.txt" from the
    // rest.
    std::vector<DesktopEntry> entries { file("b.txt", "igual"), file("a copy.txt", "igual"), file("a.txt", "igual"),
                                        file("otro.txt", "disti") };
    Clasificador::marcaDuplicados(entries);
    // "b.txt" is just as short and comes earlier in the list, yet "a.txt" is kept: list order does
    // not settle a tie in length.
    EXPECT_EQ(entries[2].ficha->destino, Destino::archivar);
    EXPECT_EQ(entries[2].ficha->motivo, "antes");
    for (int i : { 0, 1 }) {
        EXPECT_EQ(entries[i].ficha->destino, Destino::basura) << i;
        EXPECT_EQ(entries[i].ficha->motivo, "Copia exacta de «a.txt»") << i;
        EXPECT_EQ(entries[i].ficha->categoria, "Documentos");
    }
    EXPECT_EQ(entries[3].ficha->motivo, "antes");
}

TEST_F(ExactCopies, LengthCountsUserPerceivedCharacters)
{
    // "né.txt" written decomposed is 6 characters but 8 bytes; it still beats "abcdefg".
    std::vector<DesktopEntry> entries { file("abcdefg", "misma"), file("ne\xCC\x81.txt", "misma") };
    Clasificador::marcaDuplicados(entries);
    // Counting code points would not do either: the combining accent makes them seven, a tie with
    // "abcdefg". Counting bytes would keep "abcdefg", 7 against 8.
    EXPECT_EQ(entries[0].ficha->motivo, "Copia exacta de «ne\xCC\x81.txt»");
    EXPECT_EQ(entries[1].ficha->motivo, "antes");
}

TEST_F(ExactCopies, OnlyCandidatesTakePart)
{
    // Three entries of this test hold "abc", but one is to be left in place and another, added
    // below, has no card. That leaves "copia.txt" without a partner.
    std::vector<DesktopEntry> entries { file("protegido.txt", "abc", Destino::dejar), file("copia.txt", "abc"),
                                        file("vacio1", ""), file("vacio2", ""), file("otra.txt", "xyz", Destino::basura),
                                        file("otra copia.txt", "xyz") };
    fs::create_directory(dir / "carpeta1");
    fs::create_directory(dir / "carpeta2");
    for (auto name : { "carpeta1", "carpeta2" }) {
        // Both folders record the same size, so they would look like a pair if the kind were not
        // taken into account.
        DesktopEntry folder = record(name, 40'000'000);
        folder.kind = Kind::folder;
        entries.push_back(folder);
    }
    DesktopEntry noCard = file("sin ficha.txt", "abc");
    noCard.ficha.reset();
    entries.push_back(noCard);
    Clasificador::marcaDuplicados(entries);
    EXPECT_EQ(entries[0].ficha->motivo, "antes");  // the protected file is no model
    EXPECT_EQ(entries[1].ficha->motivo, "antes");  // …so its copy is not marked
    EXPECT_EQ(entries[2].ficha->motivo, "antes");  // empty files are never copies
    EXPECT_EQ(entries[3].ficha->motivo, "antes");
    EXPECT_EQ(entries[4].ficha->motivo, "antes");  // "otra.txt" is the shorter name and stays
    EXPECT_EQ(entries[5].ficha->motivo, "Copia exacta de «otra.txt»");
    EXPECT_EQ(entries[6].ficha->motivo, "antes");
    // An entry that came without a card must not be given one.
    EXPECT_FALSE(entries[8].ficha);
}

TEST_F(ExactCopies, ACardAlreadyForTheTrashGetsTheCopyReason)
{
    // The longer name is the copy, and it is bound for the trash already, so only the changed
    // reason shows that it was marked.
    std::vector<DesktopEntry> entries { file("a.txt", "q"), file("bb.txt", "q", Destino::basura) };
    entries[1].ficha->motivo = "Archivo vacío";
    Clasificador::marcaDuplicados(entries);
    EXPECT_EQ(entries[1].ficha->motivo, "Copia exacta de «a.txt»");
}

TEST_F(ExactCopies, SizeBoundsDecideWhatIsRead)
{
    // The recorded size decides: files recorded at 500,000,000 bytes are never opened, files
    // recorded at 499,999,999 are.
    writeTestFile(dir / "big1", "same");
    writeTestFile(dir / "big2", "same");
    writeTestFile(dir / "edge1", "same");
    writeTestFile(dir / "edge2", "same");
    // All four files really hold four bytes, so nothing but the recorded size sets the two pairs
    // apart.
    std::vector<DesktopEntry> entries { record("big1", 500'000'000), record("big2", 500'000'000),
                                        record("edge1", 499'999'999), record("edge2", 499'999'999) };
    // The spy has to be in place before the call, since it learns only of reads asked for while it
    // exists.
    desktoptest::ReadSpy spy;
    Clasificador::marcaDuplicados(entries);
    EXPECT_FALSE(spy.asked(dir / "big1"));
    EXPECT_FALSE(spy.asked(dir / "big2"));
    EXPECT_TRUE(spy.asked(dir / "edge1"));
    EXPECT_TRUE(spy.asked(dir / "edge2"));
}

TEST_F(ExactCopies, UnreadableFileTakesNoPartButTheOthersAreCompared)
{
    std::vector<DesktopEntry> entries { file("a", "contenido"), file("b", "contenido"), file("c", "contenido") };
    // Refusing "a" removes the name that would have been kept. The group shrinks to "b" and "c",
    // and "b" becomes the model.
    desktoptest::ReadSpy spy({ dir / "a" });
    Clasificador::marcaDuplicados(entries);
    EXPECT_EQ(entries[0].ficha->motivo, "antes");
    EXPECT_EQ(entries[1].ficha->motivo, "antes");
    EXPECT_EQ(entries[2].ficha->motivo, "Copia exacta de «b»");
}

TEST_F(ExactCopies, LinksAndChangedFilesAreNeverCopies)
{
    // A link to an endless device and a link to its own neighbour: neither is read through.
    fs::create_symlink("/dev/zero", dir / "cero");
    writeTestFile(dir / "real", "0123456789");
    fs::create_symlink(dir / "real", dir / "enlace");
    // A file that grew since it was measured.
    writeTestFile(dir / "crecio", "0123456789+");
    // Everything is recorded at 10 bytes, so the sizes rule nothing out. "enlace" would read the
    // same bytes as "real", and the first 10 bytes of "crecio" match it too; the extra "+" is what
    // makes it another file.
    std::vector<DesktopEntry> entries { record("cero", 10), record("real", 10), record("enlace", 10),
                                        record("crecio", 10) };
    Clasificador::marcaDuplicados(entries);
    for (const auto& e : entries)
        EXPECT_EQ(e.ficha->motivo, "antes") << e.name;
    EXPECT_TRUE(fs::exists(dir / "real"));
}

TEST_F(ExactCopies, AFifoDoesNotBlock)
{
    // Nobody writes to this pipe, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir / "tubo").c_str(), 0644), 0);
    writeTestFile(dir / "x", "abcd");
    // The pipe is recorded with the length of "x", so that a difference in size is not what keeps
    // the two apart.
    std::vector<DesktopEntry> entries { record("tubo", 4), record("x", 4) };
    Clasificador::marcaDuplicados(entries);
    EXPECT_EQ(entries[0].ficha->motivo, "antes");
    EXPECT_EQ(entries[1].ficha->motivo, "antes");
}

} // namespace
} // namespace korvel
