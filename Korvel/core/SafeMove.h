#pragma once
// The one move that never overwrites. Whatever is at the destination (a file, a folder, a dangling
// symbolic link) is never replaced: the move fails with EEXIST and nothing changes.
//
// On one file system: renameat2(RENAME_NOREPLACE), atomic. Across file systems (EXDEV), unless the
// options refuse it: the source is copied to a hidden temporary name in the destination folder
// (".<name>.move-XXXXXX"; regular files by content, symbolic links as links, folders recursively;
// permission bits, modification times, extended attributes and POSIX ACLs kept, ownership kept when
// the process may set it), the complete copy is renamed into place with RENAME_NOREPLACE, and only
// then is the source removed. Consequences:
// - The identity of every copied entry (device, inode, type, size, modification and change times;
//   for a folder also its list of names) is taken from the descriptor it was copied through. Before
//   the copy takes the real name the whole source is compared with it: an entry saved over by
//   rename, appended to, or a new entry in a copied folder makes the move fail with the operation
//   "changed" and the message `changedDuringMove`; the copy is removed and the source left as it is.
// - Removal takes only the entries that were copied and are still unchanged, each compared once
//   more just before it goes. A failed copy removes the partial temporary copy and leaves the source
//   untouched.
// - If removing a copied source fails (or an entry changed in the last moment), the Error's
//   operation is "remove source" and its detail names, relative to the source, the entries that
//   stayed behind. For a single file the new copy is then taken back so that only the source
//   remains; for a folder the complete copy at the destination stays, and so does whatever of the
//   source could not be removed (nothing is lost either way).
// - While it is being filled, the temporary copy holds an exclusive flock on its top entry, so
//   `removeAbandonedCopies` can tell a copy in progress from one whose process is gone.
// - Other entries than regular files, folders and links (sockets, devices, fifos) are refused
//   across devices with EOPNOTSUPP before anything is written.
//
// The descriptor form (safeMoveAt) resolves nothing by path: both folders are the caller's open
// descriptors and the names are single components, so a folder swapped for a link meanwhile cannot
// redirect the move. Every entry of a copied tree is opened without following links.
//
// Errors carry the step and errno: ("rename", EEXIST) for an existing destination, ("rename",
// ENOENT) for a missing source or destination folder, ("copy", EXDEV) when the options refuse to copy.
// Blocking; call it off the main thread for large trees. Thread-safe (no shared state).

#include "Korvel/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

namespace korvel {

enum class CrossDevice {
    Copy,   // copy, rename into place, remove the source
    Refuse, // fail with EXDEV and change nothing (moves that must stay on one disk, like the Trash)
};

// The message of a move refused because the source changed while it was being copied.
inline constexpr const char* changedDuringMove = "Changed during the clean";

struct SafeMoveOptions {
    SafeMoveOptions() = default;
    SafeMoveOptions(CrossDevice cross, std::function<int(std::uint64_t)> chunk = {})
        : crossDevice(cross), afterChunk(std::move(chunk))
    {
    }

    CrossDevice crossDevice = CrossDevice::Copy;

    // Test seam for the cross-device copy: called after every chunk of file content written, with the
    // total number of content bytes copied so far. Returning a non-zero errno makes the copy fail at
    // that point with that errno, exactly as a failing write would. Empty: never called.
    std::function<int(std::uint64_t bytesCopied)> afterChunk;

    // Test seam: called once the cross-device copy is complete under its temporary name, before the
    // source is compared with it. Empty: never called.
    std::function<void()> beforeCheck;

    // Test seam: called when a copied source file has been found unchanged, just before it is
    // removed. Empty: never called.
    std::function<void()> beforeRemove;

    // A source that is itself a symbolic link with a relative target is made again at the
    // destination as a link to the absolute place that target names from the source's folder, so
    // it keeps pointing at the same thing. Links inside a moved folder are left as they are.
    bool absoluteLinks = false;
};

Result<void> safeMove(const std::filesystem::path& from, const std::filesystem::path& to,
                      const SafeMoveOptions& options = {});

// The same move between two open folders: `fromName` in `fromDir` to `toName` in `toDir`, both single
// path components.
Result<void> safeMoveAt(int fromDir, std::string_view fromName, int toDir, std::string_view toName,
                        const SafeMoveOptions& options = {});

// Finishes a cross-device move that stopped after its copy was complete (a source folder that could
// not be removed whole, a process killed while removing): removes from `fromName` every entry that
// has an identical counterpart (same type, same bytes, same link target) at the same place below
// `toName`. Nothing is removed unless the whole source has one; then the Error's operation is
// "differs". Entries that cannot be removed give "remove source" with the leftovers, as above.
Result<void> finishMoveAt(int fromDir, std::string_view fromName, int toDir, std::string_view toName);
Result<void> finishMove(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a name is one of the temporary copies made above.
bool isTemporaryCopyName(std::string_view name);

// Removes, directly inside the open folder, the temporary copies whose process is gone (no flock held
// on them any more). Returns how many were removed.
std::size_t removeAbandonedCopies(int folder);

} // namespace korvel
