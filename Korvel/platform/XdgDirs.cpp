/*
 * Finds the base folders from environment variables and the user folders from the text of
 * user-dirs.dirs. The path runs from userDir, which loads the file under configHome, to userDirIn,
 * which picks the assignment, and on to userDirValue, which turns its right-hand side into a path.
 * The last two work only on the text they are given. Nothing is cached, and no folder is checked
 * for existence.
 */
#include "Korvel/platform/XdgDirs.h"

#include "Korvel/core/ReadFile.h"

#include <cstdlib>
#include <string>

namespace korvel::XdgDirs {

namespace fs = std::filesystem;

namespace {

// A relative or empty value counts as unset; testing the first byte covers both.
fs::path baseFolder(const char* variable, const fs::path& fallback)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return fallback;
}

} // namespace

std::optional<fs::path> home()
{
    const char* value = std::getenv("HOME");
    if (!value || !*value)
        return std::nullopt;
    return fs::path(value);
}

fs::path dataHome(const fs::path& home) { return baseFolder("XDG_DATA_HOME", home / ".local" / "share"); }

fs::path configHome(const fs::path& home) { return baseFolder("XDG_CONFIG_HOME", home / ".config"); }

std::vector<fs::path> dataDirs()
{
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string_view list = value && *value ? value : "/usr/local/share:/usr/share";
    std::vector<fs::path> out;
    std::size_t start = 0;
    // With "/a::/b" the start moves 0, 3, 4, 7: the empty entry at 3 is skipped, and 7 is past the
    // size of 6, which ends the loop.
    while (start <= list.size()) {
        std::size_t colon = list.find(':', start);
        if (colon == std::string_view::npos)
            colon = list.size();
        if (colon > start)
            out.emplace_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    return out;
}

std::optional<fs::path> userDirValue(std::string_view raw, const fs::path& home)
{
    std::string_view v = raw;
    // The size test keeps a lone quote from being taken as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    std::string unescaped;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        unescaped += v[i];
    }
    if (unescaped == "$HOME")
        return home;
    // Dropping all six characters, slash included, matters: appending a path that starts with a
    // slash would replace home instead of extending it.
    if (unescaped.rfind("$HOME/", 0) == 0)
        return home / unescaped.substr(6);
    if (!unescaped.empty() && unescaped.front() == '/')
        return fs::path(unescaped);
    return std::nullopt;
}

std::optional<fs::path> userDir(std::string_view name, const fs::path& home)
{
    // Not blocking on a FIFO, never reading a folder or a huge file.
    auto text = readRegularFile(configHome(home) / "user-dirs.dirs", 1u << 20);
    if (!text.ok())
        return std::nullopt;
    return userDirIn(text.value(), name, home);
}

std::optional<fs::path> userDirIn(std::string_view text, std::string_view name, const fs::path& home)
{
    // The "=" is part of the key, so a name that is only the beginning of another one does not
    // match its line.
    const std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::optional<fs::path> found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        // A carriage return left at the end would hide the closing quote from userDirValue.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        if (line.rfind(key, 0) != 0)
            continue;
        found = userDirValue(std::string_view(line).substr(key.size()), home); // the last assignment holds
    }
    return found;
}

} // namespace korvel::XdgDirs
