// The desktop folder, in a file of its own: a program that only reads the folder (the listing) then
// links none of the shell's icon stores and the libraries behind them.

#include "Korvel/platform/DesktopShell.h"

#include "Korvel/platform/XdgDirs.h"

#include <cstdlib>

namespace korvel::DesktopShell {

namespace fs = std::filesystem;

namespace {

// Only an absolute HOME names a home folder here.
std::optional<fs::path> homeFolder()
{
    auto home = XdgDirs::home();
    if (!home || !home->is_absolute())
        return std::nullopt;
    return home;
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
        folder = XdgDirs::userDirValue(env, *home);
    if (!folder)
        folder = XdgDirs::userDir("DESKTOP", *home);
    if (!folder)
        folder = *home / "Desktop";
    fs::path normal = folder->lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path(); // "/home/u/Desktop/" names the same folder as ".../Desktop"
    if (sameFolder(normal, *home) || sameFolder(normal, "/"))
        return std::nullopt;
    return normal;
}

} // namespace korvel::DesktopShell
