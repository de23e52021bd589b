#include "Korvel/fileops/Catalogo.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/FileLock.h"
#include "Korvel/core/ReadFile.h"
#include "Korvel/core/SafeMove.h"
#include "Korvel/core/TempName.h"
#include "Korvel/core/WriteAll.h"
#include "Korvel/core/HomePath.h"
#include "Korvel/core/Text.h"
#include "Korvel/desktop/Protegidos.h"
#include "Korvel/fileops/CatalogoFormato.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/platform/UserDefaults.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::Catalogo {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<fs::path> urlPrueba;

namespace {

// A fresh upper-case version-4 UUID.
std::string nuevoId()
{
    static std::mutex lock;
    static std::mt19937_64 generator { std::random_device {}() ^ (std::random_device {}() << 1) };
    std::uint64_t hi, lo;
    {
        std::lock_guard guard(lock);
        hi = generator();
        lo = generator();
    }
    hi = (hi & ~0xF000ULL) | 0x4000ULL;                 // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL; // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    auto put = [&](std::uint64_t v, int from, int count) {
        for (int i = 0; i < count; ++i)
            out += hex[(v >> (60 - 4 * (from + i))) & 15];
    };
    put(hi, 0, 8);
    out += '-';
    put(hi, 8, 4);
    out += '-';
    put(hi, 12, 4);
    out += '-';
    put(lo, 0, 4);
    out += '-';
    put(lo, 4, 12);
    return out;
}

SerialQueue& cola()
{
    static SerialQueue queue("plumeta.catalogo");
    return queue;
}

// ---- Writing -----------------------------------------------------------------------------------

