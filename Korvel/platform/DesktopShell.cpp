/*
 * Answers the one script text it knows, the desktop query, without running any script. A call to
 * run() takes the session's setup or builds it with currentSetup(), and compares the text. It then
 * lists the folder, pairs the names with icon positions and returns three parallel lists.
 * Positions come either from the layout store, which is loaded and perhaps saved, or from the back
 * end that iconPositions() makes for the desktop drawing the icons.
 */
#include "Korvel/platform/DesktopShell.h"

#include "Korvel/core/Text.h"
#include "Korvel/platform/IconPositions.h"
#include "Korvel/platform/LayoutStore.h"
#include "Korvel/platform/Screens.h"
#include "Korvel/platform/XdgDirs.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>

namespace korvel {

namespace fs = std::filesystem;

namespace DesktopShell {

// This text is a key, not a program: run() compares it byte for byte, so a changed blank or line
// feed makes it an unknown order.
const std::string_view desktopQuery = "tell application \"Finder\"\n"
                                      "    set n to name of every item of desktop\n"
                                      "    set d to displayed name of every item of desktop\n"
                                      "    set p to desktop position of every item of desktop\n"
                                      "    return {n, d, p}\n"
                                      "end tell";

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
    setup.areaWidth = screens.empty() ? 0 : static_cast<int>(screens.front().primaryFrame.width);
    setup.desktop = IconDesktops::detect();
    // desktopFolder() found an absolute home.
    setup.configHome = XdgDirs::configHome(XdgDirs::home().value_or("/nonexistent"));
    return setup;
}

std::unique_ptr<IconPositions> iconPositions(const Setup& setup)
{
    IconPositionsPlace place;
    place.folder = setup.folder;
    place.layoutFile = setup.layoutFile;
    place.configHome = setup.configHome;
    place.screenWidth = setup.areaWidth;
    place.screenHeight = setup.areaWidth > 0 ? setup.areaHeight : 0;
    return IconPositionsFor::make(setup.desktop, place);
}

std::string displayedName(const std::string& fileName)
{
    return text::toValidUtf8(fileName);
}

namespace {

ShellAnswer answerDesktopQuery(const Setup& setup)
{
    // An item left hidden by an interrupted move of its icon comes back before anything is listed.
    if (setup.desktop != IconDesktop::store)
        IconReappear::recoverHidden(setup.folder);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(setup.folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            // The leading-dot test also drops the "." and ".." entries that readdir returns.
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
    // readdir promises no order. Sorting by bytes makes answers repeatable and fixes the order in
    // which placeNew sees the names.
    std::sort(names.begin(), names.end());

    LayoutStore store(setup.layoutFile);
    if (setup.desktop == IconDesktop::store) {
        store.load();
        // The file is written only when placeNew returns something, so a repeated query over an
        // unchanged folder just reads it.
        if (!store.placeNew(names, setup.areaHeight).empty())
            store.save();
    } else {
        // The drawing desktop's own positions; the items it has not placed yet take free cells
        // around them for this answer only.
        for (const auto& [name, at] : iconPositions(setup)->read(names))
            store.setPosition(name, at);
        // Must follow the loop above, since placeNew can only keep clear of positions already set.
        store.placeNew(names, setup.areaHeight);
    }

    std::vector<ShellValue> n, d, p;
    for (const auto& name : names) {
        n.push_back(ShellValue::ofText(name));
        d.push_back(ShellValue::ofText(displayedName(name)));
        // The default point keeps the three lists equally long, so index i means the same item in
        // each.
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
    // The setup comes before the script check, so without a usable folder even an unknown script
    // gets the folder message.
    auto setup = currentSetup();
    if (!setup)
        return { std::nullopt, std::string("La carpeta del escritorio es la carpeta personal o la raíz") };
    return run(script, *setup);
}

} // namespace DesktopShell

} // namespace korvel
