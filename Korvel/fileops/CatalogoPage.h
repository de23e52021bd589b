#pragma once
// The catalogue page: one self-contained HTML file in the keep folder, "Catálogo de Plumeta.html",
// that lists every catalogue row newest first, with a search box that filters the table as one types
// and colours that follow the system's light or dark mode. Every value taken from a row is escaped,
// so a name like "<script>" shows as text and changes nothing in the page.

#include "Korvel/fileops/Catalogo.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::Catalogo {

// The page's file name inside the keep folder.
inline constexpr const char* paginaNombre = "Catálogo de Plumeta.html";

// The whole page text for these rows (given oldest first, as the file holds them).
std::string pagina(const std::vector<Asiento>& rows);

// Element-content escaping: "&" → "&amp;", then "<" → "&lt;", then ">" → "&gt;".
std::string escapa(std::string_view value);

// A size in the usual file-size wording in Spanish, decimal units: "0 bytes", "1 byte",
// "999 bytes", "1 KB", "1,2 MB", "3,45 GB".
std::string tamañoLegible(std::int64_t bytes);

// Writes the page from the current catalogue (creating the keep folder), atomically; returns its
// path even when the write failed.
std::filesystem::path generaHTML();

// Shows one row's item: when its ruta names something that still exists, reveals it selected in
// the file manager (never opens it: it could be a launcher or a script); otherwise writes the page
// and opens it in the default browser. Main thread.
void muestra(const Asiento& row);

} // namespace korvel::Catalogo