void appendString(std::string& out, std::string_view raw)
{
    static const char* hex = "0123456789abcdef";
    std::string valid = text::toValidUtf8(raw);
    out += '"';
    for (unsigned char c : valid) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void appendMember(std::string& out, bool& first, std::string_view key)
{
    out += first ? "\n" : ",\n";
    first = false;
    out += "    \"";
    out += key;
    out += "\" : ";
}

void appendRow(std::string& out, const Asiento& row)
{
    // Members in sorted key order.
    bool first = true;
    out += "  {";
    appendMember(out, first, "bytes");
    out += std::to_string(row.bytes);
    appendMember(out, first, "categoria");
    appendString(out, row.categoria);
    appendMember(out, first, "destino");
    appendString(out, row.destino);
    appendMember(out, first, "estado");
    appendString(out, row.estado);
    appendMember(out, first, "id");
    appendString(out, row.id);
    appendMember(out, first, "motivo");
    appendString(out, row.motivo);
    appendMember(out, first, "nombre");
    appendString(out, row.nombre);
    appendMember(out, first, "origen");
    appendString(out, row.origen);
    if (row.proyecto) {
        appendMember(out, first, "proyecto");
        appendString(out, *row.proyecto);
    }
    if (row.ruta) {
        appendMember(out, first, "ruta");
        appendString(out, *row.ruta);
    }
    appendMember(out, first, "tanda");
    appendString(out, row.tanda);
    out += "\n  }";
}

// ---- Reading -----------------------------------------------------------------------------------

// Builds the rows straight from the parser's events (no document tree: a catalogue of 100,000 rows
// is tens of megabytes). Any deviation from "an array of complete row objects" stops the parse.
class Lector final : public json::json_sax_t {
public:
    explicit Lector(std::vector<Asiento>& rows) : m_rows(rows) {}

    bool null() override { return scalar(Kind::null, nullptr, 0); }
    bool boolean(bool) override { return scalar(Kind::other, nullptr, 0); }
    bool number_integer(number_integer_t v) override { return scalar(Kind::integer, nullptr, v); }
    bool number_unsigned(number_unsigned_t v) override
    {
        if (v > static_cast<number_unsigned_t>(INT64_MAX))
            return scalar(Kind::other, nullptr, 0);
        return scalar(Kind::integer, nullptr, static_cast<std::int64_t>(v));
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other, nullptr, 0); }
    bool string(string_t& v) override { return scalar(Kind::text, &v, 0); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override
    {
        if (m_depth == 0)
            return false;
        if (m_depth == 1) {
            m_row = Asiento {};
            m_seen = 0;
            m_depth = 2;
            return true;
        }
        return nested();
    }
    bool end_object() override
    {
        if (m_depth == 2) {
            m_depth = 1;
            if (m_seen != allRequired)
                return false;
            m_rows.push_back(std::move(m_row));
            return true;
        }
        return unnest();
    }
    bool start_array(std::size_t) override
    {
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        if (m_depth == 1)
            return false;
        return nested();
    }
    bool end_array() override
    {
        if (m_depth == 1) {
            m_depth = 0;
            m_done = true;
            return true;
        }
        return unnest();
    }
    bool key(string_t& k) override
    {
        if (m_depth == 2)
            m_field = fieldOf(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool complete() const { return m_done; }

private:
    enum class Kind { null, integer, text, other };
    enum Field : unsigned {
        id = 1 << 0, tanda = 1 << 1, nombre = 1 << 2, origen = 1 << 3, destino = 1 << 4, categoria = 1 << 5,
        motivo = 1 << 6, bytes = 1 << 7, estado = 1 << 8, proyecto = 1 << 9, ruta = 1 << 10, unknown = 1 << 11,
    };
    static constexpr unsigned allRequired = id | tanda | nombre | origen | destino | categoria | motivo | bytes | estado;

    static Field fieldOf(const std::string& k)
    {
        static const std::pair<const char*, Field> names[] = {
            { "id", id }, { "tanda", tanda }, { "nombre", nombre }, { "origen", origen }, { "destino", destino },
            { "categoria", categoria }, { "motivo", motivo }, { "bytes", bytes }, { "estado", estado },
            { "proyecto", proyecto }, { "ruta", ruta },
        };
        for (const auto& [name, field] : names) {
            if (k == name)
                return field;
        }
        return unknown;
    }

    // A container as a value: only unknown keys may hold one, and it is skipped whole.
    bool nested()
    {
        if (m_depth == 2 && m_field != unknown)
            return false;
        ++m_depth;
        return true;
    }
    bool unnest()
    {
        --m_depth;
        return true;
    }

    bool scalar(Kind kind, std::string* text, std::int64_t number)
    {
        if (m_depth != 2)
            return m_depth > 2; // inside a skipped value; a bare value in the list is no row
        std::string* target = nullptr;
        std::optional<std::string>* optional = nullptr;
        switch (m_field) {
        case id: target = &m_row.id; break;
        case tanda: target = &m_row.tanda; break;
        case nombre: target = &m_row.nombre; break;
        case origen: target = &m_row.origen; break;
        case destino: target = &m_row.destino; break;
        case categoria: target = &m_row.categoria; break;
        case motivo: target = &m_row.motivo; break;
        case estado: target = &m_row.estado; break;
        case proyecto: optional = &m_row.proyecto; break;
        case ruta: optional = &m_row.ruta; break;
        case bytes:
            if (kind != Kind::integer)
                return false;
            m_row.bytes = number;
            m_seen |= bytes;
            return true;
        case unknown: return true;
        }
        if (optional) {
            if (kind == Kind::null)
                optional->reset();
            else if (kind == Kind::text)
                *optional = std::move(*text);
            else
                return false;
            return true;
        }
        if (kind != Kind::text)
            return false;
        *target = std::move(*text);
        m_seen |= m_field;
        return true;
    }

    std::vector<Asiento>& m_rows;
    Asiento m_row;
    unsigned m_seen = 0;
    Field m_field = unknown;
    int m_depth = 0;
    bool m_done = false;
};

enum class Estado { missing, ok, damaged };

struct Lectura {
    Estado estado = Estado::missing;
    std::vector<Asiento> rows;
};

// A run of rows of one decoded state, with the lower-cased search fields made by the first search
// that reaches it. States share their runs: an append makes a new state of the old runs and one more.
struct Trozo {
    std::vector<Asiento> rows;
    std::once_flag plegadoHecho;
    std::vector<std::array<std::string, 4>> plegados;
    std::vector<bool> conProyecto;
};

struct Identidad {
    fs::path file;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0; // no program can set it back, unlike the modification time
    bool operator==(const Identidad&) const = default;
};

Identidad identidadDe(const fs::path& file, const struct stat& st)
{
    return Identidad { file, st.st_dev, st.st_ino, st.st_size,
                       static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec };
}

// ---- The written form, across processes ----------------------------------------------------------
//
// Every write of this program leaves beside the file a stamp of the file it left: its identity and
// how many rows it holds in the written form. A process that finds the file as its stamp names it
// knows the file is in that form without decoding it, so even its first append costs what the rows
// weigh. The stamp is read and written only under the lock. A stamp that does not name the file as
// it is now (another program wrote it or touched it, a crash cut the stamp) is ignored, and the file
// is decoded as before.

fs::path selloFile(const fs::path& file)
{
    return file.parent_path() / ("." + file.filename().string() + ".forma");
}

std::string textoDeSello(const Identidad& id, std::size_t count)
{
    // Fixed widths: every stamp has the same length, so a new one is written over the old in place.
    return fmt::format("plumeta-catalogo 1 {:20} {:20} {:20} {:20} {:20} {:20} fin\n", id.device, id.inode, id.size,
                       id.modifiedNs, id.changedNs, count);
}

void sella(const Identidad& id, std::size_t count)
{
    const fs::path stamp = selloFile(id.file);
    const std::string text = textoDeSello(id, count);
    // Written in place without a sync: a stamp cut or mixed by a crash no longer names the file and
    // is ignored, and one lost names no file.
    int fd = ::open(stamp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   (st.st_size == static_cast<off_t>(text.size()) || ::ftruncate(fd, 0) == 0) &&
                   ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    if (!written)
        ::unlink(stamp.c_str());
    ::close(fd);
}

void quitaSello(const fs::path& file) { ::unlink(selloFile(file).c_str()); }

// The rows the stamp says the file holds, when it names the file as it is.
std::optional<std::size_t> selloDe(const Identidad& id)
{
    auto text = readRegularFile(selloFile(id.file), 4096);
    if (!text.ok())
        return std::nullopt;
    const std::string& t = text.value();
    const auto last = t.rfind(' ');
    if (last == std::string::npos)
        return std::nullopt;
    std::size_t count = 0;
    const auto first = t.rfind(' ', last - 1);
    if (first == std::string::npos)
        return std::nullopt;
    const auto* begin = t.data() + first + 1;
    const auto* end = t.data() + last;
    while (begin < end && *begin == ' ')
        ++begin;
    if (auto [ptr, ec] = std::from_chars(begin, end, count); ec != std::errc() || ptr != end)
        return std::nullopt;
    if (t != textoDeSello(id, count))
        return std::nullopt;
    return count;
}

// One decoded state of the file. Readers share it while the file stays as it was, so a search
// typed letter by letter decodes a large catalogue once, not at every letter.
struct Instantanea {
    Estado estado = Estado::missing;
    std::vector<std::shared_ptr<Trozo>> trozos;
    std::size_t count = 0;
    // The file is byte for byte what codifica writes for these rows, so rows can be appended to it
    // in place; known for a file this process wrote, or read in that form.
    bool exacta = false;
    // The file holds an append cut short: its complete rows are these, and the next writer writes
    // the whole file again.
    bool cortada = false;
    // Known from the stamp: the count and the form, not the rows (never shared with readers).
    bool sinFilas = false;
    std::optional<Identidad> id; // the file this state was read from or written as

    std::vector<Asiento> filas() const
    {
        std::vector<Asiento> out;
        out.reserve(count);
        for (const auto& t : trozos)
            out.insert(out.end(), t->rows.begin(), t->rows.end());
        return out;
    }
    void añadeTrozo(std::vector<Asiento> rows)
    {
        if (rows.empty())
            return;
        count += rows.size();
        auto t = std::make_shared<Trozo>();
        // Small runs are joined, so that a state made by a thousand single-row appends does not
        // carry a thousand runs; a run is copied only while it is small.
        constexpr std::size_t pequeño = 256;
        if (!trozos.empty() && trozos.back()->rows.size() + rows.size() <= pequeño) {
            t->rows = trozos.back()->rows;
            trozos.pop_back();
        }
        t->rows.insert(t->rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        trozos.push_back(std::move(t));
    }
};

std::mutex& cacheLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<Instantanea> cached;

void guarda(std::shared_ptr<Instantanea> state)
{
    std::lock_guard lock(cacheLock());
    cached = std::move(state);
}

std::shared_ptr<Instantanea> instantanea()
{
    fs::path file = url();
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return std::make_shared<Instantanea>();
    // A write either replaces the file as a whole (a new file renamed into place, by this process or
    // another) or appends to it in place, so its inode, size and modification time in nanoseconds
    // tell one state from the next.
    std::optional<Identidad> id;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        id = identidadDe(file, st);
    if (id) {
        std::lock_guard lock(cacheLock());
        if (cached && cached->id == id)
            return cached;
    }

    auto state = std::make_shared<Instantanea>();
    // Not blocking on a FIFO, never reading a folder: anything but a regular file is damaged.
    auto bytes = readRegularFile(file);
    if (!bytes.ok() && bytes.error().code() == ENOENT)
        return state;
    if (!bytes.ok()) {
        state->estado = Estado::damaged;
        return state;
    }
    auto leido = formato::lee(bytes.value());
    std::optional<std::vector<Asiento>> rows;
    if (leido.forma == formato::Forma::otra)
        rows = decodifica(bytes.value());
    else
        rows = std::move(leido.rows);
    if (!rows) {
        state->estado = Estado::damaged;
    } else {
        state->estado = Estado::ok;
        state->exacta = leido.forma == formato::Forma::exacta;
        state->cortada = leido.forma == formato::Forma::cortada;
        state->añadeTrozo(std::move(*rows));
    }
    // Kept only when what was read is a whole file of the size looked at: a file caught in the
    // middle of an append (by a reader of another process) is read again next time.
    if (id && !state->cortada && static_cast<off_t>(bytes.value().size()) == id->size) {
        state->id = id;
        guarda(state);
    }
    return state;
}

Lectura leeArchivo()
{
    auto state = instantanea();
    return Lectura { state->estado, state->filas() };
}

// Writes the rows over a file whose state is known. A damaged file is set aside first; when that
// fails the file stays and the rows are not written. Gives the reason of a failure.
std::optional<std::string> grabar(const std::vector<Asiento>& rows, Estado actual)
{
    fs::path file = url();
    if (actual == Estado::damaged && !setAsideDamaged(file))
        return "Catalogue not written: its damaged file could not be set aside";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (auto written = writeFileAtomically(file, codifica(rows)); !written.ok())
        return "Catalogue not written: " + written.error().message();
    // What was just written is the file's state: the next reader need not decode it again.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        auto state = std::make_shared<Instantanea>();
        state->estado = Estado::ok;
        state->exacta = true;
        state->id = identidadDe(file, st);
        state->añadeTrozo(rows);
        sella(*state->id, state->count);
        guarda(std::move(state));
    } else {
        quitaSello(file);
    }
    return std::nullopt;
}

// Appends rows to a file that holds exactly what codifica wrote for `state`: their text is written
// over the closing "\n]" (",\n" + rows + "\n]"), then synced. Cut anywhere, the file still reads as
// at least its old rows (CatalogoFormato.h); a write that fails puts the old end back at once.
// Gives none when the file is not as the state says (the caller writes the whole file instead),
// else the outcome: no failure, or its reason.
std::optional<std::optional<std::string>> añadeEnSitio(const std::shared_ptr<Instantanea>& state,
                                                       std::vector<Asiento> rows)
{
    if (!state->exacta || state->estado != Estado::ok || !state->id)
        return std::nullopt;
    if (rows.empty())
        return std::optional<std::string>(); // the file already holds exactly these rows
    const fs::path file = url();
    int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || identidadDe(file, st) != *state->id || st.st_size < 4) {
        ::close(fd);
        return std::nullopt;
    }
    const off_t at = st.st_size - 2;
    std::string text = state->count ? ",\n" : "";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i)
            text += ",\n";
        appendRow(text, rows[i]);
    }
    text += "\n]";
    std::size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!err && ::fdatasync(fd) != 0)
        err = errno;
    if (err) {
        // Back to the old end: shortening needs no space, and the two bytes lie in a block the
        // file already has.
        if (::ftruncate(fd, st.st_size) == 0 && ::pwrite(fd, "\n]", 2, at) == 2)
            ::fdatasync(fd);
        ::close(fd);
        guarda(nullptr);
        quitaSello(file);
        return std::optional<std::string>("Catalogue not written: " + std::error_code(err, std::generic_category()).message());
    }
    struct stat now {};
    const bool known = ::fstat(fd, &now) == 0;
    ::close(fd);
    auto next = std::make_shared<Instantanea>();
    next->estado = Estado::ok;
    next->exacta = true;
    next->sinFilas = state->sinFilas;
    next->trozos = state->trozos;
    next->count = state->count;
    next->añadeTrozo(std::move(rows));
    if (known) {
        next->id = identidadDe(file, now);
        sella(*next->id, next->count);
    } else {
        quitaSello(file);
    }
    // A state without its rows is no state for readers; they decode the file when they need it.
    guarda(known && !next->sinFilas ? next : nullptr);
    return std::optional<std::string>();
}

