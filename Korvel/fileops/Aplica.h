#pragma once
// Applying the classification of one batch of desktop items. Each item comes with its Ficha, whose
// destination the user may have changed: "dejar" leaves it, "basura" sends it to the Trash,
// "guardar" moves it into the keep folder and "archivar" into the archive folder (Guardado.h),
// each time below a folder named after its category and, when it has one, its project.
//
// Every completed move is recorded twice: as a Trashed record of the outcome (what the undo moves
// back) and as a catalogue row under the batch id (what the user looks up later, and what the undo
// takes out again).
//
// Flow. aplica() computes the batch id and returns; one task of the global pool passes every item
// through the gate, moves the keep and archive items (never over anything: the safe move, which
// copies across disks and removes the source only once the copy is in place), writes the history
// log, and hands the Trash items to FileOps::trash in one call. The Trash completion arrives on the
// main queue and is finished on the pool: Trash rows, then one append of all the batch's rows to the
// catalogue. `done` runs exactly once, on the main queue.
//
// Safety. The category and the project become folder names only when they are safe as one ("/"
// and NUL replaced, "", "." and ".." refused). Moves resolve once: every item moves between open
// descriptors, from the desktop folder opened at the start of the worker (and checked against the
// device and inode it had when aplica was called, and again before each move) to its category and
// project folders, each opened inside its root without following a link. A folder swapped for a
// link during the run therefore files nothing outside its root and moves nothing from elsewhere;
// such an item stays where it is.
//
// Records as moves complete. Each keep or archive row is noted before its move and written to the
// catalogue as soon as the move is done (Catalogo::Pendiente), so a kill in the middle of a batch
// loses no row. The next batch first records the rows of moves that a killed process completed and
// removes its abandoned partial copies. A catalogue that cannot be written is reported in the
// outcome's `problems`.
//
// A folder whose complete copy reached another disk while part of it could not be removed (a
// read-only subfolder) is recorded (row and undo record) and reported in `failed` with a reason
// naming where it is and what stayed behind; applying it again removes what is identical to the
// copy instead of filing a second one.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/core/SafeMove.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::FileOps {

// One item of a batch and its classification.
struct Clasificado {
    Target target;
    Ficha ficha;
};

using AplicaDone = std::function<void(Outcome outcome, std::string tanda)>;

// The reasons of this operation that the gate does not give.
namespace reason {
inline constexpr const char* soloEnICloud = "Solo está en iCloud (sin descargar)";
inline constexpr const char* sinArchivo = "No encuentro la carpeta del archivo (¿disco desconectado?)";
inline constexpr const char* unsafeFolderName = "Unsafe folder name";
inline constexpr const char* outsideItsRoot = "Destination outside its folder";
} // namespace reason

void aplica(std::vector<Clasificado> items, std::filesystem::path root, AplicaDone done);

// Test override of the options of every keep and archive move (an injected copy failure).
extern std::optional<SafeMoveOptions> movimientoPrueba;

// The batch id of a moment: its local date and time as "yyyy-MM-dd HH.mm".
std::string tandaDe(std::chrono::system_clock::time_point moment);

// Size in bytes: a folder's whole tree (hidden entries and package contents included, links as
// links), any other item's own length; 0 when unreadable.
std::int64_t tamaño(const std::filesystem::path& item);

// A category or project as one folder name: "/" and NUL become "-"; none for "", "." and "..".
std::optional<std::string> nombreDeCarpeta(std::string_view name);

// The key that blocks an archived name: lower-case of categoria + "/" + proyecto + "/" + nombre.
std::string claveArchivo(std::string_view categoria, const std::optional<std::string>& proyecto,
                         std::string_view nombre);

// The first free name for `name` in the open folder `folder`: the name itself, then "<stem> 2.<ext>",
// "<stem> 3.<ext>", … (no extension: "<name> 2"). A candidate is taken when any entry is there (a
// dangling link too, or a name the folder cannot be asked about), or, with `clave` given, when its
// archive key is in `taken`. A candidate longer than the file-name limit gives up the end of its
// stem instead.
std::string nombreLibre(int folder, const std::string& name,
                        const std::function<std::string(const std::string&)>& clave,
                        const std::set<std::string>& taken);

} // namespace korvel::FileOps
