#pragma once
// The value records that the file operations take and return. They are the one description of these
// types for the whole system: the desktop reader stores a DiskImage in each desktop entry, the shell
// builds targets and ejectables from a run and keeps the returned records as the undo of the result
// card, and the apply worker produces the same Outcome and Trashed records for its moves.
// All are plain values; none owns a resource.

#include "Korvel/core/Vec.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::FileOps {

// Process-wide switches, set from the command line before any work starts and never reset.
// historyEnabled: file operations append to the history log. mountHidden: disk images that the
// operations mount go to a private folder, not where the desktop would show them.
inline std::atomic<bool> historyEnabled { true };
inline std::atomic<bool> mountHidden { false };

// One desktop item to act on.
struct Target {
    std::int64_t index = 0;                 // the caller's number for the item, echoed back
    std::filesystem::path url;              // where the item is
    std::optional<std::chrono::system_clock::time_point> modified; // none: no change test
    Vec2 position;                          // desktop icon position in points, carried into the undo
};

// One completed move, enough to move the item back.
struct Trashed {
    std::filesystem::path original;         // where the item was (folder and name)
    std::filesystem::path trashed;          // where it is now
    Vec2 position;                          // its desktop icon position
    bool viaFinder = false;                 // the desktop shell made the move; undo goes back through it
    bool operator==(const Trashed&) const = default;
};

// A mounted disk image as the disk-image tool reports it.
struct DiskImage {
    std::filesystem::path image;            // the image file, standardised (no "." or "..")
    std::string device;                     // the shortest device entry the report lists for it
    std::vector<std::filesystem::path> mountPoints; // in report order; may be empty
    bool writable = false;
    bool operator==(const DiskImage&) const = default;
};

// One ejected disk image.
struct Ejected {
    std::filesystem::path image;
    Vec2 position;
    std::optional<std::int64_t> index;      // none when it stood for no desktop item of its own
    bool operator==(const Ejected&) const = default;
};

// A mounted disk image offered for ejection.
struct Ejectable {
    std::optional<std::int64_t> index;      // none: added only so an image file can be trashed
    DiskImage disk;
    Vec2 position;
};

struct Failure {
    std::int64_t index = 0;
    std::string reason;                     // short English phrase or the system's error text
    bool operator==(const Failure&) const = default;
};

// The result of one operation and, through its records, its undo. An index occurs at most once
// across done and failed.
struct Outcome {
    std::vector<std::int64_t> done;         // in the order handled
    std::vector<Failure> failed;
    std::vector<Trashed> trashed;
    std::vector<Ejected> ejected;
    // Problems of the whole operation that belong to no one item, each a short English phrase with
    // the system's reason: catalogue rows that could not be written (a full disk).
    std::vector<std::string> problems;
};

} // namespace korvel::FileOps