// What an append needs to know of the file: the shared state when it is the file's, else the
// stamp's word, else the decoded file.
std::shared_ptr<Instantanea> paraAñadir()
{
    const fs::path file = url();
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const Identidad id = identidadDe(file, st);
        {
            std::lock_guard lock(cacheLock());
            if (cached && cached->id == id)
                return cached;
        }
        if (auto count = selloDe(id)) {
            auto state = std::make_shared<Instantanea>();
            state->estado = Estado::ok;
            state->exacta = true;
            state->sinFilas = true;
            state->count = *count;
            state->id = id;
            return state;
        }
    }
    return instantanea();
}

// ---- Across processes ----------------------------------------------------------------------------

// The lock that every read-modify-write of the file holds, in this process and any other.
fs::path lockFile()
{
    fs::path file = url();
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}

// The temporary files of whole writes ("." + file name + ".tmp-XXXXXX", the atomic writer's).
std::string temporaryPrefix() { return "." + url().filename().string() + ".tmp-"; }

// The notes of rows whose moves are under way ("." + file name + ".pendiente-XXXXXX").
std::string notePrefix() { return "." + url().filename().string() + ".pendiente-"; }

// Runs a read-modify-write of the file under the serial queue and the file lock.
template <typename Change>
std::optional<std::string> bajoCandado(Change&& change)
{
    std::optional<std::string> failure;
    cola().sync([&] {
        std::error_code ec;
        fs::create_directories(url().parent_path(), ec);
        auto lock = FileLock::exclusive(lockFile());
        if (!lock.ok()) {
            failure = "Catalogue not written: " + lock.error().message();
            return;
        }
        failure = change();
    });
    return failure;
}

