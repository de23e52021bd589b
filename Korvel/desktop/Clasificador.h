#pragma once
// The classifier: gives one real desktop item its card (Ficha): whether it stays, goes to the Trash,
// is kept at hand or archived, under which category and project, and the reason the user reads. A
// fixed, ordered set of rules over the file name, extension, kind, size, the newest modification
// date found inside it and, for shortcut scripts only, how often it was used.
//
// Text tests compare names after NFC and full Unicode case mapping (Text.h). The protected names and
// the projects are read once per process (Protegidos.h). Runs on the caller's thread, never fails:
// unreadable facts take the stated defaults.

#include "Korvel/core/DesktopEntry.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::Clasificador {

using Clock = std::chrono::system_clock;

// When a file was last opened and on how many calendar days it was used.
struct UsoMD {
    std::optional<Clock::time_point> ultimo;
    int dias = 0;
};

struct Proyecto {
    std::string nombre;                 // as written in the list
    std::vector<std::string> claves;    // lower-cased keywords, in order
    bool operator==(const Proyecto&) const = default;
};

// Markers, in the upper-cased name, of a shortcut whose job is done.
inline constexpr std::array<std::string_view, 4> marcasDeHecho { "(DESCARTADA", "(YA PUBLICADO", "(HECHO",
                                                                 "(TERMINADO" };

// The default lines of "proyectos.txt" (all comments: no project until the user adds one).
extern const std::vector<std::string> proyectosPorDefecto;

// The projects of "proyectos.txt", in file order; computed once per process.
const std::vector<Proyecto>& proyectos();

// Parses project entries (already stripped of comments and blanks).
std::vector<Proyecto> parseaProyectos(const std::vector<std::string>& entries);

// The lists a classification reads: the protected names (lower-cased) and the projects.
struct Listas {
    const std::set<std::string>& nombres;
    const std::vector<Proyecto>& proyectos;
};
// The process's lists (Protegidos::nombres(), proyectos()).
Listas listas();

// The card of one item. `now` is taken once per call unless a test pins it.
Ficha clasifica(const std::filesystem::path& url, bool isDir, std::int64_t bytes, Kind kind,
                const std::optional<UsoMD>& uso, Clock::time_point now = Clock::now());
Ficha clasifica(const std::filesystem::path& url, bool isDir, std::int64_t bytes, Kind kind,
                const std::optional<UsoMD>& uso, Clock::time_point now, const Listas& listas);

// The item's own content-modification date as the caller has just read it (none when it could not
// be read), so that the classification need not look at the item again.
struct FechaPropia {
    std::optional<Clock::time_point> modificado;
};
Ficha clasifica(const std::filesystem::path& url, bool isDir, std::int64_t bytes, Kind kind,
                const std::optional<UsoMD>& uso, const FechaPropia& propia);

// Whether an item is an application, by its name (case-blind): a bundle "*.app", a desktop
// launcher "*.desktop" or an "*.AppImage". The reader keeps them on the desktop ("App"); the
// alignment sorts a bundle folder among the files, under its extension.
bool esAplicacion(const std::filesystem::path& item);

// The category of a name (extension included) with its lower-cased extension. Installers are the
// disk images and packages of both platforms: dmg, pkg, mpkg, deb, rpm, flatpakref, snap.
std::string categoria(const std::string& name, const std::string& ext, Kind kind, bool isDir);
// The same against a given project list.
std::string categoria(const std::string& name, const std::string& ext, Kind kind, bool isDir,
                      const std::vector<Proyecto>& projects);

// The first project one of whose keywords the name contains ("-" and "_" read as blanks).
std::optional<std::string> proyecto(const std::string& name);
std::optional<std::string> proyecto(const std::string& name, const std::vector<Proyecto>& projects);

// A folder with nothing in it but ".DS_Store", ".localized" and KDE's ".directory" (what file
// managers leave behind), or a file of 0 bytes. A folder that cannot be listed is not empty.
bool estaVacio(const std::filesystem::path& url, bool isDir, std::int64_t bytes);

// The usage of a file from the usage source; a date without a day count counts one day.
UsoMD uso(const std::filesystem::path& url);

// Finds byte-for-byte copies among the entries and sends all but one of each set to the Trash.
void marcaDuplicados(std::vector<DesktopEntry>& entries);

} // namespace korvel::Clasificador
