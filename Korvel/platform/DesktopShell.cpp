#include "Korvel/platform/DesktopShell.h"

#include "Korvel/core/Text.h"
#include "Korvel/platform/LayoutStore.h"
#include "Korvel/platform/Screens.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>

namespace korvel {

namespace fs = std::filesystem;

ShellValue ShellValue::ofText(std::string t)
{
    ShellValue v;
    v.type = Type::text;
    v.text = std::move(t);
    return v;
}

ShellValue ShellValue::ofNumber(double n)
{
    ShellValue v;
    v.type = Type::number;
    v.number = n;
    return v;
}

ShellValue ShellValue::ofList(std::vector<ShellValue> items)
{
    ShellValue v;
    v.type = Type::list;
    v.items = std::move(items);
    return v;
}

const ShellValue& ShellValue::item(std::size_t index) const
{
    static const ShellValue none;
    if (type != Type::list || index < 1 || index > items.size())
        return none;
    return items[index - 1];
}

namespace DesktopShell {

const std::string_view desktopQuery = "tell application \"Finder\"\n"
                                      "    set n to name of every item of desktop\n"
                                      "    set d to displayed name of every item of desktop\n"
                                      "    set p to desktop position of every item of desktop\n"
                                      "    return {n, d, p}\n"
                                      "end tell";

namespace {

std::optional<fs::path> homeFolder()
{
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return std::nullopt;
    return fs::path(home);
}

// A value of user-dirs.dirs: "$HOME/…" or "/…" in double quotes, backslash escaping the next byte.
std::optional<fs::path> userDirValue(const std::string& raw, const fs::path& home)
{
    std::string v = raw;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    std::string unescaped;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size())
            ++i;
        unescaped += v[i];
    }
    if (unescaped == "$HOME")
        return home;
    if (unescaped.rfind("$HOME/", 0) == 0)
        return home / unescaped.substr(6);
    if (!unescaped.empty() && unescaped.front() == '/')
        return fs::path(unescaped);
    return std::nullopt;
}

std::optional<fs::path> fromUserDirsFile(const fs::path& home)
{
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else
        config = home / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        static const std::string key = "XDG_DESKTOP_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        found = userDirValue(line.substr(key.size()), home); // the last assignment holds
    }
    return found;
}

bool sameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code ec1, ec2;
    fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
    if (ec1 || ec2)
        return a.lexically_normal() == b.lexically_normal();
    return ca == cb;
}

} // namespace

std::optional<fs::path> desktopFolder()
{
    auto home = homeFolder();
    if (!home)
        return std::nullopt;
    std::optional<fs::path> folder;
    if (const char* env = std::getenv("XDG_DESKTOP_DIR"); env && *env)
        folder = userDirValue(env, *home);
    if (!folder)
        folder = fromUserDirsFile(*home);
    if (!folder)
        folder = *home / "Desktop";
    fs::path normal = folder->lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path(); // "/home/u/Desktop/" names the same folder as ".../Desktop"
    if (sameFolder(normal, *home) || sameFolder(normal, "/"))
        return std::nullopt;
    return normal;
}

std::optional<Setup> currentSetup()
{
    auto folder = desktopFolder();
    if (!folder)
        return std::nullopt;
    Setup setup;
    setup.folder = *folder;
    setup.layoutFile = LayoutStore::defaultFile();
    auto screens = Screens::all();
    setup.areaHeight = screens.empty() ? 1000 : static_cast<int>(screens.front().primaryFrame.height);
    return setup;
}

std::string displayedName(const std::string& fileName)
{
    return text::toValidUtf8(fileName);
}

namespace {

ShellAnswer answerDesktopQuery(const Setup& setup)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(setup.folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name.empty() || name.front() == '.')
                continue;
            names.push_back(std::move(name));
        }
        ::closedir(dir);
    } else if (!fs::exists(setup.folder)) {
        // A desktop folder that was never made holds no items; that is an empty desktop, not an
        // error of the shell.
    } else {
        return { std::nullopt, std::string("No se puede leer la carpeta del escritorio") };
    }
    std::sort(names.begin(), names.end());

    LayoutStore store(setup.layoutFile);
    store.load();
    if (!store.placeNew(names, setup.areaHeight).empty())
        store.save();

    std::vector<ShellValue> n, d, p;
    for (const auto& name : names) {
        n.push_back(ShellValue::ofText(name));
        d.push_back(ShellValue::ofText(displayedName(name)));
        LayoutPoint at = store.position(name).value_or(LayoutPoint {});
        p.push_back(ShellValue::ofList({ ShellValue::ofNumber(at.x), ShellValue::ofNumber(at.y) }));
    }
    return { ShellValue::ofList({ ShellValue::ofList(std::move(n)), ShellValue::ofList(std::move(d)),
                                  ShellValue::ofList(std::move(p)) }),
             std::nullopt };
}

} // namespace

ShellAnswer run(std::string_view script, const Setup& setup)
{
    if (script == desktopQuery)
        return answerDesktopQuery(setup);
    return { std::nullopt, std::string("El escritorio no entiende esta orden") };
}

ShellAnswer run(std::string_view script)
{
    auto setup = currentSetup();
    if (!setup)
        return { std::nullopt, std::string("La carpeta del escritorio es la carpeta personal o la raíz") };
    return run(script, *setup);
}

} // namespace DesktopShell

} // namespace korvel
