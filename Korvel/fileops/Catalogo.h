#pragma once
// The catalogue: the permanent record of everything a classification apply took off the desktop,
// one row (Asiento) per moved item, all rows in one JSON file in the configuration folder.
//
// Data flow. The apply worker appends the rows of one batch after it has moved the files (añade);
// the undo takes the rows of the moves it undid out again (quitaTanda); the panel searches the rows
// as the user types (busca) and shows where each hit is now (donde); the page (CatalogoPage.h)
// lists them all.
//
// Threads and processes. Writers (añade, quitaTanda, quitaDeshechos, escribe) do their whole
// read-modify-write on one serial queue, entered synchronously from any thread, and under an
// exclusive flock on ".catalogo.json.lock" beside the file, so two batches, an undo and an apply, or
// two processes never interleave (nor lose each other's rows); they must not be called from inside
// that queue. Writers give the reason of a failed write (a full disk) instead of passing silently.
//
// Rows as moves complete. The apply notes each row before its move starts (Pendiente::anota, a
// small file ".catalogo.json.pendiente-XXXXXX" beside the catalogue, flock-held until the row is
// written) and records the rows of completed moves in the catalogue (confirma) at least every
// quarter of a second (or 64 rows) and at the end of its moves. A process killed in between leaves the notes;
// the next writer records the rows of notes whose destination exists and drops the others, so a
// kill after 163 of 200 moves leaves exactly 163 rows. Readers (lee, busca, the page, the apply worker's look-up of
// archived names) read the file without the queue.
//
// Writes. Rows are appended in place: their text goes over the file's closing "\n]" and the file is
// synced, so an apply's rows cost what they weigh, not the whole file. Each write leaves a stamp of
// the file it left (".catalogo.json.forma": identity and row count), so that the next process, too,
// appends without decoding the file first, while the file is still as the stamp names it. Every other write (a removal,
// a file not in the form this program writes, a damaged or cut one) replaces the file atomically.
// An append cut at any byte (a kill, a crash, a full disk) leaves the old rows followed by part of
// the new ones; readers take every complete row of such a file (CatalogoFormato.h) and the next
// writer writes it whole again; a write that fails puts the old end back at once. Readers share one
// decoded state of the file while its inode, size and modification time stay the same (a search
// typed letter by letter decodes a large catalogue once, and after an append only the new rows are
// added to it and folded for searching); every read still looks at the file, so no change is missed.
//
// Damage. A file that exists but does not decode reads as empty. Before a writer replaces it, it is
// renamed aside (the time of the rename in its new name), so the user's old rows are never lost to
// the new ones.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/FileOpsTypes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// One catalogue row. All texts are UTF-8.
struct Asiento {
    std::string id;                         // a fresh upper-case UUID per row
    std::string tanda;                      // the batch: "yyyy-MM-dd HH.mm" of the apply's start
    std::string nombre;                     // the item's name where it ended up
    std::string origen;                     // its path on the desktop before the move
    std::string destino;                    // raw value of its Destino
    std::string categoria;
    std::optional<std::string> proyecto;    // key absent in the file when none
    std::string motivo;                     // the reason the user read
    std::int64_t bytes = 0;                 // its size before the move
    std::optional<std::string> ruta;        // its path after the move; key absent when none
    std::string estado;                     // "guardado", "archivado" or "papelera"
    bool operator==(const Asiento&) const = default;
};

