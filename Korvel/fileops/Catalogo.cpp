#include "Korvel/fileops/Catalogo.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/desktop/Protegidos.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace korvel::Catalogo {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<fs::path> urlPrueba;

namespace {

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

bool readString(const json& object, const char* key, std::string& into)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    into = it->get<std::string>();
    return true;
}

bool readOptional(const json& object, const char* key, std::optional<std::string>& into)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        into.reset();
        return true;
    }
    if (!it->is_string())
        return false;
    into = it->get<std::string>();
    return true;
}

bool readBytes(const json& object, std::int64_t& into)
{
    auto it = object.find("bytes");
    if (it == object.end() || !it->is_number_integer())
        return false;
    if (it->is_number_unsigned()) {
        auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        into = static_cast<std::int64_t>(u);
    } else {
        into = it->get<std::int64_t>();
    }
    return true;
}

enum class Estado { missing, ok, damaged };

struct Lectura {
    Estado estado = Estado::missing;
    std::vector<Asiento> rows;
};

Lectura leeArchivo()
{
    Lectura lectura;
    fs::path file = url();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)))
        return lectura;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        lectura.estado = Estado::damaged;
        return lectura;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto rows = decodifica(text.str());
    if (!rows) {
        lectura.estado = Estado::damaged;
        return lectura;
    }
    lectura.estado = Estado::ok;
    lectura.rows = std::move(*rows);
    return lectura;
}

// Writes the rows over a file whose state is known. A damaged file is set aside first; when that
// fails the file stays and the rows are not written.
void grabar(const std::vector<Asiento>& rows, Estado actual)
{
    fs::path file = url();
    if (actual == Estado::damaged && !setAsideDamaged(file))
        return;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    (void)writeFileAtomically(file, codifica(rows));
}

// Case-less, canonically composed form for matching.
std::string plegado(std::string_view s)
{
    return text::lower(s);
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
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

std::optional<std::vector<Asiento>> decodifica(std::string_view text)
{
    json parsed = json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return std::nullopt;
    std::vector<Asiento> rows;
    rows.reserve(parsed.size());
    for (const json& object : parsed) {
        if (!object.is_object())
            return std::nullopt;
        Asiento row;
        bool complete = readString(object, "id", row.id) && readString(object, "tanda", row.tanda) &&
                        readString(object, "nombre", row.nombre) && readString(object, "origen", row.origen) &&
                        readString(object, "destino", row.destino) &&
                        readString(object, "categoria", row.categoria) &&
                        readOptional(object, "proyecto", row.proyecto) &&
                        readString(object, "motivo", row.motivo) && readBytes(object, row.bytes) &&
                        readOptional(object, "ruta", row.ruta) && readString(object, "estado", row.estado);
        if (!complete)
            return std::nullopt;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Asiento> lee()
{
    return leeArchivo().rows;
}

void escribe(const std::vector<Asiento>& rows)
{
    grabar(rows, leeArchivo().estado);
}

void añade(const std::vector<Asiento>& rows)
{
    cola().sync([&] {
        Lectura lectura = leeArchivo();
        lectura.rows.insert(lectura.rows.end(), rows.begin(), rows.end());
        grabar(lectura.rows, lectura.estado);
    });
}

void quitaTanda(const std::string& tanda, const std::set<std::string>& origenes)
{
    std::set<std::string> validos;
    for (const auto& o : origenes)
        validos.insert(text::toValidUtf8(o));
    cola().sync([&] {
        Lectura lectura = leeArchivo();
        std::vector<Asiento> kept;
        kept.reserve(lectura.rows.size());
        for (auto& row : lectura.rows) {
            if (row.tanda == tanda && validos.count(row.origen))
                continue;
            kept.push_back(std::move(row));
        }
        grabar(kept, lectura.estado);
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
    cola().sync([&] {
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
        grabar(kept, lectura.estado);
    });
    return dropped;
}

std::vector<Asiento> busca(std::string_view query, std::size_t limite)
{
    std::string q(trimBlanks(plegado(query)));
    if (text::graphemeCount(q) < 2)
        return {};
    std::vector<Asiento> rows = lee();
    std::vector<Asiento> found;
    // Both sides are lower-cased and composed, so a byte search is a search by scalar values.
    auto has = [&q](std::string_view field) { return plegado(field).find(q) != std::string::npos; };
    for (auto it = rows.rbegin(); it != rows.rend() && found.size() < limite; ++it) {
        if (has(it->nombre) || has(it->categoria) || (it->proyecto && has(*it->proyecto)) || has(it->motivo))
            found.push_back(std::move(*it));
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
    std::string folder = text::toValidUtf8(withoutTrailingSlash(FileOps::archivoRaiz().string()));
    const char* homeEnv = std::getenv("HOME");
    std::string home = withoutTrailingSlash(homeEnv ? homeEnv : "");
    // Only a leading home prefix that ends at a folder boundary stands for "~".
    if (home.size() > 1 && folder.rfind(home, 0) == 0 && (folder.size() == home.size() || folder[home.size()] == '/'))
        folder = "~" + folder.substr(home.size());
    return "Archivo (" + folder + ") › " + tail;
}

} // namespace korvel::Catalogo
