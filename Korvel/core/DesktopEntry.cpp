/*
 * Sorts a content type into one of seven kinds, and turns kinds, destinations and desktop errors
 * into the text they are shown or stored as. Classification makes two passes over the lower-cased
 * type name and its ancestors: an exact lookup in a table that overrides ancestry, then a search
 * by family through prefixes and lists. The raw-value readers return nothing for input they don't
 * know instead of picking a default. The tables are constant and nothing is kept between calls, so
 * the functions can be called in any order.
 */
#include "Korvel/core/DesktopEntry.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

namespace {

// Types whose family we state ourselves rather than take from their ancestry: office and
// OpenDocument files are zip containers underneath, but to the user they are documents, and
// sending one to the compressed files' folder would lose it. A type that descends from one of
// these (the macro-enabled and binary Office variants, their templates) is a document too. Names
// are in lower case: MIME names compare case-blind, and the database spells some with capitals
// ("…macroEnabled.12").
struct OwnConformance {
    // Matched by exact comparison with an already lower-cased name, so an entry written with a
    // capital would never be found.
    std::string_view type;
    Kind::Value kind;
};
constexpr OwnConformance ownTable[] = {
    { "application/vnd.openxmlformats-officedocument.wordprocessingml.document", Kind::document },
    { "application/vnd.openxmlformats-officedocument.wordprocessingml.template", Kind::document },
    { "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", Kind::document },
    { "application/vnd.openxmlformats-officedocument.spreadsheetml.template", Kind::document },
    { "application/vnd.openxmlformats-officedocument.presentationml.presentation", Kind::document },
    { "application/vnd.openxmlformats-officedocument.presentationml.slideshow", Kind::document },
    { "application/vnd.openxmlformats-officedocument.presentationml.template", Kind::document },
    { "application/vnd.openxmlformats-officedocument.presentationml.slide", Kind::document },
    { "application/vnd.ms-word.document.macroenabled.12", Kind::document },
    { "application/vnd.ms-excel.sheet.macroenabled.12", Kind::document },
    { "application/vnd.ms-powerpoint.presentation.macroenabled.12", Kind::document },
    { "application/vnd.ms-excel.sheet.binary.macroenabled.12", Kind::document },
    { "application/vnd.ms-word.template.macroenabled.12", Kind::document },
    { "application/vnd.ms-excel.template.macroenabled.12", Kind::document },
    { "application/vnd.ms-powerpoint.template.macroenabled.12", Kind::document },
    { "application/vnd.ms-powerpoint.slideshow.macroenabled.12", Kind::document },
    { "application/vnd.oasis.opendocument.text", Kind::document },
    { "application/vnd.oasis.opendocument.text-template", Kind::document },
    { "application/vnd.oasis.opendocument.spreadsheet", Kind::document },
    { "application/vnd.oasis.opendocument.spreadsheet-template", Kind::document },
    { "application/vnd.oasis.opendocument.presentation", Kind::document },
    { "application/vnd.oasis.opendocument.presentation-template", Kind::document },
    { "application/msword", Kind::document },
    { "application/msword-template", Kind::document },
    { "application/vnd.ms-excel", Kind::document },
    { "application/vnd.ms-powerpoint", Kind::document },
    { "application/rtf", Kind::document },
    { "application/vnd.apple.pages", Kind::document },
    { "application/vnd.apple.keynote", Kind::document },
    { "application/vnd.apple.numbers", Kind::document },
    { "application/x-iwork-keynote-sffkey", Kind::document },
    { "application/x-iwork-numbers-sffnumbers", Kind::document },
    { "application/x-iwork-pages-sffpages", Kind::document },
};

// Archive family: compressed files, packed folders and disk images.
constexpr std::string_view archiveTypes[] = {
    "application/zip", "application/x-zip-compressed", "application/x-tar", "application/gzip",
    "application/x-gzip", "application/x-compressed-tar", "application/x-bzip", "application/x-bzip2",
    "application/x-bzip-compressed-tar", "application/x-bzip2-compressed-tar", "application/x-xz",
    "application/x-xz-compressed-tar", "application/x-lzma", "application/x-lzma-compressed-tar",
    "application/zstd", "application/x-zstd-compressed-tar", "application/x-7z-compressed",
    "application/vnd.rar", "application/x-rar", "application/x-rar-compressed", "application/x-cpio",
    "application/x-archive", "application/x-lzip", "application/x-lz4", "application/x-compress",
    "application/x-apple-diskimage", "application/x-iso9660-image", "application/x-cd-image",
    "application/x-raw-disk-image", "application/vnd.efi.img", "application/vnd.efi.iso",
    "application/x-stuffit", "application/x-xar",
};

// Presentations and spreadsheets count as documents, like PDF and every text type.
constexpr std::string_view documentTypes[] = {
    "application/pdf", "application/x-pdf",
    "application/vnd.oasis.opendocument.graphics", "text/csv",
};

// MIME names are ASCII.
std::string lowerAscii(std::string s)
{
    // Changes only the 26 ASCII capitals, whatever the locale: 'M' (77) becomes 77 - 65 + 97 =
    // 109, 'm'. Other bytes pass through untouched.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// substr cuts its count to the length of `s`, so a string shorter than the prefix compares unequal
// and nothing is read past its end: "text" does not start with "text/".
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// N is deduced from the array, so a list can grow without a count to update.
template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view type)
{
    return std::find(std::begin(list), std::end(list), type) != std::end(list);
}

// Tests one name against one family; Kind::of supplies the loop over ancestors. `t` must already
// be in lower case, since prefixes and lists are compared byte by byte. Folder and other have no
// family and fall to the default.
bool inFamily(Kind::Value family, std::string_view t)
{
    switch (family) {
    case Kind::image: return startsWith(t, "image/");
    case Kind::video: return startsWith(t, "video/");
    case Kind::audio: return startsWith(t, "audio/");
    case Kind::archive: return listed(archiveTypes, t);
    case Kind::document: return startsWith(t, "text/") || listed(documentTypes, t);
    default: return false;
    }
}

} // namespace

