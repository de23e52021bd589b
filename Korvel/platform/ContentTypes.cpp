// The shared MIME database read from its text files (globs2, subclasses, aliases, types under each
// $XDG_DATA_HOME and $XDG_DATA_DIRS "mime" folder), once per process. Matching follows the
// database's rules as the desktop's toolkits apply them: the highest weight wins, then the longest
// pattern, then the first type name in byte order; a pattern is case-blind unless marked "cs".

#include "Korvel/platform/ContentTypes.h"

#include "Korvel/core/ReadFile.h"
#include "Korvel/platform/XdgDirs.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvel::ContentTypes {

namespace {

constexpr const char* plainData = "application/octet-stream";

struct Glob {
    int weight = 50;
    std::string type;
    std::string pattern;
    bool caseSensitive = false;
    enum class Shape { literal, suffix, other } shape = Shape::other;
};

struct Database {
    std::vector<Glob> globs; // literals, then suffixes, then the others; by weight within each
    // Where to look for the globs a name can match, by their places in `globs`: literal patterns
    // and the text after a suffix pattern's "*", each by case-sensitivity; the other patterns are
    // tried one by one (a handful in the shared database).
    std::unordered_multimap<std::string, std::size_t> literal[2], suffix[2];
    std::set<std::size_t> suffixLengths[2];
    std::vector<std::size_t> others;
    std::unordered_map<std::string, std::vector<std::string>> parents;
    std::unordered_map<std::string, std::string> aliases;
    std::set<std::string> types;
};

std::vector<std::string> mimeFolders()
{
    std::vector<std::string> out;
    const auto home = XdgDirs::home();
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        out.push_back(std::string(dataHome) + "/mime");
    else if (home)
        out.push_back(home->string() + "/.local/share/mime");
    for (const auto& dir : XdgDirs::dataDirs())
        out.push_back(dir.string() + "/mime");
    return out;
}

Glob::Shape shapeOf(std::string_view pattern)
{
    const bool wild = pattern.find_first_of("*?[") != std::string_view::npos;
    if (!wild)
        return Glob::Shape::literal;
    if (pattern.front() == '*' && pattern.find_first_of("*?[", 1) == std::string_view::npos)
        return Glob::Shape::suffix;
    return Glob::Shape::other;
}

// Each line of a database file, without its line feed. Only a regular file is read (a FIFO in the
// user's own data folder must not hang the start); a missing or unreadable file has no lines.
void forEachLine(const std::string& file, const std::function<void(const std::string&)>& take)
{
    auto text = readRegularFile(file);
    if (!text.ok())
        return;
    const std::string& all = text.value();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        take(all.substr(start, end - start));
        start = end + 1;
    }
}

void readGlobs(const std::string& file, Database& db, std::set<std::string>& seenTypes)
{
    std::vector<Glob> found;
    std::set<std::string> here;
    forEachLine(file, [&](const std::string& line) {
        if (line.empty() || line.front() == '#')
            return;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (int i = 0; i < 3; ++i) {
            std::size_t colon = line.find(':', start);
            if (colon == std::string::npos) {
                fields.push_back(line.substr(start));
                start = line.size() + 1;
                break;
            }
            fields.push_back(line.substr(start, colon - start));
            start = colon + 1;
        }
        if (fields.size() < 3 || fields[2].empty())
            return;
        Glob g;
        g.weight = std::atoi(fields[0].c_str());
        g.type = fields[1];
        g.pattern = fields[2];
        if (start <= line.size()) {
            std::string flags = line.substr(start);
            g.caseSensitive = flags.find("cs") != std::string::npos;
        }
        g.shape = shapeOf(g.pattern);
        here.insert(g.type);
        // A pattern listed both case-sensitive and case-blind for one type is case-sensitive.
        auto same = std::find_if(found.begin(), found.end(), [&g](const Glob& o) { return o.type == g.type && o.pattern == g.pattern; });
        if (same != found.end()) {
            same->caseSensitive = same->caseSensitive || g.caseSensitive;
            return;
        }
        // A folder met earlier (the user's own) takes precedence for the types it names.
        if (!seenTypes.count(g.type))
            found.push_back(std::move(g));
    });
    seenTypes.insert(here.begin(), here.end());
    db.globs.insert(db.globs.end(), found.begin(), found.end());
}

void readPairs(const std::string& file, const std::function<void(std::string, std::string)>& take)
{
    forEachLine(file, [&take](const std::string& line) {
        if (line.empty() || line.front() == '#')
            return;
        auto blank = line.find(' ');
        if (blank == std::string::npos)
            return;
        take(line.substr(0, blank), line.substr(blank + 1));
    });
}

Database load()
{
    Database db;
    std::set<std::string> seenTypes;
    for (const std::string& folder : mimeFolders()) {
        readGlobs(folder + "/globs2", db, seenTypes);
        readPairs(folder + "/subclasses", [&db](std::string child, std::string parent) {
            auto& list = db.parents[child];
            if (std::find(list.begin(), list.end(), parent) == list.end())
                list.push_back(std::move(parent));
        });
        readPairs(folder + "/aliases", [&db](std::string alias, std::string type) { db.aliases.emplace(std::move(alias), std::move(type)); });
        forEachLine(folder + "/types", [&db](const std::string& line) {
            if (!line.empty())
                db.types.insert(line);
        });
    }
    std::stable_sort(db.globs.begin(), db.globs.end(), [](const Glob& a, const Glob& b) { return a.shape < b.shape; });
    for (std::size_t i = 0; i < db.globs.size(); ++i) {
        const Glob& g = db.globs[i];
        const int cs = g.caseSensitive ? 1 : 0;
        switch (g.shape) {
        case Glob::Shape::literal: db.literal[cs].emplace(g.pattern, i); break;
        case Glob::Shape::suffix:
            db.suffix[cs].emplace(g.pattern.substr(1), i);
            db.suffixLengths[cs].insert(g.pattern.size() - 1);
            break;
        case Glob::Shape::other: db.others.push_back(i); break;
        }
    }
    return db;
}

