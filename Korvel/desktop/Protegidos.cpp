/*
 * Reads user-editable text lists from the configuration folder, turns the protected names into a
 * set of comparison keys, and finds the newest modification date of an item. lista locates or
 * creates a file through dir, reads it and hands the text to entradas, which splits it and trims
 * each line with recorta. nombres folds those entries with clave and keeps the set for the life of
 * the process, so a name has to go through clave before it is looked up there. A list that cannot
 * be created or read raises no error: its default lines are used instead.
 */
#include "Korvel/desktop/Protegidos.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/SafeMove.h"
#include "Korvel/core/Text.h"
#include "Korvel/platform/FileFacts.h"
#include "Korvel/platform/XdgDirs.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace korvel::Protegidos {

namespace fs = std::filesystem;

// Once entradas has dropped the # lines, only "No tocar" and "Importante" protect anything; the
// rest is guidance for whoever opens the file.
const std::vector<std::string> porDefecto = {
    "# Un nombre por línea (carpeta o archivo del escritorio). Plumeta no se los lleva nunca.",
    "# Las líneas que empiezan por # no cuentan. Mayúsculas y minúsculas dan igual.",
    "# Ejemplo:",
    "# Proyectos en curso",
    "No tocar",
    "Importante",
};

namespace {

fs::path applicationSupport() { return XdgDirs::dataHome(XdgDirs::home().value_or("/nonexistent")); }

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// The template is written whole under a temporary name and moved into place without replacing
// anything: a list that appeared meanwhile, or one we could not see, is never overwritten.
void writeDefaults(const fs::path& file, const std::string& text)
{
    fs::path temp = file;
    // The process id keeps two processes creating the same list at once from sharing a temporary
    // file. It sits beside the list, so the move has no need to cross devices.
    temp += ".nuevo-" + std::to_string(::getpid());
    if (!writeFileAtomically(temp, text).ok())
        return;
    if (!safeMove(temp, file, { CrossDevice::Refuse, {} }).ok()) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
}

// Line ends are control characters, not space separators, so they do not count as blanks; a
// no-break space (U+00A0) does.
bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

} // namespace

fs::path dir()
{
    // The override is used as it stands, without "Plumeta" below it.
    fs::path folder = dirPrueba ? *dirPrueba : applicationSupport() / "Plumeta";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string recorta(const std::string& s)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::int32_t length = static_cast<std::int32_t>(s.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t i = start;
        UChar32 c;
        // U8_NEXT moves i past one whole character and gives a negative c for ill-formed bytes,
        // which stop the trimming and stay in the entry. start advances only once the character
        // proved blank.
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !isBlank(c))
            break;
        start = i;
    }
    std::int32_t end = length;
    // A text of blanks alone has already brought start up to end, so this loop is skipped and the
    // result is empty.
    while (end > start) {
        std::int32_t i = end;
        UChar32 c;
        U8_PREV(bytes, start, i, c);
        if (c < 0 || !isBlank(c))
            break;
        end = i;
    }
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::vector<std::string> entradas(const std::string& textIn)
{
    std::string_view text = textIn;
    // A list saved by an editor that marks UTF-8 files would otherwise hide its first entry.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string> out;
    std::size_t pos = 0;
    // For "a\nb" (size 3) pos goes 0, 2, 4: the last piece has no line feed, so end becomes 3 and
    // pos passes the size, which ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(pos, end - pos);
        pos = end + 1;
        // Lists saved with CR LF line ends keep their entries.
        if (piece.ends_with('\r'))
            piece.remove_suffix(1);
        if (piece.empty())
            continue;
        // Trimming comes before the # test, so an indented "  # note" is a comment too, and a line
        // of blanks is dropped.
        std::string entry = recorta(std::string(piece));
        if (entry.empty() || entry.front() == '#')
            continue;
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<std::string> lista(const std::string& fileName, const std::vector<std::string>& defaults)
{
    const fs::path file = dir() / fileName;
    if (!FileFacts::exists(file))
        writeDefaults(file, joined(defaults) + "\n");
    std::optional<std::string> content = FileFacts::readText(file);
    // One bad byte (a line saved in another encoding) must not turn the whole list into its
    // defaults: every line is kept, the others are compared by their bytes (see clave).
    if (!content)
        return entradas(joined(defaults));
    return entradas(*content);
}

std::string clave(const std::string& name)
{
    if (text::isValidUtf8(name))
        return text::lower(name);
    std::string bytes = name;
    // Only A to Z change, whatever the locale: the bytes C9 41 become C9 61.
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return bytes;
}

const std::set<std::string>& nombres()
{
    // The set is built on the first call, so dirPrueba has to be set before that to have an
    // effect. Entries that differ only in case collapse into one key.
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        for (const auto& entry : lista("protegidos.txt", porDefecto))
            out.insert(clave(entry));
        return out;
    }();
    return names;
}

std::optional<std::chrono::system_clock::time_point> ultimoCambio(const fs::path& url, bool isDir)
{
    return ultimoCambio(url, isDir, FileFacts::modified(url));
}

std::optional<std::chrono::system_clock::time_point> ultimoCambio(const fs::path& url, bool isDir,
                                                                  std::optional<std::chrono::system_clock::time_point> propio)
{
    std::optional<std::chrono::system_clock::time_point> best = propio;
    if (!isDir)
        return best;
    // When the folder's own date is unknown, the first dated descendant becomes the starting
    // value.
    FileFacts::walk(url, maxEntradasRecorridas, [&](std::optional<std::chrono::system_clock::time_point> date) {
        if (date && (!best || *date > *best))
            best = date;
    });
    return best;
}

} // namespace korvel::Protegidos
