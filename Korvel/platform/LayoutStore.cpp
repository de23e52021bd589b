/*
 * Keeps a map from item name to icon centre in memory and moves it to and from one JSON file. Both
 * load() and save() go through inspect(), which sorts whatever lies at the path into four cases:
 * load() accepts only a good file, while save() writes over a good or missing one, sets a damaged
 * one aside first and refuses the rest. The other methods work on the map alone, so a change
 * reaches the disk only with the next save(). That save writes the whole map and merges nothing
 * from the file it replaces.
 */
#include "Korvel/platform/LayoutStore.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/ReadFile.h"
#include "Korvel/core/Text.h"
#include "Korvel/platform/FileFacts.h"
#include "Korvel/platform/UserDefaults.h"
#include "Korvel/platform/XdgDirs.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace korvel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Two digits per byte, high half first: the byte 0xE9 becomes "e9". The loop variable is unsigned
// because a negative char would index outside the table.
std::string toHex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Undoes toHex() and accepts capitals too: "e9" gives 14 * 16 + 9 = 233. An odd length or a
// character that is no hex digit gives none, and load() then skips the row.
std::optional<std::string> fromHex(const std::string& hex)
{
    if (hex.size() % 2)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// A layout is a few thousand rows; anything far larger is not one of ours.
constexpr std::uint64_t fileLimit = 16u << 20;
// The format nests three deep; a deeper text is damaged, and is refused before a parser recurses.
constexpr int nestingLimit = 16;

enum class OnDisk { missing, notAFile, damaged, good };

// What lies at the store's path: nothing, something that is not a readable regular file (a folder,
// a FIFO: never read, never replaced), a damaged layout, or a good one (parsed into doc).
OnDisk inspect(const fs::path& file, json* doc)
{
    struct stat st {};
    // Only a path that does not exist is missing. After any other error save() must not write,
    // because it cannot tell what it would replace.
    if (::lstat(file.c_str(), &st) != 0)
        return errno == ENOENT ? OnDisk::missing : OnDisk::notAFile;
    auto text = FileFacts::readText(file, fileLimit);
    // A regular file over the limit is damaged, so save() may set it aside; one that cannot be
    // read for another reason stays where it is.
    if (!text)
        return S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(fileLimit) ? OnDisk::damaged : OnDisk::notAFile;
    if (!jsonDepthWithin(*text, nestingLimit))
        return OnDisk::damaged;
    // The false turns exceptions off: bad text comes back as a discarded value.
    json parsed = json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return OnDisk::damaged;
    if (doc)
        *doc = std::move(parsed);
    return OnDisk::good;
}

} // namespace

fs::path LayoutStore::defaultFile()
{
    return XdgDirs::configHome(XdgDirs::home().value_or("/nonexistent")) / "Plumeta" / "desktop-layout.json";
}

LayoutStore::LayoutStore(fs::path file) : m_file(std::move(file)) {}

bool LayoutStore::load()
{
    // Cleared before the file is looked at, so a failed load leaves an empty store and not the
    // previous contents.
    m_positions.clear();
    m_arranged = false;
    json doc;
    if (inspect(m_file, &doc) != OnDisk::good)
        return false;
    if (auto it = doc.find("arrangedAutomatically"); it != doc.end() && it->is_boolean())
        m_arranged = it->get<bool>();
    auto list = doc.find("positions");
    if (list == doc.end() || !list->is_array())
        return true;
    for (const auto& row : *list) {
        if (!row.is_object())
            continue;
        std::optional<std::string> name;
        if (auto n = row.find("name"); n != row.end() && n->is_string())
            name = n->get<std::string>();
        else if (auto h = row.find("nameHex"); h != row.end() && h->is_string())
            name = fromHex(h->get<std::string>());
        auto x = row.find("x"), y = row.find("y");
        // A bad row costs only itself; the rest still load. A fractional number such as 60.5 is
        // not an integer and drops its row.
        if (!name || name->empty() || x == row.end() || y == row.end() || !x->is_number_integer()
            || !y->is_number_integer())
            continue;
        // Compared in 64 bits before narrowing: 3000000000 is skipped here, where a plain cast
        // would turn it into -1294967296.
        auto xi = x->get<std::int64_t>(), yi = y->get<std::int64_t>();
        if (xi < INT32_MIN || xi > INT32_MAX || yi < INT32_MIN || yi > INT32_MAX)
            continue;
        m_positions[*name] = { static_cast<std::int32_t>(xi), static_cast<std::int32_t>(yi) };
    }
    return true;
}

