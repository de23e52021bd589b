// The desktops that keep icon positions in a key file of their own (IconPositions.h): xfdesktop's
// per-screen icon layout, pcmanfm's and pcmanfm-qt's per-desktop item files.

#include "Korvel/platform/IconPositions.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/Text.h"
#include "Korvel/platform/FileFacts.h"

#include <fmt/format.h>

#include <unicode/unistr.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace korvel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t keyFileLimit = 4u << 20;

// A key file as these desktops write it: "[group]" lines, "key=value" lines, everything else kept
// as it is. Group names are raw bytes (paths and file names need not be UTF-8).
struct KeyFile {
    struct Group {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    std::vector<std::string> preamble; // lines before the first group
    std::vector<Group> groups;

    static KeyFile parse(std::string_view textIn)
    {
        KeyFile k;
        std::size_t from = 0;
        while (from < textIn.size()) {
            std::size_t to = textIn.find('\n', from);
            if (to == std::string_view::npos)
                to = textIn.size();
            std::string line(textIn.substr(from, to - from));
            from = to + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                k.groups.push_back({line.substr(1, line.size() - 2), {}});
                continue;
            }
            const std::size_t eq = line.find('=');
            if (k.groups.empty() || eq == std::string::npos || line.front() == '#') {
                if (k.groups.empty())
                    k.preamble.push_back(line);
                continue;
            }
            k.groups.back().entries.emplace_back(text::trim(line.substr(0, eq)), text::trim(line.substr(eq + 1)));
        }
        return k;
    }

    std::string dump() const
    {
        std::string out;
        for (const auto& line : preamble)
            if (!line.empty())
                out += line + "\n";
        for (const auto& g : groups) {
            out += "[" + g.name + "]\n";
            for (const auto& [key, value] : g.entries)
                out += key + "=" + value + "\n";
            out += "\n";
        }
        return out;
    }

    Group* find(const std::string& name)
    {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == name; });
        return it == groups.end() ? nullptr : &*it;
    }

    Group& group(const std::string& name)
    {
        if (Group* g = find(name))
            return *g;
        groups.push_back({name, {}});
        return groups.back();
    }

    static std::optional<std::string> value(const Group& g, std::string_view key)
    {
        for (const auto& [k, v] : g.entries)
            if (k == key)
                return v;
        return std::nullopt;
    }

    static void set(Group& g, const std::string& key, const std::string& value)
    {
        for (auto& [k, v] : g.entries)
            if (k == key) {
                v = value;
                return;
            }
        g.entries.emplace_back(key, value);
    }
};

std::optional<long long> integer(const std::optional<std::string>& s)
{
    if (!s || s->empty())
        return std::nullopt;
    long long n = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
    if (ec != std::errc() || end != s->data() + s->size())
        return std::nullopt;
    return n;
}

// A name that can stand inside "[…]" on a line of its own.
bool groupable(const std::string& name)
{
    return !name.empty() && name.find_first_of("[]\n\r") == std::string::npos;
}

std::int32_t clamp32(long long v)
{
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

bool itemExists(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}


// pcmanfm-qt writes its file through Qt's settings class, which escapes a group name: "/" becomes
// "\\", letters, digits, "_", "-" and "." stay, other characters up to U+00FF become "%XX" and the rest
// "%UXXXX" per UTF-16 unit. Names that are not UTF-8 reach that program with their bad bytes
// replaced, so they are escaped the same way.
std::u16string utf16(std::string_view utf8)
{
    const std::string valid = text::toValidUtf8(utf8);
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
    return std::u16string(units.getBuffer(), static_cast<std::size_t>(units.length()));
}

std::string qtGroupName(std::string_view name)
{
    std::string out;
    for (char16_t ch : utf16(name)) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.';
        if (ch == '/')
            out += '\\';
        else if (plain)
            out += static_cast<char>(ch);
        else if (ch <= 0xFF)
            out += fmt::format("%{:02X}", static_cast<unsigned>(ch));
        else
            out += fmt::format("%U{:04X}", static_cast<unsigned>(ch));
    }
    return out;
}

// "@Point(x y)", the settings class's form of a point.
std::optional<std::pair<long long, long long>> qtPoint(const std::optional<std::string>& value)
{
    if (!value || !value->starts_with("@Point(") || !value->ends_with(")"))
        return std::nullopt;
    const std::string inner = value->substr(7, value->size() - 8);
    const std::size_t blank = inner.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    auto x = integer(inner.substr(0, blank)), y = integer(inner.substr(blank + 1));
    if (!x || !y)
        return std::nullopt;
    return std::make_pair(*x, *y);
}

