#pragma once
// File icons from the freedesktop icon theme, by MIME type, with drawn stand-ins per Kind so that
// nothing depends on a theme being installed.
//
// The theme is read straight from its folders ($XDG_DATA_DIRS/icons/<theme>/<size>/<context>/), and
// pictures are loaded with QImage, so every function is safe on any thread (no QIcon, no QPixmap).
// Found icons are cached for the process under a lock.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/DesktopEntry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::IconTheme {

// Themes searched in order; the default is "Adwaita" then "hicolor".
void setThemes(std::vector<std::string> themes);
// Icon folders searched (each holding theme folders); empty restores the default,
// $XDG_DATA_HOME/icons then $XDG_DATA_DIRS/icons.
void setSearchRoots(std::vector<std::filesystem::path> roots);

// The theme's icon for a MIME type (its own icon name, its generic icon, its ancestors'), drawn on a
// transparent square of `pixels`; none when the theme has none of them.
std::optional<Bitmap> iconForType(const std::string& mimeName, int pixels);

// The icon of a file on disk: a folder for a directory, else its type's icon by name (the content
// is not sniffed, so a special file cannot block), else the drawn icon of `kind`.
Bitmap iconForFile(const std::filesystem::path& file, Kind kind, int pixels);

// The icon of an item without a file: folder for a folder kind, else the type of the name's
// extension, plain data's icon when the extension names no type, else the drawn icon of `kind`.
Bitmap iconForName(const std::string& name, Kind kind, int pixels);

// The drawn stand-in of a kind: a blue folder, or a sheet with a folded corner and a badge whose
// colour and symbol tell the kind.
Bitmap drawnIcon(Kind kind, int pixels);

} // namespace korvel::IconTheme
