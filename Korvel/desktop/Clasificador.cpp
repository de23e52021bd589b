/*
 * Decides what happens to one desktop item and words the reason for it. The clasifica overloads
 * differ only in where the clock, the lists and the item's own date come from; they end in
 * clasificaCon, which works out category and project first and then returns at the first rule that
 * fits. Shortcut scripts leave that chain early for atajo, which judges by name marks and usage
 * instead of age. Because the first match also wins in categoria and proyecto, moving a rule
 * changes results. The project list is parsed on first use and shared from then on.
 */
#include "Korvel/desktop/Clasificador.h"

#include "Korvel/core/Text.h"
#include "Korvel/core/TimeStamp.h"
#include "Korvel/desktop/Protegidos.h"
#include "Korvel/platform/FileFacts.h"
#include "Korvel/platform/UsageSource.h"

#include <fmt/format.h>

#include <ctime>
#include <initializer_list>

namespace korvel::Clasificador {

namespace fs = std::filesystem;

const std::vector<std::string> proyectosPorDefecto = {
    "# Proyecto = palabras que lo delatan en el nombre del archivo (separadas por comas). El primero que encaje gana.",
    "# Plumeta ordena lo de cada proyecto en su propia carpeta. Quita la # de delante y pon los tuyos, por ejemplo:",
    "# Boda de Ana = boda, ana y luis",
    "# Reforma de la cocina = cocina, reforma, presupuesto obra",
    "# Declaración de la renta = renta, irpf, hacienda, aeat",
};

namespace {

// These are in seconds, to be compared with secondsBetween. A month is a fixed 30 days (30 × 86400
// = 2592000), whatever the calendar says.
constexpr double dia = 86400;
constexpr double dosDias = 172800;
constexpr double semana = 604800;
constexpr double mes = 2592000;

// These strings must stay identical to the ones categoria returns. If one differs, its items miss
// the papers rule and are judged by age instead.
const std::set<std::string_view> papeles { "Facturas y bancos", "Presupuestos y contratos", "Logos y marca" };

// Does the text contain any of the words? Stops at the first word found.
bool tiene(const std::string& text, std::initializer_list<std::string_view> words)
{
    for (auto w : words)
        if (text::contains(text, w))
            return true;
    return false;
}

bool empieza(const std::string& text, std::initializer_list<std::string_view> words)
{
    for (auto w : words)
        if (std::string_view(text).starts_with(w))
            return true;
    return false;
}

bool isOneOf(const std::string& ext, std::initializer_list<std::string_view> list)
{
    for (auto e : list)
        if (ext == e)
            return true;
    return false;
}

// Negative when `earlier` is in fact the later one, so a date in the future passes any "less than"
// age test.
double secondsBetween(Clock::time_point later, Clock::time_point earlier)
{
    return std::chrono::duration<double>(later - earlier).count();
}

std::string diaMes(Clock::time_point t)
{
    const std::tm tm = TimeStamp::localFields(t);
    // tm_mon counts from 0, hence the + 1: 5 March has tm_mon 2 and gives "05/03".
    return fmt::format("{:02}/{:02}", tm.tm_mday, tm.tm_mon + 1);
}

// The name of the item on disk, as UTF-8 text in NFC.
std::string nameOf(const fs::path& url) { return text::nfc(url.filename().string()); }

// Only the last suffix counts, without its dot: "Foto.JPG" gives "jpg", "copia.tar.gz" gives "gz".
// A name such as ".bashrc" has no extension for std::filesystem and gives an empty string.
std::string extensionOf(const fs::path& url)
{
    std::string ext = url.filename().extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return text::lower(ext);
}

Ficha atajo(const fs::path& url, const std::string& NAME, const std::optional<UsoMD>& given, Clock::time_point now,
            Ficha card)
{
    auto with = [&](Destino d, std::string motivo) {
        card.destino = d;
        card.motivo = std::move(motivo);
        return card;
    };
    // The marks are upper case, so NAME must be too. They come before the usage test: a script
    // marked as done goes to the Trash however often it was used, and no usage is looked up for
    // it.
    for (auto marca : marcasDeHecho)
        if (text::contains(NAME, marca))
            return with(Destino::basura, "Acceso ya resuelto o descartado");
    UsoMD u = given ? *given : uso(url);
    // Under three days of use a script counts as a one-off. Used on 2 days and last opened 30 h
    // ago (108000 s > 86400) it goes to the Trash; opened 20 h ago it stays. From 3 days on it
    // stays, however old the last use is.
    if (u.dias < 3) {
        if (!u.ultimo)
            return with(Destino::dejar, "Pendiente: aún no lo has abierto");
        if (secondsBetween(now, *u.ultimo) > dia)
            return with(Destino::basura, "Ya lo usaste el " + diaMes(*u.ultimo));
        return with(Destino::dejar, "Lo abriste hace menos de 24 h");
    }
    return with(Destino::dejar, fmt::format("Herramienta que usas a menudo ({} días)", u.dias));
}

} // namespace

std::vector<Proyecto> parseaProyectos(const std::vector<std::string>& entries)
{
    std::vector<Proyecto> out;
    for (const auto& entry : entries) {
        std::vector<std::string> pieces;
        // Splits at the first "=" only, so a later one belongs to the keywords: "A = b = c" gives
        // "A " and " b = c".
        auto eq = entry.find('=');
        if (eq == std::string::npos) {
            pieces.push_back(entry);
        } else {
            if (eq > 0)
                pieces.push_back(entry.substr(0, eq));
            if (eq + 1 < entry.size())
                pieces.push_back(entry.substr(eq + 1));
        }
        // An entry with no "=", or with nothing before or after it, yields fewer than two pieces
        // and is dropped.
        if (pieces.size() != 2)
            continue;
        Proyecto p;
        p.nombre = Protegidos::recorta(pieces[0]);
        std::string keys = Protegidos::recorta(pieces[1]);
        std::size_t pos = 0;
        // Moving pos past the comma ends the loop even after the last key: "boda,ana" has size 8,
        // the commas are taken at 4 and then 8, and pos becomes 9. Empty keys, as in "a,,b", are
        // skipped.
        while (pos <= keys.size()) {
            std::size_t comma = keys.find(',', pos);
            if (comma == std::string::npos)
                comma = keys.size();
            std::string key = keys.substr(pos, comma - pos);
            pos = comma + 1;
            if (key.empty())
                continue;
            key = text::lower(Protegidos::recorta(key));
            if (!key.empty())
                p.claves.push_back(std::move(key));
        }
        // A project left without keywords is still listed, but proyecto can never match it.
        out.push_back(std::move(p));
    }
    return out;
}

const std::vector<Proyecto>& proyectos()
{
    // Initialised once, even with several threads calling, and returned by reference; changes to
    // the file are not seen until the next start.
    static const std::vector<Proyecto> list = parseaProyectos(Protegidos::lista("proyectos.txt", proyectosPorDefecto));
    return list;
}

// Listas holds references, so whatever it is built from must outlive it.
Listas listas() { return { Protegidos::nombres(), proyectos() }; }

std::optional<std::string> proyecto(const std::string& name) { return proyecto(name, proyectos()); }

std::optional<std::string> proyecto(const std::string& name, const std::vector<Proyecto>& projects)
{
    std::string normal = text::lower(name);
    // With separators turned into blanks, a keyword of several words also fits file-style names:
    // "Ana_y_Luis.jpg" becomes "ana y luis.jpg" and contains "ana y luis".
    for (char& c : normal)
        if (c == '-' || c == '_')
            c = ' ';
    // Projects are the outer loop, so the order of the list decides, not the position of the
    // keyword in the name.
    for (const auto& p : projects)
        for (const auto& key : p.claves)
            if (text::contains(normal, key))
                return p.nombre;
    return std::nullopt;
}

std::string categoria(const std::string& name, const std::string& ext, Kind kind, bool isDir)
{
    return categoria(name, ext, kind, isDir, proyectos());
}

std::string categoria(const std::string& name, const std::string& ext, Kind kind, bool isDir,
                      const std::vector<Proyecto>& projects)
{
    // Name words outrank most extensions: "factura_logo.png" is an invoice, not a logo, and
    // "presupuesto.dmg" is not an installer. Stems such as "financiaci" are cut before the accent,
    // so "financiación" and "financiacion" both match.
    const std::string low = text::lower(name);
    if (isOneOf(ext, { "command", "sh" }))
        return "Accesos directos";
    if (tiene(low, { "factura", "justificante", "irpf", "banco", "financiaci", "recibo", "nómina", "nomina",
                     "hacienda", "aeat", "extracto", "préstamo", "prestamo", "seguro", "póliza", "poliza" }))
        return "Facturas y bancos";
    if (tiene(low, { "presupuesto", "contrato", "propuesta", "licitaci", "oferta" }))
        return "Presupuestos y contratos";
    if (isOneOf(ext, { "aab", "apk", "ipa", "xcarchive" }))
        return "Apps y builds";
    if (isOneOf(ext, { "dmg", "pkg", "mpkg", "deb", "rpm", "flatpakref", "snap" }))
        return "Instaladores";
    if (empieza(low, { "captura de pantalla", "screenshot", "screenrecording", "grabación de pantalla" }))
        return "Capturas";
    if (text::contains(low, "logo"))
        return "Logos y marca";
    if (kind == Kind::audio)
        return "Audio y voces";
    if (tiene(low, { "voces", "locuci" }))
        return "Audio y voces";
    switch (kind) {
    case Kind::image: return "Imágenes";
    case Kind::video: return "Vídeos";
    case Kind::document: return "Documentos";
    case Kind::archive: return "Comprimidos";
    // Only folders get the project category; a file that matches a project keeps its own category,
    // and the project goes on the card separately.
    case Kind::folder: return proyecto(name, projects) ? "Proyectos" : "Carpetas";
    default: break;
    }
    return isDir ? "Carpetas" : "Otros";
}

bool esAplicacion(const fs::path& item)
{
    // The dot is kept here, unlike in extensionOf, so the literals below need it.
    const std::string ext = text::lower(item.filename().extension().string());
    return ext == ".app" || ext == ".desktop" || ext == ".appimage";
}

bool estaVacio(const fs::path& url, bool isDir, std::int64_t bytes)
{
    if (!isDir)
        return bytes == 0;
    auto names = FileFacts::list(url);
    // clasificaCon sends empty items to the Trash, so a failed listing must not look like an empty
    // one.
    if (!names)
        return false;
    for (const auto& n : *names)
        if (n != ".DS_Store" && n != ".localized" && n != ".directory")
            return false;
    return true;
}

UsoMD uso(const fs::path& url)
{
    UsageRecord record = UsageSource::lookup(url);
    UsoMD out { record.lastUsed, record.days };
    if (out.ultimo && out.dias == 0)
        out.dias = 1;
    return out;
}

Ficha clasifica(const fs::path& url, bool isDir, std::int64_t bytes, Kind kind, const std::optional<UsoMD>& uso,
                Clock::time_point now)
{
    return clasifica(url, isDir, bytes, kind, uso, now, listas());
}

namespace {

// Declared ahead so the public overloads can share it. A null `propia` means the caller has not
// read the item's date.
Ficha clasificaCon(const fs::path& url, bool isDir, std::int64_t bytes, Kind kind, const std::optional<UsoMD>& uso,
                   Clock::time_point now, const Listas& lists, const FechaPropia* propia);

} // namespace

Ficha clasifica(const fs::path& url, bool isDir, std::int64_t bytes, Kind kind, const std::optional<UsoMD>& uso,
                Clock::time_point now, const Listas& lists)
{
    return clasificaCon(url, isDir, bytes, kind, uso, now, lists, nullptr);
}

Ficha clasifica(const fs::path& url, bool isDir, std::int64_t bytes, Kind kind, const std::optional<UsoMD>& uso,
                const FechaPropia& propia)
{
    return clasificaCon(url, isDir, bytes, kind, uso, Clock::now(), listas(), &propia);
}

namespace {

Ficha clasificaCon(const fs::path& url, bool isDir, std::int64_t bytes, Kind kind, const std::optional<UsoMD>& uso,
                   Clock::time_point now, const Listas& lists, const FechaPropia* propia)
{
    const std::string name = nameOf(url);
    const std::string NAME = text::upper(name);
    const std::string ext = extensionOf(url);
    Ficha card;
    // Filled in before the first rule, so the card carries its category and project whichever rule
    // returns it.
    card.categoria = categoria(name, ext, kind, isDir, lists.proyectos);
    card.proyecto = proyecto(name, lists.proyectos);
    auto with = [&](Destino d, std::string motivo) {
        card.destino = d;
        card.motivo = std::move(motivo);
        return card;
    };

    // The rules that keep an item in place come before those that trash or archive it, so a
    // protected name wins over emptiness or age.
    if (lists.nombres.count(Protegidos::clave(url.filename().native())))
        return with(Destino::dejar, "En tu lista de protegidos");
    if (tiene(NAME, { "DNI", "DOCUMENTO NACIONAL", "PASAPORTE" }))
        return with(Destino::dejar, "Documento personal");
    if (isOneOf(ext, { "command", "sh" }))
        return atajo(url, NAME, uso, now, card);

    // A non-null `propia` with no date inside still counts as read: it is passed on, not replaced
    // by a new look.
    const auto cambio = propia ? Protegidos::ultimoCambio(url, isDir, propia->modificado)
                               : Protegidos::ultimoCambio(url, isDir);
    // Without a date the age is 0, which would read as just changed; that is why each age test
    // also checks `cambio`.
    const double edad = cambio ? secondsBetween(now, *cambio) : 0;
    if (cambio && edad < dosDias)
        return with(Destino::dejar, "Tocado en las últimas 48 h");
    // Placed after the 48 h rule, so a newly made empty file or folder with a known date is left
    // alone at first.
    if (estaVacio(url, isDir, bytes))
        return with(Destino::basura, isDir ? "Carpeta vacía" : "Archivo vacío");
    // An installer 8 days old goes to the Trash; at 5 days it falls through to the rule for this
    // month and is kept at hand.
    if (card.categoria == "Instaladores" && cambio && edad > semana)
        return with(Destino::basura, "Instalador de hace más de una semana");
    // Tested before the papers rule, so a discarded logo is archived instead of kept at hand.
    if (text::contains(NAME, "(DESCARTADA"))
        return with(Destino::archivar, "Versión descartada: al archivo por si acaso");
    if (papeles.count(card.categoria))
        return with(Destino::guardar, "Papeles que conviene tener a mano");
    if (cambio && edad < mes)
        return with(Destino::guardar, "Lo tocaste este mes");
    return with(Destino::archivar, "Hace más de un mes que no lo tocas");
}

} // namespace

} // namespace korvel::Clasificador
