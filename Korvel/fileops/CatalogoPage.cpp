/*
 * Builds the catalogue's HTML page from its rows and shows a row's item to the user. The page is
 * three fixed pieces of markup with the row count and the table rows put between them, so the tags
 * opened in one piece are closed in a later one. Writing the page reads the catalogue again each
 * time, and no state is kept between calls. Showing an item falls back on that page when there is
 * nothing to reveal.
 */
#include "Korvel/fileops/CatalogoPage.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/platform/Workspace.h"

#include <array>
#include <system_error>

namespace korvel::Catalogo {

namespace fs = std::filesystem;

namespace {

// Ends inside an open paragraph: pagina puts the row count straight after it, and trasCuenta
// closes the paragraph.
constexpr std::string_view cabecera =
    "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\">\n"
    "<title>Catálogo de Plumeta</title><style>\n"
    ":root{--bg:#fff;--fg:#1a1a1a;--mute:#6b6b6b;--line:#e8e4da;--bravel:#ffb90a}\n"
    "@media (prefers-color-scheme:dark){:root{--bg:#141414;--fg:#f1efe9;--mute:#a19d94;--line:#2c2a26}}\n"
    "body{margin:0;background:var(--bg);color:var(--fg);font:14px/1.45 -apple-system,system-ui,sans-serif}\n"
    "header{padding:28px 24px 8px}h1{margin:0;font-size:22px}h1 span{color:var(--bravel)}p{color:var(--mute);"
    "margin:6px 0 0}\n"
    "input{margin:16px 24px;width:calc(100% - 48px);max-width:560px;padding:10px 12px;border:1px solid "
    "var(--line);border-radius:10px;background:transparent;color:inherit;font:inherit}\n"
    ".t{overflow-x:auto;padding:0 24px 32px}table{border-collapse:collapse;width:100%;min-width:860px}\n"
    "th,td{text-align:left;padding:9px 10px;border-bottom:1px solid var(--line);vertical-align:top}"
    "th{font-weight:600;color:var(--mute);font-size:12px}\n"
    "small{display:block;color:var(--mute)}</style></head><body>\n"
    "<header><h1><span>●</span> Catálogo de Plumeta</h1><p>";

// The ids "q" and "b" are what the script in pie looks up, and the seven headings must keep the
// number and order of the cells in fila.
constexpr std::string_view trasCuenta =
    " cosas quitadas del escritorio: qué es cada una, por qué y dónde está ahora.</p></header>\n"
    "<input id=\"q\" placeholder=\"¿Dónde está…? (nombre, proyecto, categoría)\" autofocus>\n"
    "<div class=\"t\"><table><thead><tr><th>Fecha</th><th>Destino</th><th>Qué es</th><th>Categoría</th>"
    "<th>Proyecto</th><th>Tamaño</th><th>Dónde está</th></tr></thead><tbody id=\"b\">\n";

// The script stands after the table because it collects the rows once, as it runs. It matches a
// row's whole text, the small print of the reason included; an empty query shows every row again.
constexpr std::string_view pie =
    "\n</tbody></table></div>\n"
    "<script>const q=document.getElementById('q'),rs=[...document.querySelectorAll('#b tr')];"
    "q.oninput=()=>{const t=q.value.toLowerCase();rs.forEach(r=>r.style.display=r.textContent.toLowerCase()"
    ".includes(t)?'':'none')}</script>\n"
    "</body></html>\n";

std::string destinoCelda(const std::string& raw)
{
    // A raw value that fromRaw does not know is shown as archivar, so the cell always has a label.
    auto destino = Destino::fromRaw(raw).value_or(Destino::archivar);
    switch (destino) {
    case Destino::basura: return "\U0001F5D1\uFE0F Papelera";
    case Destino::guardar: return "\U0001F4C1 Guardar";
    case Destino::dejar: return "\u270B Dejar";
    case Destino::archivar: break;
    }
    return "\U0001F4E6 Archivar";
}

// The first `count` code points of a text.
std::string prefijo(std::string_view s, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < count; ++n) {
        ++i;
        // Bytes of the form 10xxxxxx continue a code point, so the cut never splits one: for "añb"
        // and a count of 2, i goes to 1, then to 3.
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return std::string(s.substr(0, i));
}

std::string fila(const Asiento& row)
{
    // The first ten characters of a tanda such as "2024-05-01 10.30" are its date. Values are
    // escaped one by one before the cell's own tags go around them; escaping the joined cell would
    // show those tags as text.
    std::array<std::string, 7> cells {
        escapa(prefijo(row.tanda, 10)),
        escapa(destinoCelda(row.destino)),
        "<b>" + escapa(row.nombre) + "</b><small>" + escapa(row.motivo) + "</small>",
        escapa(row.categoria),
        escapa(row.proyecto ? *row.proyecto : "—"),
        escapa(tamañoLegible(row.bytes)),
        escapa(donde(row)),
    };
    std::string out = "<tr><td>";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out += "</td><td>";
        out += cells[i];
    }
    out += "</td></tr>";
    return out;
}

} // namespace

