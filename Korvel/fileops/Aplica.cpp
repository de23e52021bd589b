#include "Korvel/fileops/Aplica.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/fileops/MountedImages.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/fileops/Trash.h"

#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <system_error>

namespace korvel::FileOps {

namespace fs = std::filesystem;

std::optional<SafeMoveOptions> movimientoPrueba;

namespace {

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

std::string textoDe(const fs::path& path)
{
    return text::toValidUtf8(path.native());
}

// Whether `inner` lies in `root` or below it, both with every link resolved.
bool dentroDe(const fs::path& inner, const fs::path& root)
{
    std::error_code ec;
    fs::path a = fs::weakly_canonical(inner, ec);
    if (ec)
        return false;
    fs::path b = fs::weakly_canonical(root, ec);
    if (ec)
        return false;
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty() && std::next(bi) == b.end())
            break; // a trailing separator
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

bool ocupado(const fs::path& place)
{
    std::error_code ec;
    if (fs::exists(place, ec))
        return true;
    return fs::is_symlink(fs::symlink_status(place, ec));
}

// Everything one batch carries from its worker to its finishing step.
struct Lote {
    std::vector<Clasificado> items;
    fs::path root;
    std::string tanda;
    AplicaDone done;

    Outcome outcome;
    std::vector<Target> trashTargets;
    std::map<std::string, Ficha> trashFichas;      // by the item's path
    std::map<std::string, std::int64_t> trashSizes;
    std::vector<Asiento> rows;
};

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
        Asiento row;
        row.id = nuevoId();
        row.tanda = lote->tanda;
        row.nombre = textoDe(record.trashed.filename());
        row.origen = textoDe(origin->url);
        row.destino = std::string(ficha->second.destino.rawValue());
        row.categoria = ficha->second.categoria;
        row.proyecto = ficha->second.proyecto;
        row.motivo = ficha->second.motivo;
        row.bytes = size == lote->trashSizes.end() ? 0 : size->second;
        row.ruta = textoDe(record.trashed);
        row.estado = "papelera";
        lote->rows.push_back(std::move(row));
    }

    Catalogo::añade(lote->rows);
    dispatch::main([lote] { lote->done(std::move(lote->outcome), lote->tanda); });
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

    fs::path base = archivar ? archivoRaiz() : guardadoRaiz();
    fs::path folder = base / *categoria;
    if (proyecto)
        folder /= *proyecto;
    if (!dentroDe(folder, base))
        return reason::outsideItsRoot;

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return errnoText(ec.value());
    // A category folder that is a link elsewhere would file the item outside the root.
    if (!dentroDe(folder, base))
        return reason::outsideItsRoot;

    std::function<std::string(const std::string&)> clave;
    if (archivar)
        clave = [&ficha](const std::string& candidate) {
            return claveArchivo(ficha.categoria, ficha.proyecto, candidate);
        };
    std::string name = target.url.filename().native();
    SafeMoveOptions options = movimientoPrueba.value_or(SafeMoveOptions {});
    std::string free;
    std::int64_t bytes = 0;
    // A name taken between the choice and the move (another program) only costs another choice.
    for (int attempt = 0;; ++attempt) {
        free = nombreLibre(folder, name, clave, clavesTomadas);
        if (attempt == 0)
            bytes = tamaño(target.url);
        auto moved = safeMove(target.url, folder / free, options);
        if (moved.ok())
            break;
        if (moved.error().code() != EEXIST || attempt == 4)
            return moved.error().message();
    }

    fs::path destination = folder / free;
    lote.outcome.done.push_back(target.index);
    lote.outcome.trashed.push_back(Trashed { target.url, destination, target.position, false });
    Asiento row;
    row.id = nuevoId();
    row.tanda = lote.tanda;
    row.nombre = textoDe(free);
    row.origen = textoDe(target.url);
    row.destino = archivar ? "archivar" : "guardar";
    row.categoria = ficha.categoria;
    row.proyecto = ficha.proyecto;
    row.motivo = ficha.motivo;
    row.bytes = bytes;
    row.ruta = textoDe(destination);
    row.estado = archivar ? "archivado" : "guardado";
    lote.rows.push_back(std::move(row));
    return std::nullopt;
}

void trabaja(const std::shared_ptr<Lote>& lote)
{
    const std::vector<DiskImage> mounted = mountedImages();

    std::set<std::string> clavesTomadas;
    for (const Asiento& row : Catalogo::lee()) {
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
    lote->tanda = tandaDe(std::chrono::system_clock::now());
    lote->done = std::move(done);
    dispatch::global([lote] { trabaja(lote); });
}

std::string tandaDe(std::chrono::system_clock::time_point moment)
{
    std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm local {};
    localtime_r(&t, &local);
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

std::string nombreLibre(const fs::path& folder, const std::string& name,
                        const std::function<std::string(const std::string&)>& clave,
                        const std::set<std::string>& taken)
{
    auto libre = [&](const std::string& candidate) {
        if (ocupado(folder / candidate))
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
        std::string candidate = stem + " " + std::to_string(n) + extension;
        if (libre(candidate))
            return candidate;
    }
}

} // namespace korvel::FileOps