// A note whose writer is gone: its flock, held for as long as the writer lives, can be taken.
bool notaSinEscritor(const fs::path& note)
{
    int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool orphan = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return orphan;
}

// The notes that no living move holds any more, each with its row (none when it does not decode).
std::vector<std::pair<fs::path, std::optional<Asiento>>> notasHuerfanas()
{
    std::vector<std::pair<fs::path, std::optional<Asiento>>> out;
    const fs::path folder = url().parent_path();
    const std::string prefix = notePrefix();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        if (!notaSinEscritor(it->path()))
            continue;
        auto text = readRegularFile(it->path(), 1 << 20);
        std::optional<Asiento> row;
        if (text.ok())
            if (auto rows = decodifica(text.value()); rows && rows->size() == 1)
                row = std::move(rows->front());
        out.emplace_back(it->path(), std::move(row));
    }
    return out;
}

// Under the lock: the rows of moves that completed in a process that died before it could record
// them. A note whose destination exists is a completed move; any other was interrupted before it.
// Gives the notes to remove once the rows are written (a failed write keeps them for the next).
std::vector<fs::path> recuperaNotas(Lectura& lectura)
{
    // Every writer holds the lock while its temporary file exists: any still there is a killed one's.
    const std::string temporary = temporaryPrefix();
    std::error_code ec;
    for (fs::directory_iterator it(url().parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(temporary, 0) == 0) {
            std::error_code e;
            fs::remove(it->path(), e);
        }
    }

    std::set<std::string> ids;
    for (const auto& row : lectura.rows)
        ids.insert(row.id);
    std::vector<fs::path> done;
    for (auto& [note, row] : notasHuerfanas()) {
        if (row && row->ruta && fs::exists(fs::symlink_status(*row->ruta, ec))) {
            // A copy across disks that was in place while its source was being removed: what is
            // left of the source and identical to the copy goes now, so the item exists once.
            if (fs::exists(fs::symlink_status(row->origen, ec)))
                (void)finishMove(row->origen, *row->ruta);
            if (!ids.count(row->id)) {
                ids.insert(row->id);
                lectura.rows.push_back(std::move(*row));
            }
        }
        done.push_back(note);
    }
    return done;
}

