/*
 * Puts recorded items back on a pool task in three passes: in-process moves for records the shell
 * did not make, shell runs for the rest and for in-process failures, then icon positions for what
 * came back. The identity noted before a move decides later whether a shell move worked, while an
 * in-process move counts by its own result. Positions come last because the icon must be back
 * first, and their completion writes the log line and reports the count.
 */
#include "Korvel/fileops/Undo.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/SafeMove.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/fileops/Positions.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/Trash.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

namespace korvel::FileOps {

namespace fs = std::filesystem;

namespace {

// An inode number is unique only within its device, so both are compared. The pair survives a
// rename on one volume and differs for another file that took the same path.
struct Identity {
    dev_t dev;
    ino_t ino;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return std::nullopt;
    return Identity {st.st_dev, st.st_ino};
}

// The file manager's move back: a Trash slot through its .trashinfo (a slot without its record, or
// whose record names another place, is not ours to judge), anything else by a move that never
// replaces.
bool moveBackInProcess(Trash::Batch& batch, const Trashed& r)
{
    if (batch.putBack(r.trashed, r.original).ok())
        return true;
    // False is not the end for the record: undoTrash then hands it to the shell.
    if (batch.isSlot(r.trashed))
        return false;
    return safeMove(r.trashed, r.original).ok();
}

} // namespace

void undoTrash(std::vector<Trashed> records, std::function<void(int)> done)
{
    dispatch::global([records = std::move(records), done = std::move(done)] {
        const std::size_t n = records.size();
        std::vector<bool> restored(n, false);
        std::vector<std::optional<Identity>> before(n);
        std::vector<std::size_t> viaShell;
        Trash::Batch batch;
        for (std::size_t i = 0; i < n; ++i) {
            // Must be read before the move, since afterwards the item is no longer at this path.
            before[i] = identityOf(records[i].trashed);
            if (!records[i].viaFinder && moveBackInProcess(batch, records[i]))
                restored[i] = true;
            else
                viaShell.push_back(i);
        }

        std::vector<std::vector<std::string>> batches;
        for (std::size_t from = 0; from < viaShell.size(); from += FinderScripts::moveBatch) {
            const std::size_t to = std::min(viaShell.size(), from + FinderScripts::moveBatch);
            std::vector<std::string> args;
            for (std::size_t k = from; k < to; ++k) {
                const Trashed& r = records[viaShell[k]];
                // Three arguments a record: the item, its old folder and its old name, which may
                // differ from the name in the Trash. A full batch of 60 records has 180 arguments.
                args.push_back(r.trashed.string());
                args.push_back(r.original.parent_path().string());
                args.push_back(r.original.filename().string());
            }
            batches.push_back(std::move(args));
        }
        (void)osascriptRuns(FinderScripts::moveBackScript, std::move(batches));
        for (std::size_t i : viaShell) {
            // Back only when the very item that sat in the Trash now sits at the original place.
            auto now = identityOf(records[i].original);
            // A record whose item was missing at the start cannot count, nor can a different file
            // at the original place. The last test rules out the same inode sitting at both paths,
            // as a hard link would.
            restored[i] = before[i] && now && *now == *before[i] && identityOf(records[i].trashed) != before[i];
        }

        int count = 0;
        std::vector<IconPosition> positions;
        for (std::size_t i = 0; i < n; ++i) {
            if (!restored[i])
                continue;
            ++count;
            positions.emplace_back(records[i].original, records[i].position);
        }
        // An error in setting positions does not lower the count, since the items are back either
        // way.
        setPositions(std::move(positions), allIcons, [done, count, n](std::optional<std::string>) {
            appendLog("undo trash: restored " + std::to_string(count) + " of " + std::to_string(n));
            done(count);
        });
    });
}

} // namespace korvel::FileOps
