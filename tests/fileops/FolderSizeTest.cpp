// The size recorded for a folder counts everything that can be read in it: a subfolder the user may
// not enter adds nothing, and the walk goes on past it. Only a folder that cannot be listed at all
// gives 0. Checked as an ordinary user, for whom mode 000 means something.

#include "Korvel/fileops/Aplica.h"
#include "fixtures/OrdinaryUser.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

namespace fs = std::filesystem;

TEST(FolderSize, CountsPastASubfolderItMayNotEnter)
{
    TempDir dir;
    const fs::path top = dir / "proyecto";
    // Many readable folders beside the closed one, so that some are always listed after it.
    std::int64_t readable = 0;
    for (int i = 0; i < 24; ++i) {
        const std::string body(static_cast<std::size_t>(i + 1), 'x');
        writeTestFile(top / ("parte " + std::to_string(i)) / "notas.txt", body);
        readable += i + 1;
    }
    writeTestFile(top / "suelto.txt", "12345");
    readable += 5;
    writeTestFile(top / "cerrada" / "secreto.txt", "0123456789");
    writeTestFile(top / "cerrada" / "dentro" / "más.txt", "0123456789");
    handToOrdinaryUser(dir.path());
    fs::permissions(top / "cerrada", fs::perms::none);

    EXPECT_TRUE(asOrdinaryUser([&] { return FileOps::tamaño(top) == readable; }));
    EXPECT_TRUE(asOrdinaryUser([&] { return FileOps::tamaño(top / "cerrada") == 0; })) << "an unreadable root gives 0";
    fs::permissions(top / "cerrada", fs::perms::owner_all);
}

} // namespace
} // namespace korvel