// Whether a killed writer left anything for the next one to finish: a temporary file of a whole
// write, or the note of a row whose move it did not record.
bool hayRestos()
{
    const std::string temporary = temporaryPrefix();
    const std::string prefix = notePrefix();
    std::error_code ec;
    for (fs::directory_iterator it(url().parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(temporary, 0) == 0)
            return true;
        if (name.rfind(prefix, 0) != 0)
            continue;
        if (notaSinEscritor(it->path()))
            return true;
    }
    return false;
}

void quitaNotas(const std::vector<fs::path>& notes)
{
    for (const auto& note : notes) {
        std::error_code ec;
        fs::remove(note, ec);
    }
}

// Case-less, canonically composed form for matching.
std::string plegado(std::string_view s)
{
    // ASCII text lower-cases byte by byte exactly as the Unicode mapping does, and is already
    // composed; only other text needs the full mapping.
    std::string out(s);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return text::lower(s);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

fs::path url()
{
    if (urlPrueba)
        return *urlPrueba;
    return Protegidos::dir() / "catalogo.json";
}

std::string codifica(const std::vector<Asiento>& rows)
{
    if (rows.empty())
        return "[\n\n]";
    std::string out = "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i)
            out += ",\n";
        appendRow(out, rows[i]);
    }
    out += "\n]";
    return out;
}

