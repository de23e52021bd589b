/*
 * Checks how files in and around a cloud drive are classified, where the drive is simply the
 * folder named by an environment variable. Each test builds a small tree in a TempDir, sets or
 * clears the variable through a CloudRoot, and then asks cloudfiles about paths. The variable
 * belongs to the whole process, so the guard has to outlive the calls that depend on it. evict()
 * returns an error text, which makes an empty optional its success.
 */
#include "Korvel/platform/CloudFiles.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Sets the cloud root variable for one test and restores it afterwards.
class CloudRoot {
public:
    explicit CloudRoot(const std::optional<fs::path>& root)
    {
        // The text is copied into m_old because the pointer from getenv may stop being valid once
        // the variable is changed.
        if (const char* old = std::getenv(cloudfiles::rootVariable))
            m_old = old;
        if (root)
            ::setenv(cloudfiles::rootVariable, root->c_str(), 1);
        else
            ::unsetenv(cloudfiles::rootVariable);
    }
    ~CloudRoot()
    {
        // An empty m_old means the variable was not set before, so it is removed again and not
        // left as an empty string.
        if (m_old)
            ::setenv(cloudfiles::rootVariable, m_old->c_str(), 1);
        else
            ::unsetenv(cloudfiles::rootVariable);
    }

private:
    std::optional<std::string> m_old;
};

TEST(CloudFiles, ANormalMachineHasNoCloudDriveAndEveryItemIsLocal)
{
    TempDir dir;
    CloudRoot none(std::nullopt);
    writeTestFile(dir / "nota.txt", "x");
    EXPECT_FALSE(cloudfiles::root());
    EXPECT_FALSE(cloudfiles::isUbiquitous(dir / "nota.txt"));
    EXPECT_FALSE(cloudfiles::isDataless(dir / "nota.txt"));
    auto values = cloudfiles::values(dir / "nota.txt");
    ASSERT_TRUE(values);
    EXPECT_FALSE(values->ubiquitous);
    EXPECT_FALSE(values->downloading);
    // A value here is a refusal: with no drive there is nothing to evict from, and the next line
    // checks that the file got no mark.
    EXPECT_TRUE(cloudfiles::evict(dir / "nota.txt"));
    EXPECT_FALSE(cloudfiles::isDataless(dir / "nota.txt"));
}

TEST(CloudFiles, ARootThatIsNoFolderIsNoCloudDrive)
{
    TempDir dir;
    CloudRoot missing(dir / "nada");
    EXPECT_FALSE(cloudfiles::root());
    writeTestFile(dir / "fichero", "x");
    // This guard saves the value set by the one above. Destruction runs in reverse order, so the
    // two restores end at the value from before the test.
    CloudRoot file(dir / "fichero");
    EXPECT_FALSE(cloudfiles::root());
}

TEST(CloudFiles, EvictionMarksTheFileARenameKeepsTheMarkACopyLosesIt)
{
    TempDir dir;
    fs::path drive = dir / "nube";
    fs::create_directories(drive / "carpeta");
    CloudRoot root(drive);
    // root() gives the resolved path, so the expected side is resolved too; the temporary folder
    // may itself lie behind a link.
    ASSERT_EQ(cloudfiles::root(), fs::canonical(drive));

    fs::path file = drive / "carpeta" / "foto.bin";
    writeTestFile(file, std::string(1000, 'x'));
    auto before = cloudfiles::values(file);
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->ubiquitous);
    EXPECT_EQ(before->downloading, cloudfiles::Downloading::current);

    ASSERT_EQ(cloudfiles::evict(file), std::nullopt);
    EXPECT_TRUE(cloudfiles::isDataless(file));
    EXPECT_EQ(cloudfiles::values(file)->downloading, cloudfiles::Downloading::notDownloaded);
    EXPECT_EQ(cloudfiles::evict(file), std::nullopt) << "evicting a stub again is fine";

    // A rename out of the drive (as into a Trash on the same disk) keeps the mark.
    fs::path moved = dir / "papelera-foto.bin";
    fs::rename(file, moved);
    EXPECT_TRUE(cloudfiles::isDataless(moved));
    EXPECT_FALSE(cloudfiles::isUbiquitous(moved));

    // A copy is a new file: its content was fetched, so it is no stub.
    fs::path copy = drive / "copia.bin";
    fs::copy_file(moved, copy);
    EXPECT_FALSE(cloudfiles::isDataless(copy));
    // All 1000 bytes come back although the source was evicted, so the mark does not cost the
    // content.
    EXPECT_EQ(readTestFile(copy), std::string(1000, 'x'));
}

TEST(CloudFiles, FoldersAreUbiquitousWithoutADownloadStatusAndCannotBeEvicted)
{
    TempDir dir;
    fs::create_directories(dir / "nube" / "carpeta");
    CloudRoot root(dir / "nube");
    auto values = cloudfiles::values(dir / "nube" / "carpeta");
    ASSERT_TRUE(values);
    EXPECT_TRUE(values->ubiquitous);
    EXPECT_TRUE(values->isDirectory);
    // A folder has an empty status, which is different from notDownloaded.
    EXPECT_FALSE(values->downloading);
    EXPECT_EQ(cloudfiles::evict(dir / "nube" / "carpeta"), "Not a regular file");
    // A missing item gives no values at all, not values that say false.
    EXPECT_FALSE(cloudfiles::values(dir / "nube" / "no-existe"));
}

TEST(CloudFiles, PlaceIsJudgedByTheItemsOwnFolder)
{
    TempDir dir;
    fs::create_directories(dir / "nube");
    fs::create_directories(dir / "fuera");
    writeTestFile(dir / "fuera" / "lejos.txt", "x");
    writeTestFile(dir / "nube" / "cerca.txt", "x");
    fs::create_symlink(dir / "fuera" / "lejos.txt", dir / "nube" / "enlace");
    fs::create_symlink(dir / "nube" / "cerca.txt", dir / "fuera" / "enlace");
    CloudRoot root(dir / "nube");

    // A link counts where it lies, not where it points: this one is in the drive though its target
    // is outside, and the next is the reverse.
    EXPECT_TRUE(cloudfiles::isUbiquitous(dir / "nube" / "enlace"));
    EXPECT_FALSE(cloudfiles::isUbiquitous(dir / "fuera" / "enlace"));
    // The text of this path begins with the drive's folder, but the dots lead out of it, so a
    // plain prefix comparison would give the wrong answer.
    EXPECT_FALSE(cloudfiles::isUbiquitous(dir / "nube" / ".." / "fuera" / "lejos.txt"));
    EXPECT_FALSE(cloudfiles::isUbiquitous(dir / "nube-vecina.txt")) << "a sibling sharing the prefix";
    EXPECT_EQ(cloudfiles::evict(dir / "fuera" / "lejos.txt"), "Not in the cloud drive");
    EXPECT_FALSE(cloudfiles::isDataless(dir / "fuera" / "lejos.txt"));
}

} // namespace
} // namespace korvel