std::string escapa(std::string_view value)
{
    std::string valid = text::toValidUtf8(value);
    std::string out;
    out.reserve(valid.size());
    // One pass over the input, so the "&" of an entity just written is not escaped again. Quotes
    // pass unchanged: the result fits between tags, not inside an attribute value.
    for (char c : valid) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string tamañoLegible(std::int64_t bytes)
{
    std::string sign = bytes < 0 ? "-" : "";
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing; the 1 is given back
    // in 128 bits.
    unsigned __int128 n = bytes < 0 ? static_cast<unsigned __int128>(-(bytes + 1)) + 1 : bytes;
    if (n < 1000)
        return sign + std::to_string(static_cast<unsigned>(n)) + (n == 1 ? " byte" : " bytes");
    static const std::array<const char*, 6> units { "KB", "MB", "GB", "TB", "PB", "EB" };
    static const std::array<int, 6> decimals { 0, 1, 2, 2, 2, 2 };
    std::size_t k = 0;
    unsigned __int128 divisor = 1000;
    unsigned __int128 scaled = 0;
    unsigned __int128 pow10 = 1;
    for (;;) {
        pow10 = 1;
        for (int d = 0; d < decimals[k]; ++d)
            pow10 *= 10;
        // Rounded half up to the unit's decimals.
        scaled = (n * pow10 * 2 + divisor) / (divisor * 2);
        // Tested after rounding, so 999999 bytes, which round to 1000 KB, go on to the next unit
        // and give "1 MB". 1250000 bytes give scaled 13 with one decimal, "1,3 MB".
        if (scaled < 1000 * pow10 || k + 1 == units.size())
            break;
        ++k;
        divisor *= 1000;
    }
    std::string whole = std::to_string(static_cast<unsigned long long>(scaled / pow10));
    std::string fraction;
    if (pow10 > 1) {
        // Adding pow10 and dropping the leading 1 keeps the zeros after the comma: scaled 305 with
        // two decimals gives 105, then "05", so "3,05".
        fraction = std::to_string(static_cast<unsigned long long>(scaled % pow10 + pow10)).substr(1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
    }
    return sign + whole + (fraction.empty() ? "" : "," + fraction) + " " + units[k];
}

std::string pagina(const std::vector<Asiento>& rows)
{
    std::string out(cabecera);
    out += std::to_string(rows.size());
    out += trasCuenta;
    // Rows come oldest first, so walking backwards puts the newest on top.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it != rows.rbegin())
            out += '\n';
        out += fila(*it);
    }
    out += pie;
    return out;
}

fs::path generaHTML()
{
    std::string page = pagina(lee());
    fs::path folder = FileOps::guardadoRaiz();
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path file = folder / paginaNombre;
    (void)writeFileAtomically(file, page);
    return file;
}

void muestra(const Asiento& row)
{
    if (row.ruta) {
        std::error_code ec;
        fs::path item(*row.ruta);
        // With the error code, a path that cannot be checked counts as absent instead of throwing,
        // and the page opens.
        if (fs::exists(item, ec)) {
            Workspace::shared().reveal(item);
            return;
        }
    }
    Workspace::shared().open(generaHTML());
}

} // namespace korvel::Catalogo