namespace Catalogo {

// The row of one item a batch moved: a fresh id, the batch, what the classification said of the
// item (destino, categoria, proyecto, motivo), where it was, where it is now (its name there is the
// row's nombre), what it weighed and its state ("guardado", "archivado" or "papelera"). The paths
// are raw bytes; the row holds them as valid UTF-8.
Asiento filaDeMovimiento(const std::string& tanda, const Ficha& ficha, const std::filesystem::path& origen,
                         const std::filesystem::path& ruta, std::int64_t bytes, std::string estado);

// Test override of the file's location; none by default, set only by the archive self test.
extern std::optional<std::filesystem::path> urlPrueba;

// The file: urlPrueba when set, else "catalogo.json" in the configuration folder.
std::filesystem::path url();

// The exact file text of a list of rows: a pretty-printed JSON array (two-space indentation, " : "
// between key and value), keys sorted, every "/" written as "\/", non-ASCII characters as UTF-8,
// no final line feed. Bytes that are not valid UTF-8 are written as U+FFFD.
std::string codifica(const std::vector<Asiento>& rows);

// The rows of a file text; none when it is not a JSON array of complete rows (a required key
// missing or of the wrong type anywhere). Unknown keys are ignored; a null optional is none.
std::optional<std::vector<Asiento>> decodifica(std::string_view text);

// All rows of the file, oldest first; empty when the file is missing, unreadable or damaged.
std::vector<Asiento> lee();

// Writes the full list of rows, atomically and durably. A failure leaves the old file as it was and
// gives its reason. A damaged file in the way (also a folder or a FIFO at the path) is set aside
// first, never replaced.
std::optional<std::string> escribe(const std::vector<Asiento>& rows);

// Under the lock: reads the rows, records the rows of orphaned notes, appends these at the end in
// their order, writes the result (an empty list still rewrites the file). Gives the reason of a
// failure, none when written.
std::optional<std::string> añade(const std::vector<Asiento>& rows);

// Records the rows of orphaned notes (moves that completed in a process that died), when there are
// any; the apply calls it before it reads the catalogue.
std::optional<std::string> recupera();

// A row whose move is under way (see above). Destroyed without confirma(), the note is removed.
class Pendiente {
public:
    static Pendiente anota(Asiento row);
    Pendiente(Pendiente&& other) noexcept;
    Pendiente& operator=(Pendiente&&) = delete;
    ~Pendiente();

    // The move is done: appends the row under the lock and removes the note. On failure the note
    // stays for the next writer, and the reason is given.
    std::optional<std::string> confirma();
    // The same for several moves at once, in their order, with one write; empties the list.
    static std::optional<std::string> confirma(std::vector<Pendiente>& notas);
    // The move did not happen: removes the note.
    void anula();

private:
    Pendiente() = default;
    static std::optional<std::string> confirmaTodas(const std::vector<Pendiente*>& notas);
    void quitaNota();
    Asiento m_row;
    std::filesystem::path m_note;
    int m_fd = -1;
};

// Under the lock: drops every row of the batch whose origin is in the set, writes the rest in
// their order (also when nothing was dropped). Rows keep their paths as valid UTF-8
// (text::toValidUtf8); the given origins are compared in that same form.
std::optional<std::string> quitaTanda(const std::string& tanda, const std::set<std::string>& origenes);

// The undo's form: drops the rows of the moves that really came back. A record counts when its
// original place holds an item again and its moved place holds none; its row is the one of the
// batch with that origin and with that moved place as its ruta. Two applies within one minute share
// a batch id, and an item that did not come back keeps its row, so neither loses rows it still
// describes. Returns how many rows were dropped.
std::size_t quitaDeshechos(const std::string& tanda, const std::vector<FileOps::Trashed>& records);

// Rows whose lower-cased nombre, categoria, proyecto or motivo contain the query (lower-cased,
// blanks and tabs trimmed), newest first, at most `limite`. A query shorter than two characters
// after trimming finds nothing without reading the file. Texts are compared after canonical
// composition, so a decomposed accent matches a precomposed one; marks are not folded away.
std::vector<Asiento> busca(std::string_view query, std::size_t limite);

// Where a row's item is now, in the user's words: "En la papelera", "Documentos › Plumeta › …" or
// "Archivo (<current archive folder, home as ~>) › …".
std::string donde(const Asiento& row);

} // namespace Catalogo
} // namespace korvel
