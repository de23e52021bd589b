#pragma once
// The one move that never overwrites. Whatever is at `to` (a file, a folder, a dangling symbolic
// link) is never replaced: the move fails with EEXIST and nothing changes.
//
// On one file system: renameat2(RENAME_NOREPLACE), atomic. Across file systems (EXDEV), unless the
// options refuse it: `from` is copied to a hidden temporary name in the destination folder (regular
// files by content, symbolic links as links, folders recursively; permission bits and modification
// times kept, ownership kept when the process may set it), the complete copy is renamed into place
// with RENAME_NOREPLACE, and only then is the source removed. Consequences:
// - The source is never removed before the whole copy is in place. A failed copy removes the partial
//   temporary copy and leaves the source untouched.
// - If removing a copied source fails, the Error's operation is "remove source". For a single file the
//   new copy is then taken back so that only the source remains; for a folder the complete copy at
//   `to` stays, and so does whatever of the source could not be removed (nothing is lost either way).
// - Other entries than regular files, folders and links (sockets, devices, fifos) are refused
//   across devices with EOPNOTSUPP before anything is written.
//
// Errors carry the step and errno: ("rename", EEXIST) for an existing destination, ("rename",
// ENOENT) for a missing source or destination folder, ("copy", EXDEV) when the options refuse to copy.
// Blocking; call it off the main thread for large trees. Thread-safe (no shared state).

#include "Korvel/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace korvel {

enum class CrossDevice {
    Copy,   // copy, rename into place, remove the source
    Refuse, // fail with EXDEV and change nothing (moves that must stay on one disk, like the Trash)
};

struct SafeMoveOptions {
    CrossDevice crossDevice = CrossDevice::Copy;

    // Test seam for the cross-device copy: called after every chunk of file content written, with the
    // total number of content bytes copied so far. Returning a non-zero errno makes the copy fail at
    // that point with that errno, exactly as a failing write would. Empty: never called.
    std::function<int(std::uint64_t bytesCopied)> afterChunk;
};

Result<void> safeMove(const std::filesystem::path& from, const std::filesystem::path& to,
                      const SafeMoveOptions& options = {});

} // namespace korvel
