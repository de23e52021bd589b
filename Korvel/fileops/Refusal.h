#pragma once
// The safety gate that every Trash, delete and classification move passes before it touches an
// item, and the one rule by which the file operations tell whether two paths name the same place.
//
// The gate reads the file system (link resolution and one attribute read of the item itself) and
// changes nothing; it keeps no state and may run on any thread.

#include "Korvel/core/FileOpsTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::FileOps {

// The reasons a failed item carries. The first five come from the gate.
namespace reason {
inline constexpr const char* unsafeName = "Unsafe name";
inline constexpr const char* notOnDesktop = "Not directly on the desktop";
inline constexpr const char* noLongerThere = "No longer there";
inline constexpr const char* changed = "Changed during the clean";
inline constexpr const char* imageMounted = "Its disk image is still mounted";
inline constexpr const char* desktopCouldNotMove = "The desktop couldn't move it";
inline constexpr const char* desktopDidNotRespond = "The desktop didn't respond";
inline constexpr const char* noLongerMounted = "No longer mounted";
inline constexpr const char* writableImage = "Writable disk image";
inline constexpr const char* inUse = "In use, so it stayed mounted";
} // namespace reason

// Whether two paths name the same place. Both are resolved (symbolic links along the path, the last
// one included) and standardised ("." and ".." removed). When both exist they are the same place
// exactly when they are the same file (device and inode): on Linux two names that differ only in
// Unicode normalisation can be two different files. When one is missing, the resolved paths are
// compared as text: equal bytes, or, both being UTF-8, equal after NFC. An empty path names no place.
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether something is at the path itself: a symbolic link is there when the link exists, wherever
// it points. The gate's "No longer there" and the operations' checks that an item stayed or came back
// use this one test.
bool entryExists(const std::filesystem::path& p);

// The gate: the first reason that forbids touching the target, or none.
// 1. last component empty, "." or ".." → "Unsafe name";
// 2. the target's folder (links resolved) is not `root` → "Not directly on the desktop" (also for
//    the root itself, a path that climbs out with "..", and an empty root);
// 3. the item itself (a link as the link) cannot be read → "No longer there";
// 4. a recorded modification date more than 1.0 s away from the present one → "Changed during the
//    clean";
// 5. the file of one of the `mounted` images is at the target's place → "Its disk image is still
//    mounted".
std::optional<std::string> refusal(const Target& target, const std::filesystem::path& root,
                                   const std::vector<DiskImage>& mounted);

} // namespace korvel::FileOps