Asiento filaDeMovimiento(const std::string& tanda, const Ficha& ficha, const fs::path& origen, const fs::path& ruta,
                         std::int64_t bytes, std::string estado)
{
    Asiento row;
    row.id = nuevoId();
    row.tanda = tanda;
    row.nombre = text::toValidUtf8(ruta.filename().native());
    row.origen = text::toValidUtf8(origen.native());
    row.destino = std::string(ficha.destino.rawValue());
    row.categoria = ficha.categoria;
    row.proyecto = ficha.proyecto;
    row.motivo = ficha.motivo;
    row.bytes = bytes;
    row.ruta = text::toValidUtf8(ruta.native());
    row.estado = std::move(estado);
    return row;
}

std::optional<std::vector<Asiento>> decodifica(std::string_view text)
{
    // The form this program writes is read in one pass; anything else by the general parser.
    if (auto leido = formato::lee(text); leido.forma == formato::Forma::exacta)
        return std::move(leido.rows);
    std::vector<Asiento> rows;
    Lector lector(rows);
    if (!json::sax_parse(text.begin(), text.end(), &lector) || !lector.complete())
        return std::nullopt;
    return rows;
}

std::vector<Asiento> lee()
{
    return instantanea()->filas();
}

std::optional<std::string> escribe(const std::vector<Asiento>& rows)
{
    return bajoCandado([&] { return grabar(rows, leeArchivo().estado); });
}

