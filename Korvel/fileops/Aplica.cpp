#include "Korvel/fileops/Aplica.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Fd.h"
#include "Korvel/core/Text.h"
#include "Korvel/core/TimeStamp.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/fileops/Trash.h"

#include <algorithm>
#include <utility>

#include <cerrno>
#include <climits>
#include <ctime>
#include <map>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::FileOps {

namespace fs = std::filesystem;

std::optional<SafeMoveOptions> movimientoPrueba;

namespace {

std::string textoDe(const fs::path& path)
{
    return text::toValidUtf8(path.native());
}

// Something is at the name in the folder: an entry of any kind, a dangling link too. A name the file
// system refuses as too long counts as taken, so that a shorter one is tried.
bool ocupado(int folder, const std::string& name)
{
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    return errno != ENOENT;
}

Fd abreCarpeta(const fs::path& folder)
{
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The folder `name` inside `parent`, made when missing, opened without following a link: a category
// or project folder swapped for a link can lead nowhere else.
Fd subcarpeta(int parent, const std::string& name, int& error)
{
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        error = errno;
        return Fd();
    }
    Fd c(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!c)
        error = errno;
    return c;
}

bool mismaCarpeta(int fd, const fs::path& path)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Temporary copies that a killed process left in the keep and archive folders, down to the project
// folders.
void limpiaCopiasAbandonadas(const fs::path& base)
{
    Fd root = abreCarpeta(base);
    if (!root)
        return;
    removeAbandonedCopies(root.get());
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!it->is_directory(e) || it->is_symlink(e))
            continue;
        Fd categoria(::openat(root.get(), it->path().filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!categoria)
            continue;
        removeAbandonedCopies(categoria.get());
        std::error_code ec2;
        for (fs::directory_iterator p(it->path(), ec2), pend; !ec2 && p != pend; p.increment(ec2)) {
            if (!p->is_directory(e) || p->is_symlink(e))
                continue;
            Fd proyecto(::openat(categoria.get(), p->path().filename().c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (proyecto)
                removeAbandonedCopies(proyecto.get());
        }
    }
}

// Everything one batch carries from its worker to its finishing step.
struct Lote {
    std::vector<Clasificado> items;
    fs::path root;
    std::optional<std::pair<dev_t, ino_t>> rootIdentity; // the desktop folder when the call was made
    Fd rootFd;
    std::vector<Asiento> catalogo;                        // as it was when the worker started
    std::vector<Catalogo::Pendiente> sinEscribir;         // rows of completed moves, noted, not yet written
    std::chrono::steady_clock::time_point escrito = std::chrono::steady_clock::now();
    std::string tanda;
    AplicaDone done;

    Outcome outcome;
    std::vector<Target> trashTargets;
    std::map<std::string, Ficha> trashFichas;      // by the item's path
    std::map<std::string, std::int64_t> trashSizes;
    std::vector<Asiento> rows;
};

void anotaProblema(Outcome& outcome, const std::string& problem)
{
    if (std::find(outcome.problems.begin(), outcome.problems.end(), problem) == outcome.problems.end())
        outcome.problems.push_back(problem);
}

void termina(const std::shared_ptr<Lote>& lote, Outcome trashOutcome)
{
    Outcome& outcome = lote->outcome;
    outcome.done.insert(outcome.done.end(), trashOutcome.done.begin(), trashOutcome.done.end());
    outcome.failed.insert(outcome.failed.end(), trashOutcome.failed.begin(), trashOutcome.failed.end());
    outcome.trashed.insert(outcome.trashed.end(), trashOutcome.trashed.begin(), trashOutcome.trashed.end());

    for (const Trashed& record : trashOutcome.trashed) {
        auto ficha = lote->trashFichas.find(record.original.native());
        if (ficha == lote->trashFichas.end())
            continue;
        const Target* origin = nullptr;
        for (const Target& t : lote->trashTargets) {
            if (t.url == record.original) {
                origin = &t;
                break;
            }
        }
        if (!origin)
            continue;
        auto size = lote->trashSizes.find(record.original.native());
        const std::int64_t bytes = size == lote->trashSizes.end() ? 0 : size->second;
        auto row = Catalogo::filaDeMovimiento(lote->tanda, ficha->second, origin->url, record.trashed, bytes, "papelera");
        lote->rows.push_back(std::move(row));
    }

    if (auto failure = Catalogo::añade(lote->rows))
        anotaProblema(lote->outcome, *failure);
    dispatch::main([lote] { lote->done(std::move(lote->outcome), lote->tanda); });
}

void escribeFilas(Lote& lote)
{
    if (auto failure = Catalogo::Pendiente::confirma(lote.sinEscribir))
        anotaProblema(lote.outcome, *failure);
    lote.escrito = std::chrono::steady_clock::now();
}

// The reason of a folder whose complete copy is in place while part of it stayed on the desktop.
std::string quedóAtrás(const fs::path& destination, const Error& error)
{
    std::string reason = "Copied to " + textoDe(destination) + ", but part stayed on the desktop: " +
                         text::toValidUtf8(error.detail());
    if (error.code())
        reason += " (" + errnoText(error.code()) + ")";
    return reason;
}

// A folder left behind by an earlier move whose copy is still whole: the row that filed it.
const Asiento* copiaAnterior(const Lote& lote, const Target& target)
{
    const std::string origen = textoDe(target.url);
    for (auto it = lote.catalogo.rbegin(); it != lote.catalogo.rend(); ++it) {
        std::error_code ec;
        if (it->origen == origen && it->ruta && it->estado != "papelera" &&
            fs::is_directory(fs::symlink_status(*it->ruta, ec)))
            return &*it;
    }
    return nullptr;
}

// Moves one keep or archive item; gives the failure reason, or none when it was moved.
std::optional<std::string> mueve(Lote& lote, const Clasificado& item, bool archivar, bool archivoDisponible,
                                 const std::set<std::string>& clavesTomadas)
{
    const Target& target = item.target;
    const Ficha& ficha = item.ficha;
    if (isCloudOnly(target.url))
        return reason::soloEnICloud;
    if (archivar && !archivoDisponible)
        return reason::sinArchivo;

    auto categoria = nombreDeCarpeta(ficha.categoria);
    std::optional<std::string> proyecto;
    if (ficha.proyecto) {
        proyecto = nombreDeCarpeta(*ficha.proyecto);
        if (!proyecto)
            return reason::unsafeFolderName;
    }
    if (!categoria)
        return reason::unsafeFolderName;

    // The desktop folder must still be the one the batch started with: a folder swapped for a link
    // during the run files nothing from elsewhere.
    if (!lote.rootFd || !mismaCarpeta(lote.rootFd.get(), lote.root))
        return std::string(reason::notOnDesktop);
    const std::string name = target.url.filename().native();

    // A folder that an earlier move copied whole and could not remove whole: finish that move
    // instead of filing a second copy.
    if (const Asiento* earlier = copiaAnterior(lote, target)) {
        fs::path copy = *earlier->ruta;
        Fd copyFolder = abreCarpeta(copy.parent_path());
        if (copyFolder) {
            auto finished = finishMoveAt(lote.rootFd.get(), name, copyFolder.get(), copy.filename().native());
            if (finished.ok()) {
                lote.outcome.done.push_back(target.index);
                return std::nullopt;
            }
            if (finished.error().operation() == "remove source")
                return quedóAtrás(copy, finished.error());
        }
    }

    fs::path base = archivar ? archivoRaiz() : guardadoRaiz();
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec)
        return errnoText(ec.value());
    Fd folderFd = abreCarpeta(base);
    if (!folderFd)
        return errnoText(errno);
    fs::path folder = base / *categoria;
    int error = 0;
    folderFd = subcarpeta(folderFd.get(), *categoria, error);
    if (folderFd && proyecto) {
        folder /= *proyecto;
        folderFd = subcarpeta(folderFd.get(), *proyecto, error);
    }
    if (!folderFd) {
        // A category or project folder that is a link elsewhere would file the item outside the root.
        if (error == ELOOP || error == ENOTDIR)
            return reason::outsideItsRoot;
        return errnoText(error);
    }

    std::function<std::string(const std::string&)> clave;
    if (archivar)
        clave = [&ficha](const std::string& candidate) {
            return claveArchivo(ficha.categoria, ficha.proyecto, candidate);
        };
    SafeMoveOptions options = movimientoPrueba.value_or(SafeMoveOptions {});
    // A relative link keeps pointing at its target from its new folder.
    options.absoluteLinks = true;
    std::int64_t bytes = tamaño(target.url);

    auto rowFor = [&](const std::string& free) {
        return Catalogo::filaDeMovimiento(lote.tanda, ficha, target.url, folder / free, bytes,
                                          archivar ? "archivado" : "guardado");
    };
    auto recorded = [&](const std::string& free, Catalogo::Pendiente& note) {
        lote.outcome.trashed.push_back(Trashed { target.url, folder / free, target.position, false });
        lote.sinEscribir.push_back(std::move(note));
        // One catalogue write per quarter of a second (or per 64 rows, each note holding a
        // descriptor), not per move: a kill meanwhile leaves the notes.
        if (lote.sinEscribir.size() >= 64 ||
            std::chrono::steady_clock::now() - lote.escrito >= std::chrono::milliseconds(250))
            escribeFilas(lote);
    };

    // A name taken between the choice and the move (another program) only costs another choice.
    for (int attempt = 0;; ++attempt) {
        std::string free = nombreLibre(folderFd.get(), name, clave, clavesTomadas);
        // The row is noted before the move, so a kill right after the move still leaves its row.
        auto note = Catalogo::Pendiente::anota(rowFor(free));
        auto moved = safeMoveAt(lote.rootFd.get(), name, folderFd.get(), free, options);
        if (moved.ok()) {
            lote.outcome.done.push_back(target.index);
            recorded(free, note);
            return std::nullopt;
        }
        struct stat st {};
        if (moved.error().operation() == "remove source" &&
            ::fstatat(folderFd.get(), free.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            // The whole folder is filed, part of it could not leave the desktop: both are recorded.
            recorded(free, note);
            return quedóAtrás(folder / free, moved.error());
        }
        note.anula();
        if (moved.error().code() != EEXIST || attempt == 4)
            return moved.error().message();
    }
}

void trabaja(const std::shared_ptr<Lote>& lote)
{
    const std::vector<DiskImage> mounted = DiskImageReport::mounted();

    // What an earlier process killed in the middle of a batch left: the rows of its completed moves
    // and its half-made copies.
    if (auto failure = Catalogo::recupera())
        anotaProblema(lote->outcome, *failure);
    limpiaCopiasAbandonadas(guardadoRaiz());
    limpiaCopiasAbandonadas(archivoRaiz());

    lote->rootFd = abreCarpeta(lote->root);
    if (lote->rootFd && lote->rootIdentity) {
        struct stat st {};
        if (::fstat(lote->rootFd.get(), &st) != 0 || st.st_dev != lote->rootIdentity->first ||
            st.st_ino != lote->rootIdentity->second)
            lote->rootFd.reset();
    }

    lote->catalogo = Catalogo::lee();
    std::set<std::string> clavesTomadas;
    for (const Asiento& row : lote->catalogo) {
        if (row.destino == "archivar")
            clavesTomadas.insert(claveArchivo(row.categoria, row.proyecto, row.nombre));
    }
    // A chosen folder reached through a link counts only while the link leads somewhere: a link
    // to an unplugged disk is a missing archive, not a place to create one.
    std::error_code ec;
    const bool archivoDisponible = archivoRaizPrueba.has_value() || !archivoElegido() ||
                                   fs::exists(archivoRaiz(), ec);

    std::vector<Target> targets;
    targets.reserve(lote->items.size());
    for (const Clasificado& item : lote->items) {
        targets.push_back(item.target);
        if (auto refused = refusal(item.target, lote->root, mounted)) {
            lote->outcome.failed.push_back({ item.target.index, *refused });
            continue;
        }
        switch (item.ficha.destino) {
        case Destino::dejar:
            break;
        case Destino::basura:
            lote->trashTargets.push_back(item.target);
            lote->trashFichas.insert_or_assign(item.target.url.native(), item.ficha);
            lote->trashSizes.insert_or_assign(item.target.url.native(), tamaño(item.target.url));
            break;
        case Destino::guardar:
        case Destino::archivar:
            if (auto failed = mueve(*lote, item, item.ficha.destino == Destino::archivar, archivoDisponible,
                                    clavesTomadas))
                lote->outcome.failed.push_back({ item.target.index, *failed });
            break;
        }
    }
    escribeFilas(*lote);
    log("clasifica", lote->outcome, targets);

    if (lote->trashTargets.empty()) {
        termina(lote, Outcome {});
        return;
    }
    trash(lote->trashTargets, lote->root, [lote](Outcome trashOutcome) {
        dispatch::global([lote, trashOutcome = std::move(trashOutcome)]() mutable {
            termina(lote, std::move(trashOutcome));
        });
    });
}

} // namespace

void aplica(std::vector<Clasificado> items, fs::path root, AplicaDone done)
{
    auto lote = std::make_shared<Lote>();
    lote->items = std::move(items);
    lote->root = std::move(root);
    struct stat st {};
    if (::stat(lote->root.c_str(), &st) == 0)
        lote->rootIdentity = std::make_pair(st.st_dev, st.st_ino);
    lote->tanda = tandaDe(std::chrono::system_clock::now());
    lote->done = std::move(done);
    dispatch::global([lote] { trabaja(lote); });
}

std::string tandaDe(std::chrono::system_clock::time_point moment)
{
    const std::tm local = TimeStamp::localFields(moment);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H.%M", &local);
    return buffer;
}

std::int64_t tamaño(const fs::path& item)
{
    std::error_code ec;
    auto status = fs::symlink_status(item, ec);
    if (ec || !fs::exists(status))
        return 0;
    auto own = [](const fs::directory_entry& entry) -> std::int64_t {
        std::error_code e;
        auto s = entry.symlink_status(e);
        if (e)
            return 0;
        if (fs::is_symlink(s)) {
            auto target = fs::read_symlink(entry.path(), e);
            return e ? 0 : static_cast<std::int64_t>(target.native().size());
        }
        if (fs::is_regular_file(s)) {
            auto size = entry.file_size(e);
            return e ? 0 : static_cast<std::int64_t>(size);
        }
        return 0;
    };
    if (!fs::is_directory(status))
        return own(fs::directory_entry(item, ec));
    // Folder by folder: one that cannot be listed adds nothing and the walk goes on with the others;
    // only a folder that cannot be listed at all gives 0.
    std::int64_t total = 0;
    std::vector<fs::path> folders {item};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        fs::directory_iterator it(folder, ec);
        if (ec) {
            if (folder == item)
                return 0;
            continue;
        }
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec)
                break;
            total += own(*it);
            std::error_code e;
            if (it->is_directory(e) && !it->is_symlink(e))
                folders.push_back(it->path());
        }
    }
    return total;
}

