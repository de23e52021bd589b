#pragma once
// Icon positions in the store of the desktop that draws the icons (IconDesktop.h), one back end per
// desktop behind one interface. The desktop shell reads them for the desktop query and the script
// tool writes them for the position script.
//
// Coordinates: every back end speaks the layer's points, the centre of an icon measured in whole
// points from the top-left corner of the primary screen, and converts them to and from its desktop's
// own anchor and units (a file manager's icon corner in pixels, a grid cell of Xfce).
//
// Back ends:
// - store: our own layout store (LayoutStore.h); new items get free grid cells.
// - caja, nemo, nautilus: GIO file metadata "metadata::<manager>-icon-position" ("x,y", the top-left
//   corner of the 48-pixel icon) with its "-timestamp" companion, through the GIO metadata daemon of
//   the session. These file managers read the attribute when they start and when an item appears in
//   the folder, not when only the attribute changes; so after writing, each moved item is made to
//   reappear: renamed to a hidden name in the desktop folder and straight back, both renames refusing
//   to replace anything. A rename that cannot go back leaves the item under its hidden name, which
//   the next read or write of the desktop puts back (recoverHidden()).
// - xfce: xfdesktop's layout file, groups named by the item's path with its grid row and column.
// - lxqt, lxde: pcmanfm-qt's and pcmanfm's desktop item files.
//   These three programs read their file only when they start (xfdesktop's reload request and an item
//   that reappears leave its icons where they are: seen with xfdesktop 4.18) and write their own
//   copy over it at the next change, so the positions are stored for their next start and the write
//   reports that the icons did not move (atNextStart).
// - unsupported: reads give no positions; writes fail, naming the reason.
//
// Not thread-safe; each call reads and writes its desktop's store afresh.

#include "Korvel/platform/IconDesktop.h"
#include "Korvel/platform/LayoutStore.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

struct IconPlacement {
    std::string name;  // the item's file name in the desktop folder (raw bytes)
    LayoutPoint at;    // the icon's centre in the layer's points
};

class IconPositions {
public:
    virtual ~IconPositions() = default;

    virtual IconDesktop desktop() const = 0;
    // The positions the desktop keeps for these items; items it keeps none for are left out.
    virtual std::map<std::string, LayoutPoint> read(const std::vector<std::string>& names) = 0;
    // Whether the desktop keeps its icons arranged by itself (then positions cannot be set).
    virtual bool arrangedAutomatically() = 0;
    // Stores the positions and makes the desktop show them. An error text when the desktop did not
    // take them all; positions of items that are not in the folder are skipped without error.
    virtual std::optional<std::string> write(const std::vector<IconPlacement>& placements) = 0;
};

// Where each desktop looks for its things.
struct IconPositionsPlace {
    std::filesystem::path folder;      // the desktop folder
    std::filesystem::path layoutFile;  // our own layout store's file
    std::filesystem::path configHome;  // $XDG_CONFIG_HOME, where Xfce and pcmanfm keep their files
    int screenWidth = 0;               // the primary screen in pixels, 0 when unknown
    int screenHeight = 0;
};

namespace IconPositionsFor {

std::unique_ptr<IconPositions> make(IconDesktop desktop, const IconPositionsPlace& place);

// The back ends, for tests and for make().
std::unique_ptr<IconPositions> store(const IconPositionsPlace& place);
std::unique_ptr<IconPositions> fileManagerMetadata(IconDesktop desktop, const IconPositionsPlace& place);
std::unique_ptr<IconPositions> xfce(const IconPositionsPlace& place);
std::unique_ptr<IconPositions> pcmanfm(IconDesktop desktop, const IconPositionsPlace& place);
std::unique_ptr<IconPositions> unsupported();

// What the desktops that read their positions only when they start answer to a write.
inline constexpr const char* atNextStart = "el escritorio tomará las nuevas posiciones de los iconos cuando vuelva a arrancar";

} // namespace IconPositionsFor

namespace IconReappear {

// The hidden name an item takes while it reappears: "." + name + ".plumeta-reaparece"; none when
// that would be longer than a file name may be.
std::optional<std::string> hiddenName(const std::string& name);
// Renames the item away and back inside the folder, never over anything. False when the item could
// not be renamed away (it stays as it was) or not back (it stays hidden until recoverHidden()).
bool reappear(const std::filesystem::path& folder, const std::string& name);
// Puts back every item of the folder left under its hidden name, where its own name is free.
void recoverHidden(const std::filesystem::path& folder);

} // namespace IconReappear

} // namespace korvel