// xfdesktop: groups named by the item's path, "row" and "col" of its grid. Its grid spreads the
// screen's spare room between the cells; at its default icon size on a 1600 by 900 screen the icons'
// centres stand 104 pixels apart across and 109 down, the first at (70, 46), which is the grid used
// here both ways (a position reads as its cell's centre and a point goes to the nearest cell).
class XfcePositions final : public IconPositions {
public:
    static constexpr int firstX = 70, firstY = 46, pitchX = 104, pitchY = 109;

    explicit XfcePositions(IconPositionsPlace place) : m_place(std::move(place)) {}

    IconDesktop desktop() const override { return IconDesktop::xfce; }

    std::map<std::string, LayoutPoint> read(const std::vector<std::string>& names) override
    {
        std::map<std::string, LayoutPoint> out;
        auto content = FileFacts::readText(layoutFile(), keyFileLimit);
        if (!content)
            return out;
        KeyFile k = KeyFile::parse(*content);
        for (const auto& name : names) {
            const KeyFile::Group* g = k.find((m_place.folder / name).string());
            if (!g)
                g = k.find(name); // files of the releases that named groups by the label
            if (!g)
                continue;
            auto row = integer(KeyFile::value(*g, "row")), col = integer(KeyFile::value(*g, "col"));
            if (!row || !col || *row < 0 || *col < 0)
                continue;
            out[name] = LayoutPoint {clamp32(firstX + *col * pitchX), clamp32(firstY + *row * pitchY)};
        }
        return out;
    }

    // The desktop offers a one-off "Arrange Desktop Icons", never a standing arrangement.
    bool arrangedAutomatically() override { return false; }

    std::optional<std::string> write(const std::vector<IconPlacement>& placements) override
    {
        if (placements.empty())
            return std::nullopt;
        const fs::path file = layoutFile();
        auto content = FileFacts::readText(file, keyFileLimit);
        if (!content && itemExists(file))
            return std::string("no se puede leer el archivo de posiciones del escritorio");
        KeyFile k = KeyFile::parse(content.value_or(""));
        KeyFile::set(k.group("xfdesktop-version-4.10.3+-rcfile_format"), "4.10.3+", "true");
        bool changed = false;
        std::set<std::pair<long long, long long>> taken; // two icons never share a cell
        for (const auto& p : placements) {
            const fs::path item = m_place.folder / p.name;
            if (!itemExists(item) || !groupable(item.string()))
                continue;
            const long long col = std::max(0LL, std::llround(static_cast<double>(p.at.x - firstX) / pitchX));
            long long row = std::max(0LL, std::llround(static_cast<double>(p.at.y - firstY) / pitchY));
            while (!taken.insert({col, row}).second)
                ++row;
            KeyFile::Group& g = k.group(item.string());
            KeyFile::set(g, "row", std::to_string(row));
            KeyFile::set(g, "col", std::to_string(col));
            changed = true;
        }
        if (!changed)
            return std::nullopt;
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (!writeFileAtomically(file, k.dump()).ok())
            return std::string("no se ha podido escribir el archivo de posiciones del escritorio");
        // The running xfdesktop reads this file only when it starts (neither its reload request nor
        // an item that reappears makes it look again) and writes its own positions over it at the
        // next change; restarting the user's desktop is not ours to do.
        return std::string(IconPositionsFor::atNextStart);
    }

private:
    // The file the running desktop last saved (icons.screen.latest.rc links to it), else that name.
    fs::path layoutFile() const
    {
        const fs::path folder = m_place.configHome / "xfce4" / "desktop";
        const fs::path latest = folder / "icons.screen.latest.rc";
        std::error_code ec;
        fs::path target = fs::read_symlink(latest, ec);
        if (!ec && !target.empty()) {
            if (target.is_relative())
                target = folder / target;
            if (target.parent_path().lexically_normal() == folder.lexically_normal())
                return target;
        }
        if (m_place.screenWidth > 0 && m_place.screenHeight > 0)
            return folder / fmt::format("icons.screen0-{}x{}.rc", m_place.screenWidth - 16, m_place.screenHeight - 16);
        return latest;
    }

    IconPositionsPlace m_place;
};

// pcmanfm and pcmanfm-qt: one group per file name with the top-left corner of the item's cell. The
// 48-pixel icon stands centred across the cell, 3 pixels below its top: pcmanfm's cells are 116
// pixels wide at its default look (seen on screen), pcmanfm-qt's about 96.
class PcmanfmPositions final : public IconPositions {
public:
    static constexpr int iconDrop = 3 + 24;

