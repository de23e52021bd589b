#pragma once
// The records every part of the system uses to talk about desktop items: one DesktopEntry per icon
// (or per item of the sample desktop), its Kind, the Destino the classifier chose, the
// classification card Ficha, and DesktopError, the failure of a desktop read.
// All are plain values, copied freely; the only shared object is a sample item's immutable bitmap.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/core/Vec.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// A content type as the platform names it: a MIME type name with the names it inherits from,
// nearest first (a shell script: text/plain; a spreadsheet container: application/zip).
struct ContentType {
    std::string name;
    std::vector<std::string> ancestors;
};

class Kind {
public:
    enum Value : int { folder = 0, image = 1, video = 2, document = 3, archive = 4, audio = 5, other = 6 };

    constexpr Kind(Value v = other) : m_value(v) {}
    constexpr operator Value() const { return m_value; }
    constexpr int rawValue() const { return m_value; }

    // 0 to 6; any other value gives none.
    static std::optional<Kind> fromRaw(long long raw);
    static constexpr std::array<Value, 7> allCases { folder, image, video, document, archive, audio, other };

    // The Spanish plural label used in listings.
    std::string_view title() const;

    // The kind of an item from its content type: a directory is a folder whatever its type; no type
    // is other; then image, video, audio, archive and document families in that order, by the
    // conformance table in DesktopEntry.cpp.
    static Kind of(const std::optional<ContentType>& type, bool isDirectory);

private:
    Value m_value;
};

class Destino {
public:
    enum Value : int { basura, guardar, archivar, dejar };

    constexpr Destino(Value v) : m_value(v) {}
    constexpr operator Value() const { return m_value; }

    // Stored and compared by its raw text: "basura", "guardar", "archivar", "dejar".
    std::string_view rawValue() const;
    // Only one of the four raw values exactly as written; anything else gives none.
    static std::optional<Destino> fromRaw(std::string_view raw);
    static constexpr std::array<Value, 4> allCases { basura, guardar, archivar, dejar };

private:
    Value m_value;
};

// The classification card of one item.
struct Ficha {
    Destino destino = Destino::dejar;
    std::string categoria;                  // one of the category table's fifteen names
    std::optional<std::string> proyecto;    // the matching project of the user's list, if any
    std::string motivo;                     // the reason the user reads, in Spanish
    bool operator==(const Ficha&) const = default;
};

// One desktop item.
struct DesktopEntry {
    std::string name;                       // the name shown under the icon (UTF-8)
    Vec2 center;                            // icon centre in points from the screen's top-left, y down
    std::int64_t bytes = 0;
    Kind kind = Kind::other;
    std::optional<std::filesystem::path> url;           // raw bytes of the path; none for sample items
    std::optional<Bitmap> image;                         // sample items of kind image only
    std::optional<std::chrono::system_clock::time_point> modified;
    std::optional<std::string> protectedReason;          // present: the item stays; the text says why
    bool missing = false;                   // no file of the desktop folder behind the icon
    std::optional<FileOps::DiskImage> diskImage;         // the mounted image behind a volume icon
    bool iCloud = false;
    std::optional<Ficha> ficha;
};

// The failure of a desktop read as a whole.
class DesktopError : public std::runtime_error {
public:
    enum class Code { finderDenied, noItems };

    // The desktop shell's question failed or its answer was not usable; the text is its message.
    static DesktopError finderDenied(std::string text);
    static DesktopError noItems();

    Code code() const { return m_code; }
    const std::string& text() const { return m_text; }

private:
    DesktopError(Code code, std::string text);
    Code m_code;
    std::string m_text;
};

} // namespace korvel
