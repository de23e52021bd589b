/*
 * Builds the list of desktop entries, from a shell answer or from a plain folder laid out on a
 * grid. Both paths call entry for each item, which reads the file facts, applies the protections
 * and, if none holds, asks Clasificador for a card. Once the list is complete, markDiskImages ties
 * volumes to their images and marcaDuplicados compares the entries with one another. An entry with
 * `missing` set is how a volume reaches the linking step; one without a card is passed over by the
 * duplicate search.
 */
#include "Korvel/desktop/DesktopReader.h"

#include "Korvel/core/Text.h"
#include "Korvel/desktop/Clasificador.h"
#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/platform/FileFacts.h"

#include <algorithm>

namespace korvel::DesktopReader {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

constexpr std::int64_t folderBytesUnknown = 40'000'000;
constexpr std::int64_t fileBytesUnknown = 200'000;
constexpr double recentlyChanged = 600; // seconds

// The folder under which test volume entries get their (never existing) paths.
const fs::path noSuchPath = "/Korvel-no-such-path";

// A name from the shell can only be used as one component inside the desktop folder.
bool usableName(const std::string& name)
{
    // The name is later joined to the folder with "/", and std::filesystem drops the left side
    // when the right one is absolute, so a slash could lead anywhere.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<double> numberOf(const ShellValue& v)
{
    if (v.isNumber())
        return v.number;
    return std::nullopt;
}

Vec2 gridPlace(float x0, std::size_t j)
{
    // Eight columns 130 apart, rows 120 apart from y = 160. Both j % 8 and j / 8 are integer
    // operations: j = 10 is column 2, row 1, at x0 + 260 and y = 280.
    return { x0 + static_cast<float>(130 * (j % 8)), static_cast<float>(j / 8) * 120.0f + 160.0f };
}

// A volume label made safe to be one path component: "/" replaced, "." and ".." not kept as such,
// so that the test volume's path can never name a real folder.
std::string safeComponent(std::string label)
{
    std::replace(label.begin(), label.end(), '/', '_');
    if (label.empty() || label == "." || label == "..")
        label = std::string(label.size() + 1, '_');
    return label;
}

fs::path resolved(const fs::path& p)
{
    // weakly_canonical follows links in the part that exists and accepts a tail that does not. On
    // an error the path is only tidied as text.
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r.lexically_normal();
}

} // namespace

DesktopEntry entry(const fs::path& url, const std::string& name, Vec2 center)
{
    const FileValues v = FileFacts::read(url);
    const bool isDir = v.isDirectory.value_or(false);
    DesktopEntry e;
    e.name = name;
    e.center = center;
    // Prefers the total size, then the plain file size, then a fixed figure that depends on
    // whether it is a folder.
    e.bytes = v.totalFileSize ? *v.totalFileSize
                              : v.fileSize ? *v.fileSize : (isDir ? folderBytesUnknown : fileBytesUnknown);
    e.kind = Kind::of(v.contentType, isDir);
    e.url = url;
    e.modified = v.modified;
    e.iCloud = v.ubiquitous.value_or(false);

    const auto now = Clock::now();
    // A mounted volume's icon has no file in the desktop folder and ends up here. markDiskImages
    // looks at `missing` entries and can replace this reason once it finds the image.
    if (!v.readable) {
        e.missing = true;
        e.protectedReason = "No es un archivo del escritorio";
        return e;
    }
    if (v.userImmutable.value_or(false)) {
        e.protectedReason = "Bloqueado";
        return e;
    }
    // A modification date in the future gives a negative age and so counts as just changed. An
    // unknown date skips this test.
    if (e.modified && std::chrono::duration<double>(now - *e.modified).count() < recentlyChanged) {
        e.protectedReason = "Cambiado hace menos de 10 minutos";
        return e;
    }
    if (isDir && FileFacts::exists(url / ".git")) {
        e.protectedReason = "Proyecto de código";
        return e;
    }
    if (Clasificador::esAplicacion(url)) {
        e.protectedReason = "App";
        return e;
    }
    // The date just read by statx is the one the classification would read again.
    e.ficha = Clasificador::clasifica(url, isDir, e.bytes, e.kind, std::nullopt, Clasificador::FechaPropia { e.modified });
    // A card that says to leave the item also becomes a protection, with the same reason, as the
    // checks above set directly.
    if (e.ficha->destino == Destino::dejar)
        e.protectedReason = e.ficha->motivo;
    return e;
}

std::vector<DesktopEntry> read(const ShellAnswer& answer, const Screen& screen, const fs::path& desktop,
                               const std::vector<FileOps::DiskImage>& mounted)
{
    if (answer.error)
        throw DesktopError::finderDenied(*answer.error);
    // The answer must be three parallel lists, counted from 1: names, displayed names and
    // positions. Any other shape is reported like a refusal, without a message.
    if (!answer.value || answer.value->count() != 3 || !answer.value->item(1).present()
        || !answer.value->item(2).present() || !answer.value->item(3).present())
        throw DesktopError::finderDenied({});
    const ShellValue& names = answer.value->item(1);
    const ShellValue& shown = answer.value->item(2);
    const ShellValue& positions = answer.value->item(3);
    const std::size_t count = names.count();
    if (count < 1)
        throw DesktopError::noItems();

    // Positions are measured from the primary screen's top-left corner; the run's screen may lie
    // anywhere beside it.
    const float minX = static_cast<float>(screen.frame.x - screen.primaryFrame.x);
    // With a primary screen at 0 and the run's screen at x = 1920, an icon at 2000 lands at 80,
    // while one at 500 becomes negative and is dropped below.
    const float offY = static_cast<float>(screen.frame.y - screen.primaryFrame.y);
    const float width = static_cast<float>(screen.frame.width);
    const float height = static_cast<float>(screen.frame.height);

    std::vector<DesktopEntry> entries;
    for (std::size_t i = 1; i <= count; ++i) {
        const ShellValue& n = names.item(i);
        if (!n.isText() || !usableName(n.text))
            continue;
        const ShellValue& p = positions.item(i);
        if (p.count() != 2 || !p.item(1).present() || !p.item(2).present())
            continue;
        auto px = numberOf(p.item(1)), py = numberOf(p.item(2));
        if (!px || !py)
            continue;
        const float x = static_cast<float>(*px) - minX;
        const float y = static_cast<float>(*py) - offY;
        // Drops icons that lie on other screens; the edges themselves count as inside.
        if (x < 0 || y < 0 || x > width || y > height)
            continue;
        // The displayed name is only the label. The path is built from the real name, which also
        // serves as label when no displayed text came.
        const ShellValue& d = shown.item(i);
        std::string label = text::toValidUtf8(d.isText() ? d.text : n.text);
        entries.push_back(entry(desktop / n.text, label, { x, y }));
    }
    // Also reached when the desktop has items but none of them was usable and on this screen.
    if (entries.empty())
        throw DesktopError::noItems();
    // Both passes need the full list: a volume is matched by name, and copies are found by
    // comparing entries.
    markDiskImages(entries, mounted);
    Clasificador::marcaDuplicados(entries);
    return entries;
}

std::vector<DesktopEntry> sandbox(const fs::path& folder, Vec2 size)
{
    return sandbox(folder, size, DiskImageReport::mounted());
}

std::vector<DesktopEntry> sandbox(const fs::path& folder, Vec2 size, const std::vector<FileOps::DiskImage>& mounted)
{
    std::vector<std::string> names;
    // A folder that cannot be listed counts as empty, so the result has no file entries instead of
    // an error.
    for (auto& n : FileFacts::list(folder).value_or(std::vector<std::string> {}))
        if (!n.starts_with("."))
            names.push_back(std::move(n));
    // Names that text::compare holds equal are ordered by their bytes, so grid places do not
    // depend on the order of the listing.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        auto order = text::compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });

    const float x0 = size.x * 0.3f;
    std::vector<DesktopEntry> entries;
    for (std::size_t j = 0; j < names.size(); ++j)
        entries.push_back(entry(folder / names[j], text::toValidUtf8(names[j]), gridPlace(x0, j)));

    // The closing slash keeps siblings out: with root "/tmp/desk/", an image in "/tmp/desk2" does
    // not match. Both sides are resolved, so a linked path compares equal to its target.
    const std::string root = resolved(folder).string() + "/";
    std::vector<FileOps::DiskImage> kept;
    for (const auto& image : mounted)
        if (resolved(image.image).string().starts_with(root))
            kept.push_back(image);
    for (const auto& image : kept) {
        if (image.mountPoints.empty())
            continue;
        const fs::path& mountPoint = image.mountPoints.front();
        std::string volume = DiskImageReport::volumeName(mountPoint).value_or(mountPoint.filename().string());
        DesktopEntry e;
        e.name = text::toValidUtf8(volume);
        // Volumes continue the grid after the files: with 10 files the first volume takes index
        // 10.
        e.center = gridPlace(x0, entries.size());
        e.bytes = 0;
        e.kind = Kind::other;
        // markDiskImages looks a missing entry up by the last component of this path, then puts
        // the real mount point in its place.
        e.url = noSuchPath / safeComponent(volume);
        e.missing = true;
        entries.push_back(std::move(e));
    }
    markDiskImages(entries, kept);
    Clasificador::marcaDuplicados(entries);
    return entries;
}

} // namespace korvel::DesktopReader
