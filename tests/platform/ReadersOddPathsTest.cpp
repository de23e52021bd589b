// The settings and data readers of the platform layer against what may sit at their paths: a FIFO
// (which would block a plain open until someone writes), a folder, nesting a parser cannot survive,
// numbers past every range.
#include "Korvel/platform/UsageSource.h"
#include "Korvel/platform/UserDefaults.h"
#include "Korvel/platform/XdgDirs.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// A reader that blocks ends the test process instead of hanging the suite.
struct Watchdog {
    Watchdog() { ::alarm(30); }
    ~Watchdog() { ::alarm(0); }
};

enum class Odd { fifo, folder };

void putAt(const fs::path& path, Odd odd)
{
    fs::create_directories(path.parent_path());
    fs::remove_all(path);
    if (odd == Odd::fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
        fs::create_directory(path);
}

TEST(ReadersOddPaths, AFifoOrAFolderAtEachPathReadsAsNothingWithoutBlocking)
{
    Watchdog watchdog;
    for (Odd odd : { Odd::fifo, Odd::folder }) {
        SCOPED_TRACE(odd == Odd::fifo ? "fifo" : "folder");
        TempHome home;
        putAt(UserDefaults::standardLocation(), odd);
        EXPECT_EQ(UserDefaults::standard().string("carpetaArchivo"), std::nullopt);
        // A write sets the odd entry aside and stores the value.
        ASSERT_TRUE(UserDefaults::standard().set("carpetaArchivo", "/media/disco"));
        EXPECT_EQ(UserDefaults::standard().string("carpetaArchivo"), "/media/disco");

        putAt(home.configHome() / "user-dirs.dirs", odd);
        EXPECT_EQ(XdgDirs::userDir("DESKTOP", home.home()), std::nullopt);

        putAt(UsageSource::defaultFile(), odd);
        EXPECT_EQ(UsageSource::lookup(home.desktop() / "x.sh"), UsageRecord {});
    }
}

TEST(ReadersOddPaths, NestingTooDeepIsDamageNotACrash)
{
    TempHome home;
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    writeTestFile(UserDefaults::standardLocation(), "{\"a\": " + deep + "}");
    EXPECT_EQ(UserDefaults::standard().string("a"), std::nullopt);
    ASSERT_TRUE(UserDefaults::standard().set("a", "b"));
    EXPECT_EQ(UserDefaults::standard().string("a"), "b");

    std::string xml = "<?xml version=\"1.0\"?><xbel version=\"1.0\">";
    for (int i = 0; i < 200000; ++i)
        xml += "<a>";
    EXPECT_EQ(UsageSource::lookupIn(home.desktop() / "x.sh", xml), UsageRecord {});
}

TEST(ReadersOddPaths, RecentlyUsedDatesAndCountsPastTheirRangesDoNotOverflow)
{
    TempHome home;
    const fs::path file = home.desktop() / "x.sh";
    auto record = [&](const std::string& added, const std::string& count) {
        std::string apps;
        for (int i = 0; i < 4; ++i)
            apps += "<bookmark:application name=\"a" + std::to_string(i) + "\" exec=\"a\" modified=\"2026-03-07T20:00:00Z\" count=\"" +
                    count + "\"/>";
        return "<?xml version=\"1.0\"?><xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">"
               "<bookmark href=\"file://" + file.string() + "\" added=\"" + added + "\" modified=\"" + added +
               "\" visited=\"" + added + "\"><info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>" + apps +
               "</bookmark:applications></metadata></info></bookmark></xbel>";
    };
    // Years far past the clock's range count as no date; counts that would overflow stop at a bound.
    auto far = UsageSource::lookupIn(file, record("9999-12-31T00:00:00Z", "4294967295"));
    ASSERT_TRUE(far.lastUsed);
    EXPECT_EQ(*far.lastUsed, std::chrono::system_clock::from_time_t(1772913600)) << "the programs' stamp, 2026-03-07 20:00";
    EXPECT_EQ(far.days, 1);
    auto near = UsageSource::lookupIn(file, record("2026-03-01T10:00:00Z", "4294967295"));
    EXPECT_GE(near.days, 1);
    EXPECT_LE(near.days, 7);
}

} // namespace
} // namespace korvel