std::optional<std::string> añade(const std::vector<Asiento>& rows)
{
    return bajoCandado([&] {
        if (!hayRestos())
            if (auto done = añadeEnSitio(paraAñadir(), rows))
                return *done;
        Lectura lectura = leeArchivo();
        auto notes = recuperaNotas(lectura);
        lectura.rows.insert(lectura.rows.end(), rows.begin(), rows.end());
        auto failure = grabar(lectura.rows, lectura.estado);
        if (!failure)
            quitaNotas(notes);
        return failure;
    });
}

std::optional<std::string> recupera()
{
    if (notasHuerfanas().empty())
        return std::nullopt;
    return añade({});
}

Pendiente::Pendiente(Pendiente&& other) noexcept
    : m_row(std::move(other.m_row)), m_note(std::move(other.m_note)), m_fd(std::exchange(other.m_fd, -1))
{
}

Pendiente::~Pendiente() { anula(); }

Pendiente Pendiente::anota(Asiento row)
{
    Pendiente p;
    p.m_row = std::move(row);
    const fs::path folder = url().parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string text = codifica({ p.m_row });
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path note = folder / (notePrefix() + tempNameSuffix());
        int fd = ::open(note.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        ::flock(fd, LOCK_EX);
        // No fsync: the note must outlive a killed process, which the kernel's cache does; a power
        // cut may as well undo the move itself, which is not synced either.
        if (writeAll(fd, text) != 0) {
            ::unlink(note.c_str());
            ::close(fd);
            break;
        }
        p.m_note = note;
        p.m_fd = fd;
        break;
    }
    return p;
}

std::optional<std::string> Pendiente::confirma()
{
    std::vector<Pendiente*> one { this };
    return confirmaTodas(one);
}

std::optional<std::string> Pendiente::confirma(std::vector<Pendiente>& notas)
{
    std::vector<Pendiente*> all;
    for (auto& n : notas)
        all.push_back(&n);
    auto failure = confirmaTodas(all);
    notas.clear();
    return failure;
}

std::optional<std::string> Pendiente::confirmaTodas(const std::vector<Pendiente*>& notas)
{
    if (notas.empty())
        return std::nullopt;
    auto failure = bajoCandado([&] {
        if (!hayRestos()) {
            std::vector<Asiento> rows;
            for (const Pendiente* n : notas)
                rows.push_back(n->m_row);
            if (auto done = añadeEnSitio(paraAñadir(), std::move(rows))) {
                if (!*done) // still under the lock: no other writer records these rows a second time
                    for (Pendiente* n : notas)
                        n->quitaNota();
                return *done;
            }
        }
        Lectura lectura = leeArchivo();
        auto orphans = recuperaNotas(lectura);
        for (const Pendiente* n : notas)
            lectura.rows.push_back(n->m_row);
        auto failure = grabar(lectura.rows, lectura.estado);
        if (!failure) {
            quitaNotas(orphans);
            // Still under the lock: no other writer records these rows a second time.
            for (Pendiente* n : notas)
                n->quitaNota();
        }
        return failure;
    });
    // Rows that could not be written stay noted; the next writer records them when their moves
    // are there.
    for (Pendiente* n : notas) {
        if (n->m_fd >= 0)
            ::close(n->m_fd);
        n->m_fd = -1;
        n->m_note.clear();
    }
    return failure;
}

