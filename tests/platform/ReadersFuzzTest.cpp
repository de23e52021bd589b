// Mutation fuzzing of the platform's settings and data parsers: the defaults file, user-dirs.dirs
// and the recently-used record. Every input ends in a value or in nothing; none crashes.
#include "Korvel/platform/UsageSource.h"
#include "Korvel/platform/UserDefaults.h"
#include "Korvel/platform/XdgDirs.h"

#include "fixtures/Fuzz.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// The parser is reached through a real file, so each round writes the input before building the
// defaults from it. The values read are ignored: any result will do as long as the calls return.
TEST(ReadersFuzz, Defaults)
{
    TempHome home;
    testing::FuzzOptions options;
    options.seeds = { "{\n  \"carpetaArchivo\": \"/media/disco\",\n  \"hasCat\": true,\n  \"afterClean\": 2\n}\n",
                      "{\"a\": [1, {\"b\": null}], \"c\": -9223372036854775808}" };
    // These aim at number limits and broken syntax: 1e999 overflows a double, and
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds.
    options.tokens = { "{", "}", "[", "]", "\"", ":", ",", "1e999", "18446744073709551616", "\\u", "null" };
    options.deepOpen = "{\"k\":";
    options.deepClose = "}";
    options.iterations = 1500;
    options.seed = 2;
    const fs::path file = UserDefaults::standardLocation();
    testing::fuzz(options, [&](std::string_view input) {
        writeTestFile(file, std::string(input));
        UserDefaults defaults(file);
        (void)defaults.string("carpetaArchivo");
        (void)defaults.boolean("hasCat");
        (void)defaults.integer("afterClean");
    });
}

// The parser takes text directly, so no file is needed. Finding nothing is a valid outcome, but a
// folder that is found must be an absolute path.
TEST(ReadersFuzz, UserDirs)
{
    testing::FuzzOptions options;
    options.seeds = { "# comentario\nXDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOCUMENTS_DIR=\"/media/d\\\"oc\"\r\n",
                      "XDG_DESKTOP_DIR=$HOME\nXDG_DESKTOP_DIR=\"\\\\\"\n" };
    options.tokens = { "XDG_DESKTOP_DIR=", "\"", "\\", "$HOME", "$HOME/", "\n", "\r", "#", "/" };
    options.iterations = 30000;
    options.seed = 3;
    const fs::path home = "/home/ana";
    testing::fuzz(options, [&](std::string_view input) {
        auto found = XdgDirs::userDirIn(input, "DESKTOP", home);
        if (found) {
            ASSERT_TRUE(found->is_absolute()) << *found;
        }
    });
}

TEST(ReadersFuzz, RecentlyUsed)
{
    std::string seed = readTestFile(fs::path(PLUMETA_FIXTURES_DIR) / "desktop" / "recently-used.xbel");
    // The replacement does not contain the marker, so searching from the start each time comes to
    // an end. It has to agree with the folder in the path looked up below.
    for (auto at = seed.find("@DIR@"); at != std::string::npos; at = seed.find("@DIR@"))
        seed.replace(at, 5, "/tmp/x");
    testing::FuzzOptions options;
    options.seeds = { seed };
    options.tokens = { "<", ">", "</", "/>", "\"", "&amp;", "&#0;", "count=\"", "4294967296", "added=\"",
                       "9999-12-31T23:59:59Z", "-0001-01-01T00:00:00Z", "<bookmark href=\"file:///x\">", "%00", "%" };
    options.deepOpen = "<a>";
    options.deepClose = "</a>";
    options.iterations = 20000;
    options.seed = 4;
    // Counts inputs that still gave a last use. Without it, the test would also pass if every
    // mutation were rejected before a record was read.
    std::size_t known = 0;
    testing::fuzz(options, [&](std::string_view input) {
        auto usage = UsageSource::lookupIn("/tmp/x/subir.sh", input);
        ASSERT_GE(usage.days, 0);
        known += usage.lastUsed ? 1 : 0;
    });
    EXPECT_GT(known, 10u) << "the mutations never reached a readable record";
}

} // namespace
} // namespace korvel