std::optional<Kind> Kind::fromRaw(long long raw)
{
    // The check runs on the full long long before the cast: narrowed to a 32-bit int first,
    // 4294967297 would turn into 1 and pass as an image. The upper bound is the last enumerator,
    // so 6 gives other and 7 gives none; a new kind must raise it.
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return Kind(static_cast<Value>(raw));
}

std::string_view Kind::title() const
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind added without a title. `other` leaves the switch for the shared return below.
    switch (m_value) {
    case folder: return "Carpetas";
    case image: return "Imágenes";
    case video: return "Vídeos";
    case document: return "Documentos";
    case archive: return "Comprimidos";
    case audio: return "Audio";
    case other: break;
    }
    return "Otros";
}

Kind Kind::of(const std::optional<ContentType>& type, bool isDirectory)
{
    // Tested before the type, so a directory without a content type is still a folder and not
    // other.
    if (isDirectory)
        return folder;
    if (!type)
        return other;
    // A type conforms to itself and to everything it inherits from, nearest first.
    std::vector<std::string> lineage { lowerAscii(type->name) };
    for (const auto& ancestor : type->ancestors)
        lineage.push_back(lowerAscii(ancestor));
    // Runs before the families so that the table beats ancestry: a spreadsheet with the ancestor
    // application/zip is found here by its own name and returns document before the archive list
    // sees the zip. The lineage is the outer loop, so the nearest name with an entry decides,
    // whatever the order of the table.
    for (const std::string& t : lineage)
        for (const auto& own : ownTable)
            if (own.type == t)
                return own.kind;
    // The first family that any of them belongs to decides, families in their fixed order.
    for (Value family : { image, video, audio, archive, document })
        for (const std::string& t : lineage)
            if (inFamily(family, t))
                return family;
    // Reached when neither the name nor an ancestor is in the table or a family, for instance
    // application/octet-stream without ancestors.
    return other;
}

// The views point at string literals, so they stay valid for the whole run. These spellings are
// also what fromRaw accepts: changing one makes text stored earlier unreadable.
std::string_view Destino::rawValue() const
{
    switch (m_value) {
    case basura: return "basura";
    case guardar: return "guardar";
    case archivar: return "archivar";
    case dejar: break;
    }
    return "dejar";
}

std::optional<Destino> Destino::fromRaw(std::string_view raw)
{
    // Compares with rawValue() instead of keeping a second list, so the two directions cannot
    // drift apart. The match is exact: "Basura" or an empty string gives none.
    for (Value v : allCases)
        if (Destino(v).rawValue() == raw)
            return Destino(v);
    return std::nullopt;
}

// The base class is initialised before the members, so `text` is read for what() before it is
// moved into m_text. With noItems, what() holds the fixed sentence while text() keeps what was
// passed in.
DesktopError::DesktopError(Code code, std::string text)
    : std::runtime_error(code == Code::noItems ? std::string("No hay nada en el escritorio") : text)
    , m_code(code)
    , m_text(std::move(text))
{
}

DesktopError DesktopError::finderDenied(std::string text)
{
    // Filled in before construction so that what() and text() carry the same non-empty message.
    if (text.empty())
        text = "El escritorio no contesta";
    return DesktopError(Code::finderDenied, std::move(text));
}

DesktopError DesktopError::noItems() { return DesktopError(Code::noItems, {}); }

} // namespace korvel