    PcmanfmPositions(IconDesktop desktop, IconPositionsPlace place)
        : m_desktop(desktop), m_place(std::move(place)), m_halfCell(desktop == IconDesktop::lxde ? 58 : 48)
    {
    }

    IconDesktop desktop() const override { return m_desktop; }

    std::map<std::string, LayoutPoint> read(const std::vector<std::string>& names) override
    {
        std::map<std::string, LayoutPoint> out;
        for (const auto& [name, corner] : corners(names))
            out[name] = LayoutPoint {clamp32(corner.first + m_halfCell), clamp32(corner.second + iconDrop)};
        return out;
    }

    bool arrangedAutomatically() override { return false; }

    std::optional<std::string> write(const std::vector<IconPlacement>& placements) override
    {
        if (placements.empty())
            return std::nullopt;
        const fs::path file = itemFile();
        auto content = FileFacts::readText(file, keyFileLimit);
        if (!content && itemExists(file))
            return std::string("no se puede leer el archivo de posiciones del escritorio");
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        const bool qt = m_desktop == IconDesktop::lxqt;
        KeyFile k = KeyFile::parse(content.value_or(""));
        for (const auto& p : placements) {
            if (!itemExists(m_place.folder / p.name) || (!qt && !groupable(p.name)))
                continue;
            const long long x = static_cast<long long>(p.at.x) - m_halfCell, y = static_cast<long long>(p.at.y) - iconDrop;
            KeyFile::Group& g = k.group(qt ? qtGroupName(p.name) : p.name);
            if (qt) {
                KeyFile::set(g, "pos", fmt::format("@Point({} {})", x, y));
            } else {
                KeyFile::set(g, "x", std::to_string(x));
                KeyFile::set(g, "y", std::to_string(y));
            }
        }
        if (!writeFileAtomically(file, k.dump()).ok())
            return std::string("no se ha podido escribir el archivo de posiciones del escritorio");
        // The running desktop keeps its own copy of these positions and reads the file only when it
        // starts; restarting the user's file manager is not ours to do.
        return std::string(IconPositionsFor::atNextStart);
    }

private:
    fs::path itemFile() const
    {
        const bool qt = m_desktop == IconDesktop::lxqt;
        const fs::path base = m_place.configHome / (qt ? "pcmanfm-qt" : "pcmanfm");
        const std::vector<std::string> profiles = qt ? std::vector<std::string> {"lxqt", "default"}
                                                     : std::vector<std::string> {"LXDE", "lubuntu", "default"};
        for (const auto& profile : profiles)
            if (itemExists(base / profile / "desktop-items-0.conf"))
                return base / profile / "desktop-items-0.conf";
        return base / profiles.front() / "desktop-items-0.conf";
    }

    std::map<std::string, std::pair<long long, long long>> corners(const std::vector<std::string>& names) const
    {
        std::map<std::string, std::pair<long long, long long>> out;
        auto content = FileFacts::readText(itemFile(), keyFileLimit);
        if (!content)
            return out; // not a regular file, unreadable or too large: no positions
        const bool qt = m_desktop == IconDesktop::lxqt;
        KeyFile k = KeyFile::parse(*content);
        for (const auto& name : names) {
            const KeyFile::Group* g = k.find(qt ? qtGroupName(name) : name);
            if (!g)
                continue;
            std::optional<std::pair<long long, long long>> at;
            if (qt) {
                at = qtPoint(KeyFile::value(*g, "pos"));
            } else if (auto x = integer(KeyFile::value(*g, "x")), y = integer(KeyFile::value(*g, "y")); x && y) {
                at = std::make_pair(*x, *y);
            }
            if (at && std::abs(at->first) < 1'000'000 && std::abs(at->second) < 1'000'000)
                out[name] = *at;
        }
        return out;
    }

    IconDesktop m_desktop;
    IconPositionsPlace m_place;
    int m_halfCell;
};

} // namespace

namespace IconPositionsFor {

std::unique_ptr<IconPositions> xfce(const IconPositionsPlace& place)
{
    return std::make_unique<XfcePositions>(place);
}

std::unique_ptr<IconPositions> pcmanfm(IconDesktop desktop, const IconPositionsPlace& place)
{
    return std::make_unique<PcmanfmPositions>(desktop, place);
}

} // namespace IconPositionsFor

} // namespace korvel
