/*
 * Checks a settings store kept as one JSON file on disk: where that file lives, what typed reads
 * return, and what becomes of a file that cannot be used. The tests of the store begin with a
 * TempHome, because the standard location follows that home's config folder and has to be asked
 * for afterwards. Handles share no state but the file, so a write through one is visible through
 * another. The last test takes setAsideDamaged by itself, in a plain temporary folder.
 */
#include "Korvel/platform/UserDefaults.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no specified order, so callers may rely on the count but not on which
// path comes first.
std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        found.push_back(e.path());
    return found;
}

TEST(UserDefaults, LivesInTheProductsConfigFolder)
{
    TempHome home;
    EXPECT_EQ(UserDefaults::standardLocation(), home.configHome() / "Plumeta" / "defaults.json");
    ASSERT_TRUE(UserDefaults::standard().set("hasCat", true));
    EXPECT_TRUE(fs::exists(home.configHome() / "Plumeta" / "defaults.json"));
}

TEST(UserDefaults, ReadsAreTypedAndSeeEveryWrite)
{
    TempHome home;
    UserDefaults defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.string("carpetaArchivo"));

    ASSERT_TRUE(defaults.set("carpetaArchivo", "/media/disco/Archivo"));
    ASSERT_TRUE(defaults.set("hasCat", false));
    ASSERT_TRUE(defaults.set("afterClean", 2));

    // Another handle on the same file sees the values at once (nothing is cached).
    UserDefaults other = UserDefaults::standard();
    EXPECT_EQ(other.string("carpetaArchivo"), "/media/disco/Archivo");
    // Compared with false instead of using EXPECT_FALSE: a stored false must differ from an absent
    // value, which is what EXPECT_FALSE on the optional would test.
    EXPECT_EQ(other.boolean("hasCat"), false);
    EXPECT_EQ(other.integer("afterClean"), 2);

    // A value of another type reads as none.
    EXPECT_FALSE(other.integer("carpetaArchivo"));
    EXPECT_FALSE(other.string("hasCat"));
    EXPECT_FALSE(other.boolean("afterClean"));

    ASSERT_TRUE(defaults.set("carpetaArchivo", "/otra"));
    EXPECT_EQ(other.string("carpetaArchivo"), "/otra");
    ASSERT_TRUE(defaults.remove("carpetaArchivo"));
    EXPECT_FALSE(other.string("carpetaArchivo"));
    // Removing one key must leave the others in the file.
    EXPECT_EQ(other.boolean("hasCat"), false);
}

TEST(UserDefaults, DamagedFileReadsEmptyAndIsSetAsideBeforeTheFirstWrite)
{
    TempHome home;
    fs::path file = UserDefaults::standardLocation();
    // JSON cut off in the middle of a literal, as after an interrupted write.
    writeTestFile(file, "{\"hasCat\": tru");
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.boolean("hasCat"));

    ASSERT_TRUE(defaults.set("hasCat", true));
    EXPECT_EQ(defaults.boolean("hasCat"), true);

    auto files = entries(file.parent_path());
    ASSERT_EQ(files.size(), 2u);
    // Either entry may come first, so the copy is the one that is not the settings file.
    fs::path aside = files[0] == file ? files[1] : files[0];
    EXPECT_NE(aside.filename().string().find("defaults.dañado-"), std::string::npos) << aside;
    EXPECT_EQ(aside.extension(), ".json");
    EXPECT_EQ(readTestFile(aside), "{\"hasCat\": tru");
}

TEST(UserDefaults, AJsonValueThatIsNoObjectCountsAsDamaged)
{
    TempHome home;
    fs::path file = UserDefaults::standardLocation();
    // This parses as JSON, but an array has no keys to read or set.
    writeTestFile(file, "[1, 2]");
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.set("afterClean", 1));
    // Two entries: the new settings file and the array file kept beside it.
    EXPECT_EQ(entries(file.parent_path()).size(), 2u);
    EXPECT_EQ(defaults.integer("afterClean"), 1);
}

TEST(SetAsideDamaged, NeverReplacesAnEarlierCopy)
{
    TempDir dir;
    fs::path file = dir / "catalogo.json";
    writeTestFile(file, "uno");
    auto first = setAsideDamaged(file);
    ASSERT_TRUE(first);
    // The first call moved the file away, so the same path is created anew with other contents.
    writeTestFile(file, "dos");
    auto second = setAsideDamaged(file);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(fs::exists(file));
    // Within the same second the second copy gets a counter; either way both survive.
    std::set<std::string> contents { readTestFile(*first), readTestFile(*second) };
    EXPECT_EQ(contents, (std::set<std::string> { "uno", "dos" }));
}

} // namespace
} // namespace korvel
