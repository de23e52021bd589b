// A FIFO where the user's own MIME database files would be (a fault, or another program's doing)
// must not hang the first lookup, which every desktop read and listing makes: such an entry is not
// read, and the system's database still answers. The database is loaded once per process, so the
// lookup runs in a child of this test's own executable.

#include "Korvel/core/Process.h"
#include "Korvel/platform/ContentTypes.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* childVariable = "PLUMETA_CONTENT_TYPES_CHILD";

TEST(ContentTypesChild, Lookup)
{
    if (!std::getenv(childVariable))
        GTEST_SKIP() << "runs only as the child of AFifoInTheUsersMimeFolderDoesNotHangTheLookup";
    std::printf("%s\n", ContentTypes::forFileName("informe.pdf").name.c_str());
}

TEST(ContentTypesFifo, AFifoInTheUsersMimeFolderDoesNotHangTheLookup)
{
    TempHome home;
    const fs::path mime = home.dataHome() / "mime";
    fs::create_directories(mime);
    for (const char* name : { "globs2", "subclasses", "aliases", "types" })
        ASSERT_EQ(::mkfifo((mime / name).c_str(), 0600), 0) << name;
    ProcessOptions options;
    options.environment.push_back({ childVariable, "1" });
    options.timeout = std::chrono::seconds(20);
    ProcessResult child = runProcess(fs::read_symlink("/proc/self/exe"), { "--gtest_filter=ContentTypesChild.Lookup" }, options);
    EXPECT_FALSE(child.timedOut) << "the lookup waited on a FIFO";
    ASSERT_TRUE(child.succeeded()) << child.err;
    EXPECT_NE(child.out.find("application/pdf\n"), std::string::npos) << child.out;
}

} // namespace
} // namespace korvel
