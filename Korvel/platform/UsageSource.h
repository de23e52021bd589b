#pragma once
// The usage source: when a file was last opened and on how many days, from the desktop's record of
// recently used files ($XDG_DATA_HOME/recently-used.xbel, the file GTK and KDE programs write). We
// never use the access time, which our own reads would change.
//
// The record keeps, per file, when it was added, modified and visited, and per program its last use
// and a use count, but no per-day history. The number of days is therefore estimated from above:
// the number of distinct local calendar days among the recorded stamps, or the programs' total use
// count bounded by the number of calendar days from the first to the last use (both ends counted),
// whichever is larger. Estimating high matters: a low count sends a shortcut script to the Trash.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace korvel {

struct UsageRecord {
    std::optional<std::chrono::system_clock::time_point> lastUsed;
    int days = 0;
    bool operator==(const UsageRecord&) const = default;
};

namespace UsageSource {

// $XDG_DATA_HOME/recently-used.xbel ($HOME/.local/share when unset), read from the environment now.
std::filesystem::path defaultFile();

// The usage of one file (matched by its absolute path, also through links). A file the record does
// not know, a missing record and a damaged record all give no date and 0 days.
UsageRecord lookup(const std::filesystem::path& file);
// The record is read only when it is a regular file (a FIFO there never blocks); stamps outside
// 1970-01-02 … 2200-01-01 count as absent, and use counts stop at a billion.
UsageRecord lookup(const std::filesystem::path& file, const std::filesystem::path& xbel);

// The same look-up in the text of a record.
UsageRecord lookupIn(const std::filesystem::path& file, std::string_view text);

} // namespace UsageSource

} // namespace korvel
