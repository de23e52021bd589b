/*
 * Prepares the environment for file-operation tests and turns operations that report through a
 * callback into calls that return their result. The functions ending in Now each give
 * pumpUntilDone a starter; it supplies the completion, runs the main queue until a value has
 * arrived and returns that value. The remaining helpers build targets and scripts, or tell whether
 * real disk images can be used.
 */
#include "fileops/support/FileOpsSandbox.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace korvel::testing {

namespace fs = std::filesystem;

fs::path built(const std::string& name)
{
    return fs::path(PLUMETA_BINARY_DIR) / name;
}

// fakeState() reads home, which is declared before env and so already exists. The two FileOps
// flags are shared by the whole process, so setting them here overrides what an earlier test left.
FileOpsSandbox::FileOpsSandbox()
{
    env.set("PLUMETA_FINDER_TOOL", built("plumeta-finder").string());
    env.set("PLUMETA_DISKIMAGE_TOOL", built("plumeta-diskimage-fake").string());
    env.set("PLUMETA_DISKIMAGE_FAKE_STATE", fakeState().string());
    env.set("PLUMETA_DISKIMAGE_FAKE_FAIL", std::nullopt);
    FileOps::historyEnabled = true;
    FileOps::mountHidden = false;
}

std::optional<std::string> whyNoRealDiskImages()
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        return "real disk images need root and /dev/loop-control";
    // For mke2fs it is enough that the program starts, whatever its exit status; losetup must
    // succeed, as that shows a free loop device was found.
    if (!runProcess("mke2fs", {"-V"}).started || !runProcess("losetup", {"--find"}).succeeded())
        return "no ext4 tools or no free loop device";
    return std::nullopt;
}

FileOps::Target targetFor(std::int64_t index, const fs::path& url, bool withDate)
{
    FileOps::Target t;
    t.index = index;
    t.url = url;
    // Gives each index its own place: index 3 lands at (30, 50).
    t.position = Vec2 {static_cast<float>(index) * 10.0f, 50.0f};
    if (withDate) {
        struct stat st {};
        // lstat takes the time of a link itself, not of its target. If it fails, modified keeps
        // its default value.
        if (::lstat(url.c_str(), &st) == 0) {
            using namespace std::chrono;
            t.modified = system_clock::time_point(
                duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
        }
    }
    return t;
}

namespace {
// Waits at most 60 seconds. On a timeout the expectation records a failure but does not stop the
// test, and the caller gets a default-constructed T.
template <typename T, typename Start>
T pumpUntilDone(Start start)
{
    std::optional<T> result;
    start([&result](T value) { result = std::move(value); });
    bool finished = dispatch::runMainUntil([&] { return result.has_value(); }, std::chrono::milliseconds(10),
                                           std::chrono::milliseconds(60000));
    EXPECT_TRUE(finished) << "the operation never reported";
    return result.value_or(T {});
}
} // namespace

FileOps::Outcome trashNow(std::vector<FileOps::Target> targets, const fs::path& root)
{
    return pumpUntilDone<FileOps::Outcome>([&](auto done) { FileOps::trash(std::move(targets), root, done); });
}

FileOps::Outcome deleteNow(std::vector<FileOps::Target> targets, const fs::path& root)
{
    return pumpUntilDone<FileOps::Outcome>([&](auto done) { FileOps::deleteItems(std::move(targets), root, done); });
}

int undoNow(std::vector<FileOps::Trashed> records)
{
    return pumpUntilDone<int>([&](auto done) { FileOps::undoTrash(std::move(records), done); });
}

std::optional<std::string> setPositionsNow(std::vector<FileOps::IconPosition> positions)
{
    // The outer optional tells whether the completion ran, the inner one carries its error.
    // Success is therefore a filled outer value with an empty inner one. A timeout also ends as
    // nullopt, but pumpUntilDone has then already failed the test.
    auto r = pumpUntilDone<std::optional<std::optional<std::string>>>(
        [&](auto done) { FileOps::setPositions(std::move(positions), [done](std::optional<std::string> e) { done(e); }); });
    return r.value_or(std::nullopt);
}

fs::path writeScript(const fs::path& path, const std::string& body)
{
    writeTestFile(path, "#!/bin/sh\n" + body + "\n");
    // Replaces the mode with owner read, write and execute, so the script can be started directly
    // through its #! line.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

} // namespace korvel::testing