std::optional<std::string> nombreDeCarpeta(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    std::string safe(name);
    for (char& c : safe) {
        if (c == '/' || c == '\0')
            c = '-';
    }
    return safe;
}

std::string claveArchivo(std::string_view categoria, const std::optional<std::string>& proyecto,
                         std::string_view nombre)
{
    std::string key(categoria);
    key += '/';
    if (proyecto)
        key += *proyecto;
    key += '/';
    key += nombre;
    return text::lower(key);
}

namespace {

// At most `limit` bytes of `text`, cut at a character boundary.
std::string recortaBytes(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace

std::string nombreLibre(int folder, const std::string& name,
                        const std::function<std::string(const std::string&)>& clave,
                        const std::set<std::string>& taken)
{
    auto libre = [&](const std::string& candidate) {
        if (candidate.size() > NAME_MAX || ocupado(folder, candidate))
            return false;
        return !(clave && taken.count(clave(candidate)));
    };
    if (libre(name))
        return name;
    // The last extension as the path functions define it: a name whose only dot leads has none,
    // and a trailing dot is no extension either.
    std::string stem = name;
    std::string extension;
    fs::path asPath(name);
    std::string ext = asPath.extension().native();
    if (ext.size() > 1) {
        stem = asPath.stem().native();
        extension = ext; // with its dot
    }
    for (std::uint64_t n = 2;; ++n) {
        std::string counter = " " + std::to_string(n);
        // A name at the file-name limit gives up the end of its stem (at a character boundary) so
        // that the counter and the extension still fit.
        std::string candidate = stem + counter + extension;
        if (candidate.size() > NAME_MAX) {
            const std::size_t room = NAME_MAX > counter.size() + extension.size()
                                         ? NAME_MAX - counter.size() - extension.size() : 0;
            candidate = recortaBytes(stem, room) + counter + recortaBytes(extension, NAME_MAX - counter.size());
            candidate = recortaBytes(candidate, NAME_MAX);
        }
        if (libre(candidate))
            return candidate;
    }
}

} // namespace korvel::FileOps
