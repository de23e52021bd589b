#pragma once
// The cloud-files layer: what the file operations and the desktop reader need to know about items
// kept in a cloud drive whose content may live only on the server (stubs, "dataless" files).
//
// On a normal Linux machine there is no such drive: root() is none and every item is local, never
// ubiquitous and never dataless.
//
// For tests, the environment variable PLUMETA_CLOUD_ROOT names an existing folder that stands for
// the cloud drive. Every item below it is a cloud (ubiquitous) item. evict() turns a regular file
// there into a stub by marking its inode with an extended attribute: the mark belongs to the inode,
// so a rename (into the Trash and back, within one file system) keeps it, while a copy makes a new
// inode and loses it, as a download would. The bytes stay on disk; only the mark is simulated.
//
// Every function is thread-safe and keeps no state; the root is read from the environment on each
// call.

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::cloudfiles {

// The environment variable that chooses the simulated cloud root.
inline constexpr const char* rootVariable = "PLUMETA_CLOUD_ROOT";

// The downloading status of a cloud item's content.
enum class Downloading {
    current,       // the local copy is the newest content
    downloaded,    // a local copy exists, maybe not the newest
    notDownloaded, // only the stub is local
};

// The three resource values the cloud-only test reads.
struct Values {
    bool ubiquitous = false;                // the item lives in the cloud drive
    std::optional<Downloading> downloading; // none for folders and items outside the drive
    bool isDirectory = false;               // the item itself (a final symbolic link is not followed)
};

// The cloud drive folder (absolute, links resolved), or none when there is none: always none on a
// normal machine; with PLUMETA_CLOUD_ROOT set, none unless that names an existing folder.
std::optional<std::filesystem::path> root();

// Whether the item's own inode carries the stub mark (a final symbolic link is not followed).
// False for anything that cannot be read.
bool isDataless(const std::filesystem::path& item);

// Whether the item lies inside the cloud drive (the folder that holds it is the root or below it).
// This is DesktopEntry::iCloud.
bool isUbiquitous(const std::filesystem::path& item);

// The item's resource values; none when the item itself cannot be read.
std::optional<Values> values(const std::filesystem::path& item);

// Evicts a regular file's content to the cloud: afterwards isDataless(item) is true. Gives none on
// success, else a short English reason (no cloud drive, not inside it, not a regular file, or the
// system's error text). Evicting a stub again succeeds and changes nothing.
std::optional<std::string> evict(const std::filesystem::path& item);

} // namespace korvel::cloudfiles
