#pragma once
// Desktop icon alignment: every icon that stays on the desktop goes into tidy columns down the right
// edge of the primary screen, in a fixed order: the product's own item "Plumeta" first, then the
// folders, then the other items grouped by extension. Only icon positions change, never a file.
//
// The order and the grid are pure functions (clave, ordena, rejilla) so that they can be checked
// with exact numbers; alineaEscritorio lists the desktop, asks the desktop shell, and hands the
// positions to FileOps::setPositions.

#include "Korvel/core/Vec.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace korvel::Alinea {

// One desktop item as the listing gives it.
struct Elemento {
    std::filesystem::path url;
    bool isDirectory = false;  // the item itself is a folder
    bool isPackage = false;    // a folder that the desktop shows as one document (an application)
};

// Sort key: (group, lower-cased extension, lower-cased name). Group 0 is the item named exactly
// "Plumeta", 1 a folder that is no package, 2 everything else.
struct Clave {
    int grupo = 2;
    std::string extension;
    std::string nombre;
};
Clave clave(const Elemento& item);

// Stable ascending order by key, field by field; texts compared by scalar values after composition.
void ordena(std::vector<Elemento>& items);

// A rectangle in points, top-left origin, y downwards.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The primary screen: its whole frame and the part not covered by the desktop's panels.
struct Pantalla {
    Rect frame;
    Rect visible;
};

// The positions of `count` icons, in order: column by column from the right edge, each from top
// to bottom. rows = ⌊(visible height − 60) / 104⌋, at least 1; columns = ⌈count / rows⌉;
// step = (frame width − 144) / max(columns − 1, 1), at most 110; x = frame left + frame width − 72 −
// column × step; y = row × 104 + the height of the band above the visible area + 54. Single
// precision, as the desktop shell takes positions.
std::vector<Vec2> rejilla(std::size_t count, const Pantalla& pantalla);

// Test override of the primary screen (tests have no screens); none by default.
extern std::optional<Pantalla> pantallaPrueba;

// The text of the one case that is no failure of the alignment: the desktop arranges its icons by
// itself, so nothing was moved. Callers tell it by its prefix "orden automático".
inline constexpr const char* ordenAutomatico = "orden automático del escritorio";

} // namespace korvel::Alinea

namespace korvel::FileOps {

using AlineaDone = std::function<void(int count, std::optional<std::string> error)>;

// Lines up the icons of the user's desktop (hidden items left out) in the grid above, through the
// desktop shell. Returns at once; `done` runs exactly once on the main queue: (n, none) when n icons
// were placed, (0, none) when there was nothing to place or no screen, (0, ordenAutomatico) when the
// desktop arranges itself, (0, the error) when positioning failed or there is no desktop folder.
void alineaEscritorio(AlineaDone done);

} // namespace korvel::FileOps