const Database& database()
{
    static const Database db = load();
    return db;
}

std::string lowered(const std::string& name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out = name;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool matches(const Glob& g, const std::string& name, const std::string& lower)
{
    const std::string& subject = g.caseSensitive ? name : lower;
    switch (g.shape) {
    case Glob::Shape::literal:
        return subject == g.pattern;
    case Glob::Shape::suffix:
        return subject.size() >= g.pattern.size() - 1
            && subject.compare(subject.size() - (g.pattern.size() - 1), g.pattern.size() - 1, g.pattern, 1) == 0;
    case Glob::Shape::other:
        return ::fnmatch(g.pattern.c_str(), subject.c_str(), 0) == 0;
    }
    return false;
}

// The best match by weight, then pattern length; ties go to the first name in byte order.
std::string typeOfName(const std::string& name)
{
    const Database& db = database();
    const std::string lower = lowered(name);
    // The globs that match, found through the indexes, then taken in the database's order.
    std::vector<std::size_t> matching;
    for (int cs = 0; cs < 2; ++cs) {
        const std::string& subject = cs ? name : lower;
        auto [from, to] = db.literal[cs].equal_range(subject);
        for (auto it = from; it != to; ++it)
            matching.push_back(it->second);
        for (std::size_t length : db.suffixLengths[cs]) {
            if (length > subject.size())
                break;
            auto [sFrom, sTo] = db.suffix[cs].equal_range(subject.substr(subject.size() - length));
            for (auto it = sFrom; it != sTo; ++it)
                matching.push_back(it->second);
        }
    }
    for (std::size_t i : db.others)
        if (matches(db.globs[i], name, lower))
            matching.push_back(i);
    std::sort(matching.begin(), matching.end());

    std::vector<std::string> all;  // every type met, to skip a type's weaker patterns
    std::vector<std::string> best;
    int bestWeight = 0;
    std::size_t bestLength = 0;
    for (std::size_t index : matching) {
        const Glob& g = db.globs[index];
        if (std::find(all.begin(), all.end(), g.type) != all.end())
            continue;
        all.push_back(g.type);
        if (g.weight < bestWeight)
            continue;
        bool replace = g.weight > bestWeight;
        if (!replace) {
            if (g.pattern.size() < bestLength)
                continue;
            replace = g.pattern.size() > bestLength;
        }
        if (replace) {
            best.clear();
            bestWeight = g.weight;
            bestLength = g.pattern.size();
        }
        if (std::find(best.begin(), best.end(), g.type) == best.end())
            best.push_back(g.type);
    }
    if (best.empty())
        return plainData;
    return *std::min_element(best.begin(), best.end());
}

std::string canonical(const std::string& name)
{
    const Database& db = database();
    auto alias = db.aliases.find(name);
    return alias == db.aliases.end() ? name : alias->second;
}

// The parents as the database names them (an alias stays an alias; its own parents are the
// type's). A type without recorded parents: every text/* type is text, every file type is data.
std::vector<std::string> directParents(const std::string& type)
{
    const Database& db = database();
    std::vector<std::string> out;
    if (auto it = db.parents.find(canonical(type)); it != db.parents.end())
        out = it->second;
    if (!out.empty())
        return out;
    const std::string group = type.substr(0, type.find('/'));
    if (group == "text" && type != "text/plain")
        return { "text/plain" };
    if (group != "inode" && group != "all" && group != "fonts" && group != "print" && group != "uri" && type != plainData)
        return { plainData };
    return {};
}

// Direct parents first, then each parent's own, so the most general type comes last.
void collectAncestors(const std::string& type, std::vector<std::string>& out, int depth)
{
    if (depth > 32)
        return;
    const std::vector<std::string> parents = directParents(type);
    for (const std::string& p : parents)
        if (std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    for (const std::string& p : parents)
        collectAncestors(p, out, depth + 1);
}

ContentType withAncestors(const std::string& type)
{
    ContentType out;
    out.name = type;
    collectAncestors(type, out.ancestors, 0);
    return out;
}

// A type's ancestors are worked out once per process: a desktop holds many files of few types.
ContentType withAncestorsOnce(const std::string& type)
{
    static std::mutex lock;
    static std::unordered_map<std::string, ContentType> known;
    std::lock_guard guard(lock);
    auto it = known.find(type);
    if (it == known.end())
        it = known.emplace(type, withAncestors(type)).first;
    return it->second;
}

} // namespace

ContentType forFileName(const std::string& fileName)
{
    auto slash = fileName.rfind('/');
    std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    return withAncestorsOnce(typeOfName(last));
}

std::optional<ContentType> named(const std::string& mimeName)
{
    const std::string type = canonical(mimeName);
    if (!database().types.count(type))
        return std::nullopt;
    return withAncestors(type);
}

ContentType directory() { return { "inode/directory", {} }; }
ContentType symlink() { return { "inode/symlink", {} }; }
ContentType special() { return { "inode/x-special", {} }; }

} // namespace korvel::ContentTypes