bool LayoutStore::save() const
{
    json rows = json::array();
    for (const auto& [name, p] : m_positions) {
        json row = json::object();
        // The JSON library's dump() throws on a string that is not valid UTF-8, so such a name has
        // to go out as hex.
        if (text::isValidUtf8(name))
            row["name"] = name;
        else
            row["nameHex"] = toHex(name);
        row["x"] = p.x;
        row["y"] = p.y;
        rows.push_back(std::move(row));
    }
    json doc = json::object();
    doc["arrangedAutomatically"] = m_arranged;
    doc["positions"] = std::move(rows);
    // A damaged layout is the user's data too: it is set aside, never replaced by what is left of it.
    // Something that is not a regular file at the path is left alone and nothing is written.
    switch (inspect(m_file, nullptr)) {
    case OnDisk::notAFile:
        return false;
    case OnDisk::damaged:
        if (!setAsideDamaged(m_file))
            return false;
        break;
    case OnDisk::missing:
    case OnDisk::good:
        break;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    return writeFileAtomically(m_file, doc.dump(2) + "\n").ok();
}

std::optional<LayoutPoint> LayoutStore::position(const std::string& name) const
{
    auto it = m_positions.find(name);
    if (it == m_positions.end())
        return std::nullopt;
    return it->second;
}

void LayoutStore::setPosition(const std::string& name, LayoutPoint point) { m_positions[name] = point; }

void LayoutStore::remove(const std::string& name) { m_positions.erase(name); }

void LayoutStore::keepOnly(const std::vector<std::string>& names)
{
    std::set<std::string> keep(names.begin(), names.end());
    // Erasing from a map invalidates only the erased iterator, and erase() returns the one after
    // it.
    for (auto it = m_positions.begin(); it != m_positions.end();)
        it = keep.count(it->first) ? std::next(it) : m_positions.erase(it);
}

LayoutPoint LayoutStore::cellCenter(int column, int row)
{
    return { gridLeft + column * cellWidth, gridTop + row * cellHeight };
}

std::vector<std::string> LayoutStore::placeNew(const std::vector<std::string>& names, int areaHeight)
{
    // The first cell's top edge is at 60 - 55 = 5, so a height of 1000 gives 995 / 110 = 9 rows.
    const int rows = std::max(1, (areaHeight - (gridTop - cellHeight / 2)) / cellHeight);
    // Cells already holding an icon, by column-major index; positions off the grid hold none.
    std::set<long long> taken;
    for (const auto& [name, p] : m_positions) {
        long long column = (static_cast<long long>(p.x) - (gridLeft - cellWidth / 2));
        long long row = (static_cast<long long>(p.y) - (gridTop - cellHeight / 2));
        // Tested before dividing, since integer division rounds towards zero: an offset of -5
        // would otherwise count as column 0.
        if (column < 0 || row < 0)
            continue;
        column /= cellWidth;
        row /= cellHeight;
        // A row below the area must not be numbered: with 9 rows, row 9 of column 0 would get
        // index 9, which is row 0 of column 1.
        if (row < rows)
            taken.insert(column * rows + row);
    }
    std::vector<std::string> placed;
    long long cell = 0;
    for (const auto& name : names) {
        // This also covers a name listed twice, as its first turn has stored a position.
        if (m_positions.count(name))
            continue;
        // The search resumes where the last one stopped; cells are only filled during the call, so
        // no earlier one can become free.
        while (taken.count(cell))
            ++cell;
        m_positions[name] = cellCenter(static_cast<int>(cell / rows), static_cast<int>(cell % rows));
        taken.insert(cell);
        placed.push_back(name);
    }
    return placed;
}

} // namespace korvel
