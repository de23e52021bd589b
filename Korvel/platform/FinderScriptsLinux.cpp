/*
 * Answers the desktop shell's script texts on Linux by comparing the text with the known constants
 * and returning output, error text and a status. Texts that move items go to runMoves first; the
 * rest need a desktop setup, which is passed down to the helpers. Positions are written through
 * the IconPositions object chosen for that setup, while the count and first-icon queries share one
 * desktop query whose result is unpacked into parallel lists.
 */
#include "Korvel/platform/FinderScripts.h"

#include "Korvel/platform/DesktopShell.h"
#include "Korvel/platform/IconPositions.h"
#include "Korvel/platform/LayoutStore.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

namespace korvel::FinderScripts {

namespace fs = std::filesystem;

namespace {

bool sameFolder(const fs::path& a, const fs::path& b)
{
    // Device and inode are compared instead of the spelling, so a path through a symbolic link
    // still matches. A path that cannot be read, including the empty parent of a bare file name,
    // matches nothing.
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::int32_t> integer(const std::string& s)
{
    std::string_view v(s);
    // from_chars accepts a leading minus but no plus, so "+12" has to lose its sign to be read as
    // 12.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    std::int32_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole text must be consumed: "12px" stops at "p" and is refused, as is a number that
    // overflows 32 bits.
    if (ec != std::errc() || end != v.data() + v.size() || v.empty())
        return std::nullopt;
    return n;
}

Answer failure(std::string message, int status = 1)
{
    return Answer {"", "plumeta-finder: " + message + "\n", status};
}

Answer setPositions(const std::vector<std::string>& args, const DesktopShell::Setup& setup)
{
    auto positions = DesktopShell::iconPositions(setup);
    // A desktop that keeps its icons arranged itself takes no positions one by one.
    if (positions->arrangedAutomatically())
        return Answer {};
    std::vector<IconPlacement> placements;
    // An incomplete last triple is ignored: with 7 arguments the loop runs for i = 0 and 3 only.
    for (std::size_t i = 0; i + 2 < args.size(); i += 3) {
        const fs::path item = withoutFinalSlash(fs::path(args[i]));
        auto x = integer(args[i + 1]);
        auto y = integer(args[i + 2]);
        if (!x || !y || !itemExists(item) || !sameFolder(item.parent_path(), setup.folder))
            continue;
        placements.push_back(IconPlacement {item.filename().string(), LayoutPoint {*x, *y}});
    }
    // write() returns an error text or nothing, so a value here means failure.
    if (auto error = positions->write(placements))
        return failure(*error);
    return Answer {};
}

// The desktop's items in the shell's order with their positions, as the desktop query gives them.
struct Icons {
    std::vector<std::string> names;
    std::vector<LayoutPoint> positions;
};

std::optional<Icons> icons(const DesktopShell::Setup& setup, std::string& error)
{
    ShellAnswer answer = DesktopShell::run(DesktopShell::desktopQuery, setup);
    if (!answer.value) {
        error = answer.error.value_or("the desktop could not be read");
        return std::nullopt;
    }
    const ShellValue& names = answer.value->item(1);
    const ShellValue& points = answer.value->item(3);
    Icons out;
    // Items of a ShellValue are counted from 1, while the vectors start at 0; names and points are
    // matched by index.
    for (std::size_t i = 1; i <= names.count(); ++i) {
        out.names.push_back(names.item(i).text);
        const ShellValue& p = points.item(i);
        out.positions.push_back(LayoutPoint {static_cast<std::int32_t>(std::lround(p.item(1).number)),
                                             static_cast<std::int32_t>(std::lround(p.item(2).number))});
    }
    return out;
}

} // namespace

Answer run(const std::string& script, const std::vector<std::string>& args)
{
    // Moves come before the setup is looked up, so they work even when there is no usable desktop
    // folder.
    if (auto moved = runMoves(script, args))
        return *moved;

    // Checked before the setup, so an unknown text gives status 2 whatever the state of the
    // desktop.
    const bool known = script == positionScript || script == arrangementQuery || script == firstIconPosition ||
                       script == firstIconPath || script == iconCount;
    if (!known)
        return failure("this script is not one the desktop shell answers", 2);

    auto setup = DesktopShell::currentSetup();
    if (!setup)
        return failure("there is no desktop folder (it would be the home folder or the root)");

    if (script == positionScript)
        return setPositions(args, *setup);
    if (script == arrangementQuery)
        return Answer {DesktopShell::iconPositions(*setup)->arrangedAutomatically() ? "arranged by name\n" : "not arranged\n", "", 0};

    std::string error;
    auto desk = icons(*setup, error);
    if (!desk)
        return failure(error);
    // Must stay ahead of the empty check: an empty desktop has a valid count, "0", but no first
    // icon.
    if (script == iconCount)
        return Answer {std::to_string(desk->names.size()) + "\n", "", 0};
    if (desk->names.empty())
        return failure("the desktop has no item 1");
    if (script == firstIconPosition)
        return Answer {std::to_string(desk->positions[0].x) + ", " + std::to_string(desk->positions[0].y) + "\n", "", 0};
    // Only firstIconPath can reach this point, because the known check let through five texts and
    // four have returned.
    return Answer {(setup->folder / desk->names[0]).string() + "\n", "", 0};
}

} // namespace korvel::FinderScripts
