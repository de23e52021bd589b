#pragma once
// The desktop shell: the one place that knows what "the desktop" is on this machine and answers the
// fixed script texts that the rest of the program sends it. The desktop query (names, displayed
// names and icon positions of every desktop item, in one round trip) is answered in process; the
// other scripts run in the child process plumeta-finder.
//
// The desktop is the XDG desktop folder (XDG_DESKTOP_DIR from the environment, else from
// $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Desktop). A folder that resolves to the home folder or
// to "/" is refused: treating the whole home folder as the desktop would offer every file in it for
// cleaning. Icon positions come from the store of the desktop that draws the icons (IconDesktop.h,
// IconPositions.h); with no such desktop, from our own layout store (LayoutStore.h), where items
// without a stored position get free grid cells, which are stored, as a desktop does when new files
// appear. Items the drawing desktop keeps no position for get free cells too, not stored.
//
// Answers are small value trees, so that a reader can check their shape the way it would check a
// scripting runner's reply.

#include "Korvel/platform/IconDesktop.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class IconPositions;

// One value of a script's answer.
struct ShellValue {
    enum class Type { absent, text, number, list };

    Type type = Type::absent;
    std::string text;               // Type::text: raw bytes (file names need not be UTF-8)
    double number = 0;              // Type::number
    std::vector<ShellValue> items;  // Type::list

    static ShellValue absent() { return {}; }
    static ShellValue ofText(std::string t);
    static ShellValue ofNumber(double n);
    static ShellValue ofList(std::vector<ShellValue> items);

    bool present() const { return type != Type::absent; }
    bool isList() const { return type == Type::list; }
    bool isText() const { return type == Type::text; }
    bool isNumber() const { return type == Type::number; }
    // 1-based, as the script's lists are; absent when out of range or not a list.
    const ShellValue& item(std::size_t index) const;
    // Items of a list; 0 for anything else.
    std::size_t count() const { return type == Type::list ? items.size() : 0; }
};

// The answer to one script: a value, or the runner's error message.
struct ShellAnswer {
    std::optional<ShellValue> value;
    std::optional<std::string> error;   // set when the script could not run
};

namespace DesktopShell {

// The desktop query, exactly as sent (six lines, no final line feed).
extern const std::string_view desktopQuery;

// The desktop folder from the XDG user dirs; none when it resolves to the home folder or to "/"
// (or no home is known). The folder need not exist.
std::optional<std::filesystem::path> desktopFolder();

// What the desktop query reads and where it keeps the positions it hands out.
struct Setup {
    std::filesystem::path folder;       // the desktop folder
    std::filesystem::path layoutFile;   // the layout store's file
    int areaHeight = 0;                 // height of the primary screen in points, for new cells
    int areaWidth = 0;                  // its width, 0 when unknown
    IconDesktop desktop = IconDesktop::store;  // who draws the icons, and so keeps their positions
    std::filesystem::path configHome;   // $XDG_CONFIG_HOME, where other desktops keep their files
};

// The setup of this session: desktopFolder(), LayoutStore::defaultFile(), the primary screen's
// height (1000 points when no screen is known), IconDesktops::detect(). None when there is no
// usable desktop folder.
std::optional<Setup> currentSetup();

// Answers a script in process. The desktop query gets {names, displayed names, positions}, each a
// list, positions as {x, y} number pairs; names are the folder's entries except hidden ones, in
// name order. Any other script text gets an error message.
ShellAnswer run(std::string_view script);
ShellAnswer run(std::string_view script, const Setup& setup);

// The icon position back end of a setup.
std::unique_ptr<IconPositions> iconPositions(const Setup& setup);

// The name shown for a file name: the name itself when it is UTF-8, otherwise its bytes read as
// UTF-8 with each bad sequence replaced by U+FFFD.
std::string displayedName(const std::string& fileName);

} // namespace DesktopShell

} // namespace korvel
