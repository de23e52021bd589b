// Disk-image linking: a mounted image shows up as a volume icon (no file of the desktop folder) and
// often as its image file on the desktop too. Volume icons are tied to their image so a run can
// collect them and have the image ejected; a volume or image file mounted with write access stays.

#include "Korvel/desktop/DesktopReader.h"

#include "Korvel/core/Text.h"
#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/platform/FileFacts.h"

#include <algorithm>
#include <map>

namespace korvel::DesktopReader {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t imageBytesUnknown = 200'000;

fs::path resolved(const fs::path& p)
{
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r.lexically_normal();
}

} // namespace

void markDiskImages(std::vector<DesktopEntry>& entries, const std::vector<FileOps::DiskImage>& images)
{
    struct Pair {
        const FileOps::DiskImage* image;
        fs::path mountPoint;
    };
    std::map<std::string, std::vector<Pair>> byVolume;
    for (const auto& image : images)
        for (const auto& mountPoint : image.mountPoints) {
            std::string key = DiskImageReport::volumeName(mountPoint).value_or(mountPoint.filename().string());
            byVolume[text::nfc(key)].push_back({ &image, mountPoint });
        }

    const bool anyWritable = std::any_of(images.begin(), images.end(), [](const auto& i) { return i.writable; });
    for (auto& e : entries) {
        if (e.missing) {
            std::string key = e.url ? e.url->filename().string() : std::string();
            auto it = byVolume.find(text::nfc(key));
            if (it == byVolume.end() || it->second.size() != 1)
                continue;
            const Pair& pair = it->second.front();
            e.diskImage = *pair.image;
            e.url = pair.mountPoint;
            e.kind = Kind::other;
            const FileValues facts = FileFacts::read(pair.image->image);
            e.bytes = facts.fileSize.value_or(imageBytesUnknown);
            if (pair.image->writable)
                e.protectedReason = "Imagen de disco con escritura";
            else
                e.protectedReason.reset();
            continue;
        }
        if (!e.url || !anyWritable)
            continue;
        const fs::path path = resolved(*e.url);
        for (const auto& image : images) {
            if (image.writable && resolved(image.image) == path) {
                e.protectedReason = "Imagen de disco en uso";
                break;
            }
        }
    }
}

} // namespace korvel::DesktopReader
