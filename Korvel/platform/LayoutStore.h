#pragma once
// The desktop layout store: where each desktop icon sits, kept by us because a Linux desktop folder
// has no icon positions of its own. One JSON file holds, per item name of the desktop folder, the
// icon centre in whole points measured from the top-left corner of the primary screen (y down), and
// the flag "arranged automatically" (the desktop keeps its icons sorted itself, so positions cannot
// be set one by one).
//
// Where it lives: $XDG_CONFIG_HOME/Plumeta/desktop-layout.json ($HOME/.config when XDG_CONFIG_HOME
// is unset or not absolute). The environment is read each time defaultFile() is called, so a test
// that points HOME or XDG_CONFIG_HOME at a temporary folder gets its own store.
//
// File format (our own):
//   { "arrangedAutomatically": false,
//     "positions": [ { "name": "notes.txt", "x": 60, "y": 60 }, … ] }
// A name that is not valid UTF-8 is stored as "nameHex" (its bytes in hexadecimal) instead of
// "name", so that every file name the folder can hold round-trips exactly. A missing or damaged file
// counts as an empty store; saving replaces the file atomically. The file is read only when it is a
// regular file, opened without blocking (a FIFO or a folder at its path is never read and never
// replaced: saving then fails); a damaged one (not JSON, too large, nested deeper than the format) is
// set aside under a dated name by the save that would replace it (setAsideDamaged, UserDefaults.h).
//
// A LayoutStore is a plain in-memory copy: load(), change, save(). It takes no lock; two processes
// that save at once each write a whole file, and the last one wins.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

struct LayoutPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const LayoutPoint&) const = default;
};

class LayoutStore {
public:
    // The grid on which new icons are placed: column-major from the top-left, cells of these sizes
    // in points, the first cell's centre at (gridLeft, gridTop).
    static constexpr int cellWidth = 100;
    static constexpr int cellHeight = 110;
    static constexpr int gridLeft = 60;
    static constexpr int gridTop = 60;

    // $XDG_CONFIG_HOME/Plumeta/desktop-layout.json, from the environment at the time of the call.
    static std::filesystem::path defaultFile();

    // An empty store bound to a file; nothing is read until load().
    explicit LayoutStore(std::filesystem::path file = defaultFile());

    // Reads the file; a missing, unreadable or damaged file gives an empty store. Returns whether the
    // file was read.
    bool load();
    // Writes the file atomically, creating its folder. Returns false when it could not be written.
    bool save() const;

    const std::filesystem::path& file() const { return m_file; }

    // Positions by item name (the file name in the desktop folder, raw bytes).
    std::optional<LayoutPoint> position(const std::string& name) const;
    void setPosition(const std::string& name, LayoutPoint point);
    void remove(const std::string& name);
    const std::map<std::string, LayoutPoint>& positions() const { return m_positions; }

    // Drops every stored name that is not in the list (items that left the desktop).
    void keepOnly(const std::vector<std::string>& names);

    // Whether the desktop arranges its icons automatically.
    bool arrangedAutomatically() const { return m_arranged; }
    void setArrangedAutomatically(bool on) { m_arranged = on; }

    // Gives every listed name that has no stored position the next free cell of the grid (column-
    // major from the top-left, as many rows as fit in areaHeight points, at least one) and stores it.
    // A cell is taken when a stored position lies inside it. Returns the names that were placed.
    std::vector<std::string> placeNew(const std::vector<std::string>& names, int areaHeight);

    // The centre of grid cell (column, row).
    static LayoutPoint cellCenter(int column, int row);

private:
    std::filesystem::path m_file;
    std::map<std::string, LayoutPoint> m_positions;
    bool m_arranged = false;
};

} // namespace korvel
