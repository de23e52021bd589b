#pragma once
// File facts: what the desktop reader and the classifier learn about a file, without following a
// symbolic link at the last component (a link is looked at as the link itself) and without opening
// anything but regular files and folders. One statx call answers the seven values of an item.
//
// Reads can be refused for tests (the suite runs as root, where permission bits refuse nothing):
// FileFactsFake.cpp installs a predicate under which every read of a matching path fails as if
// access were denied.

#include "Korvel/core/DesktopEntry.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

struct FileValues {
    bool readable = false;                       // the item's attributes could be read at all
    std::optional<std::int64_t> fileSize;        // regular files and links; folders report none
    std::optional<bool> isDirectory;
    std::optional<ContentType> contentType;
    std::optional<std::int64_t> totalFileSize;   // regular files; folders report none
    std::optional<std::chrono::system_clock::time_point> modified;
    std::optional<bool> ubiquitous;              // lies in the cloud drive (CloudFiles.h)
    std::optional<bool> userImmutable;           // the file system's immutable flag
};

namespace FileFacts {

using Clock = std::chrono::system_clock;

// The seven values of one item; readable false (and every value absent) when it cannot be read.
FileValues read(const std::filesystem::path& path);

// The content-modification date of an item, the link itself for a link.
std::optional<Clock::time_point> modified(const std::filesystem::path& path);

// Whether something (of any type, a dangling link too) exists at the path.
bool exists(const std::filesystem::path& path);

// The names directly inside a folder, hidden ones included, "." and ".." left out, in the order
// the file system gives them; none when the folder cannot be listed.
std::optional<std::vector<std::string>> list(const std::filesystem::path& folder);

// Walks the descendants of a folder depth-first, links not followed, hidden entries and package
// contents included, calling visit with each entry's modification date (none when it cannot be
// read). Stops after maxEntries entries. Returns how many entries were visited.
std::size_t walk(const std::filesystem::path& folder, std::size_t maxEntries,
                 const std::function<void(std::optional<Clock::time_point>)>& visit);

// Reads a regular file in chunks, opened without following a link and without blocking, never
// more than limit bytes. Returns the number of bytes read, or none when the item is not a regular
// file or cannot be read. A callback that returns false stops the read (counted as a failure).
std::optional<std::uint64_t> readRegular(const std::filesystem::path& path, std::uint64_t limit,
                                         const std::function<bool(std::string_view chunk)>& chunk);

// The whole content of a regular file up to limit bytes; none as above or when it is larger.
std::optional<std::string> readText(const std::filesystem::path& path, std::uint64_t limit = 16u << 20);

// Test hook (set by FileFactsFake.cpp): reads of paths for which it returns true fail.
std::function<bool(const std::filesystem::path&)>& deniedForTests();

} // namespace FileFacts

} // namespace korvel