void Pendiente::anula()
{
    quitaNota();
}

void Pendiente::quitaNota()
{
    if (!m_note.empty())
        ::unlink(m_note.c_str());
    m_note.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<std::string> quitaTanda(const std::string& tanda, const std::set<std::string>& origenes)
{
    std::set<std::string> validos;
    for (const auto& o : origenes)
        validos.insert(text::toValidUtf8(o));
    return bajoCandado([&] {
        Lectura lectura = leeArchivo();
        std::vector<Asiento> kept;
        kept.reserve(lectura.rows.size());
        for (auto& row : lectura.rows) {
            if (row.tanda == tanda && validos.count(row.origen))
                continue;
            kept.push_back(std::move(row));
        }
        return grabar(kept, lectura.estado);
    });
}

std::size_t quitaDeshechos(const std::string& tanda, const std::vector<FileOps::Trashed>& records)
{
    std::set<std::pair<std::string, std::string>> undone;
    for (const auto& r : records) {
        std::error_code ec;
        bool back = fs::exists(fs::symlink_status(r.original, ec));
        bool gone = !fs::exists(fs::symlink_status(r.trashed, ec));
        if (back && gone)
            undone.emplace(text::toValidUtf8(r.original.string()), text::toValidUtf8(r.trashed.string()));
    }
    std::size_t dropped = 0;
    (void)bajoCandado([&] {
        Lectura lectura = leeArchivo();
        std::vector<Asiento> kept;
        kept.reserve(lectura.rows.size());
        for (auto& row : lectura.rows) {
            if (row.tanda == tanda && row.ruta && undone.count({ row.origen, *row.ruta })) {
                ++dropped;
                continue;
            }
            kept.push_back(std::move(row));
        }
        auto failure = grabar(kept, lectura.estado);
        if (failure)
            dropped = 0;
        return failure;
    });
    return dropped;
}

std::vector<Asiento> busca(std::string_view query, std::size_t limite)
{
    std::string q(trimBlanks(plegado(query)));
    if (text::graphemeCount(q) < 2)
        return {};
    auto state = instantanea();
    // Both sides are lower-cased and composed, so a byte search is a search by scalar values.
    auto has = [&q](const std::string& field) { return field.find(q) != std::string::npos; };
    std::vector<Asiento> found;
    for (std::size_t k = state->trozos.size(); k-- > 0 && found.size() < limite;) {
        Trozo& t = *state->trozos[k];
        // Each run is folded once, by the first search that reaches it: after an append only the
        // new rows are.
        std::call_once(t.plegadoHecho, [&t] {
            t.plegados.reserve(t.rows.size());
            t.conProyecto.reserve(t.rows.size());
            for (const Asiento& row : t.rows) {
                t.plegados.push_back({ plegado(row.nombre), plegado(row.categoria),
                                       row.proyecto ? plegado(*row.proyecto) : std::string(), plegado(row.motivo) });
                t.conProyecto.push_back(row.proyecto.has_value());
            }
        });
        for (std::size_t i = t.rows.size(); i-- > 0 && found.size() < limite;) {
            const auto& f = t.plegados[i];
            if (has(f[0]) || has(f[1]) || (t.conProyecto[i] && has(f[2])) || has(f[3]))
                found.push_back(t.rows[i]);
        }
    }
    return found;
}

std::string donde(const Asiento& row)
{
    std::string tail = row.categoria;
    if (row.proyecto)
        tail += " › " + *row.proyecto;
    if (row.estado == "papelera")
        return "En la papelera";
    if (row.estado == "guardado")
        return "Documentos › Plumeta › " + tail;
    std::string folder = text::toValidUtf8(abbreviateHome(FileOps::archivoRaiz().string()));
    return "Archivo (" + folder + ") › " + tail;
}

} // namespace korvel::Catalogo
