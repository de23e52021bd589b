#pragma once
// The configuration folder and its two plain-text lists: "protegidos.txt", the names that never
// leave the desktop, and "proyectos.txt", the projects with the keywords that reveal them (parsed
// in Clasificador). A missing list is created from commented default lines so the user finds a
// template to edit; a list that cannot be read counts as its default lines for this run.
//
// The folder is $XDG_DATA_HOME/Plumeta ($HOME/.local/share/Plumeta when XDG_DATA_HOME is unset).
// The protected names are read once per process (thread-safe first use); edits take effect at the
// next start. dir() and lista() touch the file system on every call and take no lock.

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvel::Protegidos {

// Test override of the configuration folder; empty at start, set only by the archive self test.
inline std::optional<std::filesystem::path> dirPrueba;

// The default lines of "protegidos.txt".
extern const std::vector<std::string> porDefecto;

// The configuration folder, created (with its parents) on every access; a failure to create it is
// ignored.
std::filesystem::path dir();

// The entries of a list file of the configuration folder, in file order: comments ("#…") and blank
// lines dropped, blanks and tabs around each entry trimmed. A missing file is first written from the
// default lines. A file that cannot be read as a regular file gives the default lines; one with
// bytes that are not UTF-8 keeps all its lines, those bytes as they are.
std::vector<std::string> lista(const std::string& fileName, const std::vector<std::string>& defaults);

// lista("protegidos.txt", porDefecto), each entry as its clave; computed once per process.
const std::set<std::string>& nombres();

// How a name is compared with the protected names: lower-cased (NFC) when it is valid UTF-8, else
// its own bytes with only the ASCII letters lower-cased, so a line in another encoding still
// protects the item whose name has those bytes.
std::string clave(const std::string& name);

// The newest content-modification date of an item: its own, and for a folder the newest of its
// first 20,000 descendants (depth-first, links not followed). None when nothing could be read.
std::optional<std::chrono::system_clock::time_point> ultimoCambio(const std::filesystem::path& url, bool isDir);
// The same for an item whose own date the caller has already read.
std::optional<std::chrono::system_clock::time_point> ultimoCambio(const std::filesystem::path& url, bool isDir,
                                                                  std::optional<std::chrono::system_clock::time_point> propio);

// How many descendants ultimoCambio looks at, at most.
inline constexpr std::size_t maxEntradasRecorridas = 20000;

// Splits list text into entries (exposed for the project list and for tests): one leading byte-order
// mark dropped, split at line feeds, one trailing carriage return per line dropped, blanks (Unicode
// space separators) and tabs trimmed, empty lines and "#" lines dropped.
std::vector<std::string> entradas(const std::string& text);

// Trims Unicode space separators and tabs at both ends (nothing else).
std::string recorta(const std::string& text);

} // namespace korvel::Protegidos
