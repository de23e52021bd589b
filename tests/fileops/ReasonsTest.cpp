// Every reason a failed item can carry, each produced by the real operation that gives it.

#include "Korvel/platform/DiskImageReport.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

// The reason of the only failure of an outcome ("" when there is not exactly one).
std::string onlyReason(const FileOps::Outcome& out)
{
    // The empty text matches none of the expected reasons, so an outcome with no failure or with
    // several fails the case.
    return out.failed.size() == 1 ? out.failed[0].reason : std::string();
}

// Trashes a single target with the desktop as the root, and gives back the reason it was refused
// or failed.
std::string trashOne(FileOpsSandbox& box, FileOps::Target t)
{
    return onlyReason(trashNow({std::move(t)}, box.desktop()));
}

fs::path aFile(FileOpsSandbox& box, const std::string& name = "a.txt")
{
    writeTestFile(box.desktop() / name, "x");
    return box.desktop() / name;
}

// Replaces the script tool for the operations that follow, so a case can choose the exit status
// and error text the desktop shell gives.
void useShell(FileOpsSandbox& box, const std::string& body)
{
    box.env.set(FileOps::scriptToolVariable, writeScript(box.home.home() / "shell", body).string());
}

// Two fake images on the desktop, attached: the read-only one and the writable one.
std::pair<FileOps::DiskImage, FileOps::DiskImage> attachedPair(FileOpsSandbox& box)
{
    // Both images are made from the same source folder. UDZO gives a compressed read-only image
    // and UDRW a writable one, the difference the eject cases depend on.
    const std::string t = FileOps::diskImageTool().string();
    writeTestFile(box.home.home() / "src" / "inside.txt", "x");
    const std::string src = (box.home.home() / "src").string();
    FileOps::tool(t, {"create", "-srcfolder", src, "-format", "UDZO", "-volname", "RO", "-ov", (box.desktop() / "ro.dmg").string()});
    FileOps::tool(t, {"create", "-srcfolder", src, "-format", "UDRW", "-volname", "RW", "-ov", (box.desktop() / "rw.dmg").string()});
    FileOps::tool(t, {"attach", "-nobrowse", (box.desktop() / "ro.dmg").string()});
    FileOps::tool(t, {"attach", "-nobrowse", (box.desktop() / "rw.dmg").string()});
    // The report's order is not relied on: the writable flag decides which of the two an entry
    // fills.
    FileOps::DiskImage ro, rw;
    for (const auto& d : DiskImageReport::mounted())
        (d.writable ? rw : ro) = d;
    return {ro, rw};
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The reason is compared as exact text.
struct ReasonCase {
    const char* name;
    std::string reason;
    std::function<std::string(FileOpsSandbox&)> produce;
};

class Reasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(Reasons, CarryTheirExactText)
{
    // A new sandbox for each case, so a replaced tool or an attached image does not reach the next
    // one.
    FileOpsSandbox box;
    EXPECT_EQ(GetParam().produce(box), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reasons,
    ::testing::Values(
        ReasonCase {"unsafeName", "Unsafe name", [](FileOpsSandbox& b) { return trashOne(b, targetFor(1, b.desktop() / "..")); }},
        ReasonCase {"notOnTheDesktop", "Not directly on the desktop",
                    [](FileOpsSandbox& b) {
                        // The file really exists, so it is refused for its place and not for being
                        // missing.
                        writeTestFile(b.home.documents() / "o.txt", "x");
                        return trashOne(b, targetFor(1, b.home.documents() / "o.txt"));
                    }},
        ReasonCase {"noLongerThere", "No longer there", [](FileOpsSandbox& b) { return trashOne(b, targetFor(1, b.desktop() / "gone.txt")); }},
        ReasonCase {"changed", "Changed during the clean",
                    [](FileOpsSandbox& b) {
                        // The last argument makes the target carry its modification date, which
                        // the next line needs. Moved back 5000 seconds, it no longer agrees with
                        // the file.
                        auto t = targetFor(1, aFile(b), true);
                        *t.modified -= std::chrono::seconds(5000);
                        return trashOne(b, t);
                    }},
        ReasonCase {"imageMounted", "Its disk image is still mounted",
                    [](FileOpsSandbox& b) {
                        // The returned pair is not needed here; what counts is that ro.dmg is
                        // attached when it is trashed.
                        attachedPair(b);
                        return trashOne(b, targetFor(1, b.desktop() / "ro.dmg", true));
                    }},
        ReasonCase {"shellLeftItWithoutAWord", "The desktop couldn't move it",
                    [](FileOpsSandbox& b) {
                        // Exit status 0 is not enough: the file is still on the desktop
                        // afterwards, so it counts as failed, with a text of its own.
                        useShell(b, "exit 0");
                        return trashOne(b, targetFor(1, aFile(b)));
                    }},
        ReasonCase {"shellSilentFailure", "The desktop didn't respond",
                    [](FileOpsSandbox& b) {
                        // A failed run with no error text gets the fixed sentence instead of an
                        // empty reason.
                        useShell(b, "exit 1");
                        return trashOne(b, targetFor(1, aFile(b)));
                    }},
        ReasonCase {"shellErrorText", "Finder got an error: Not authorised to send Apple events to Finder. (-1743)",
                    [](FileOpsSandbox& b) {
                        // The tool's own text becomes the reason, without the leading blanks and
                        // the line end.
                        useShell(b, "printf '  Finder got an error: Not authorised to send Apple events to Finder. (-1743)\\n' >&2; exit 1");
                        return trashOne(b, targetFor(1, aFile(b)));
                    }},
        ReasonCase {"systemText", "Not a directory",
                    [](FileOpsSandbox& b) {
                        // An item trashed in process (a tab in its name) where the Trash cannot be made.
                        writeTestFile(b.home.trash(), "a file where the Trash should be");
                        // The expected text is the system's own message for ENOTDIR, since a plain
                        // file stands where a folder is needed.
                        return trashOne(b, targetFor(1, aFile(b, "tab\there.txt")));
                    }},
        ReasonCase {"noLongerMounted", "No longer mounted",
                    [](FileOpsSandbox& b) {
                        // ro is recorded while the image is attached and detached afterwards, so
                        // eject gets an entry that is out of date.
                        auto [ro, rw] = attachedPair(b);
                        FileOps::tool(FileOps::diskImageTool().string(), {"detach", ro.device});
                        return onlyReason(FileOps::eject({{21, ro, {}}}));
                    }},
        ReasonCase {"writableImage", "Writable disk image",
                    [](FileOpsSandbox& b) { return onlyReason(FileOps::eject({{22, attachedPair(b).second, {}}})); }},
        ReasonCase {"inUse", "In use, so it stayed mounted",
                    [](FileOpsSandbox& b) {
                        // The device is marked busy before the eject, so the detach is refused and
                        // the image stays mounted.
                        auto [ro, rw] = attachedPair(b);
                        FileOps::tool(FileOps::diskImageTool().string(), {"busy", ro.device});
                        return onlyReason(FileOps::eject({{21, ro, {}}}));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reasons, AFailedShellRunDoesNotStopTheLaterBatches)
{
    FileOpsSandbox box;
    // The first batch's run fails with a message; the second one does its work.
    useShell(box, "if [ \"$3\" = '" + (box.desktop() / "f0.txt").string() + "' ]; then echo 'first batch failed' >&2; exit 1; fi\nexec '" +
                      built("plumeta-finder").string() + "' \"$@\"");
    // A batch holds 80 items, so 81 targets make two: f0 to f79, then f80 alone. Only the first
    // has f0.txt as its $3 and fails; the second is passed on to the real tool.
    std::vector<FileOps::Target> targets;
    for (int i = 0; i < 81; ++i)
        targets.push_back(targetFor(i, aFile(box, "f" + std::to_string(i) + ".txt")));
    FileOps::Outcome out = trashNow(targets, box.desktop());
    // The one message of the failed run is given to the items of its batch, while item 80 is still
    // done and trashed.
    EXPECT_EQ(out.failed.size(), 80u);
    EXPECT_EQ(out.failed.front().reason, "first batch failed");
    EXPECT_EQ(out.done, std::vector<std::int64_t> {80});
    EXPECT_EQ(out.trashed.size(), 1u);
}

} // namespace
} // namespace korvel
