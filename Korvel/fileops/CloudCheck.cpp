/*
 * Makes three files in a fresh folder on the cloud drive, evicts their content, then trashes,
 * restores and deletes, checking that trash-me.bin stays a stub on the way to the Trash and back.
 * The steps build on each other: the undo takes the records that the Trash step returned, and
 * delete-me.bin is left alone until the last operation. wait() turns an operation with a
 * completion into a plain call that returns its result. `all` gathers the verdict, which finish()
 * passes on after removing the folder.
 */
#include "Korvel/fileops/CloudCheck.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Result.h"
#include "Korvel/fileops/CheckLines.h"
#include "Korvel/fileops/Trash.h"
#include "Korvel/fileops/Undo.h"
#include "Korvel/platform/CloudFiles.h"
#include "Korvel/platform/FileFacts.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace korvel::FileOps {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

using Checks::check;
using Checks::line;
using Checks::shortId;

// The callback writes into a local of this frame. That holds because the function does not return
// until the value is there, so `start` must lead to one call of its callback; without it the wait
// would not end.
template <typename T>
T wait(const std::function<void(std::function<void(T)>)>& start)
{
    std::optional<T> result;
    start([&result](T value) { result = std::move(value); });
    dispatch::runMainUntil([&] { return result.has_value(); }, std::chrono::milliseconds(20));
    return std::move(*result);
}

bool readable(const fs::path& item)
{
    return FileFacts::read(item).readable;
}

} // namespace

bool iCloudTest()
{
    auto drive = cloudfiles::root();
    if (!drive) {
        line("no iCloud Drive access: " + errnoText(ENOENT) + " (this machine has no cloud drive)");
        return false;
    }
    const fs::path T = *drive / ("korvel-selftest-" + shortId());
    std::error_code ec;
    // Only the test's own folder is made: a drive that vanished is no reason to create it again.
    if (!fs::create_directory(T, ec) || ec) {
        line("no iCloud Drive access: " + (ec ? errnoText(ec.value()) : errnoText(EEXIST)));
        return false;
    }

    const std::string content(200000, 'x');
    const fs::path trashMe = T / "trash-me.bin", deleteMe = T / "delete-me.bin", folder = T / "folder";
    (void)writeFileAtomically(trashMe, content);
    (void)writeFileAtomically(deleteMe, content);
    fs::create_directory(folder, ec);
    (void)writeFileAtomically(folder / "inner.bin", content);

    bool all = true;
    // From here on the function returns through this, so the folder goes on failure too. The
    // returns above come before the test has a folder of its own.
    auto finish = [&](bool result) {
        fs::remove_all(T, ec);
        return result;
    };

    // Eviction, until every file is a stub or the deadline passes.
    const std::vector<fs::path> evictions { folder / "inner.bin", trashMe, deleteMe };
    const auto deadline = Clock::now() + std::chrono::seconds(240);
    bool stubs = false;
    // With 5 seconds between rounds, 240 seconds allow about 48 of them. The answer of evict() is
    // ignored: a file that still has its content is simply asked for again in the next round.
    while (Clock::now() < deadline) {
        for (const auto& item : evictions) {
            if (!cloudfiles::isDataless(item))
                (void)cloudfiles::evict(item);
        }
        if (std::all_of(evictions.begin(), evictions.end(), [](const fs::path& p) { return cloudfiles::isDataless(p); })) {
            stubs = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    check(all, stubs, "test files became cloud-only stubs");
    // On files that still hold their content the remaining checks would prove nothing about stubs.
    if (!stubs)
        return finish(false);

    check(all, isCloudOnly(trashMe), "stub detected as cloud-only");
    check(all, isCloudOnly(folder), "folder treated as possibly holding stubs");

    auto target = [](std::int64_t index, const fs::path& url) {
        return Target { index, url, FileFacts::modified(url), Vec2 { 0.0f, 0.0f } };
    };
    Outcome trashed = wait<Outcome>([&](std::function<void(Outcome)> done) {
        trash({ target(1, trashMe), target(2, folder) }, T, std::move(done));
    });
    for (const auto& failure : trashed.failed)
        line("  reason: " + failure.reason);
    std::vector<std::int64_t> done = trashed.done;
    // Sorted so that the comparison does not depend on the order in which the items finished; a
    // missing or extra index still fails it.
    std::sort(done.begin(), done.end());
    check(all, done == std::vector<std::int64_t> { 1, 2 } && !readable(trashMe) &&
                   std::none_of(trashed.trashed.begin(), trashed.trashed.end(), [](const Trashed& t) { return t.viaFinder; }),
          "stub and folder moved to Trash without Finder");

    auto record = std::find_if(trashed.trashed.begin(), trashed.trashed.end(),
                               [&](const Trashed& t) { return t.original == trashMe; });
    // The record is found by its original path, not by its place in the list. Without one, the
    // stub check and the location line are left out.
    if (record != trashed.trashed.end()) {
        check(all, cloudfiles::isDataless(record->trashed), "no download was needed: still a stub in the Trash");
        // Either sign is enough, the path or the item's cloud state. The result is printed for
        // information and does not touch `all`.
        bool inDrive = record->trashed.native().find("Mobile Documents") != std::string::npos ||
                       cloudfiles::isUbiquitous(record->trashed);
        line(std::string("  trash location: ") + (inDrive ? "iCloud Drive trash" : "local Trash"));
    }

    int restored = wait<int>([&](std::function<void(int)> done) { undoTrash(trashed.trashed, std::move(done)); });
    check(all, restored == 2 && readable(trashMe), "undo brings both back");
    check(all, cloudfiles::isDataless(trashMe), "still a stub after undo");

    // This file was evicted with the others but not trashed, so the delete meets a stub that has
    // not been moved.
    Outcome deleted = wait<Outcome>([&](std::function<void(Outcome)> done) {
        deleteItems({ target(3, deleteMe) }, T, std::move(done));
    });
    check(all, deleted.done == std::vector<std::int64_t> { 3 } && !readable(deleteMe), "permanent delete works on a stub");

    return finish(all);
}

} // namespace korvel::FileOps
