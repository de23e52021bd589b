// Thumbnails from the freedesktop cache or from the picture file, never larger than asked.

#include "Korvel/platform/Thumbnails.h"
#include "Korvel/platform/QtBitmap.h"
#include "Korvel/platform/QtFiles.h"

#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace korvel::Thumbnails {

namespace {

// Shrinks but never enlarges: with 256, 1024x512 becomes 256x128, while 100x50 comes back as it
// is.
QImage bounded(const QImage& img, int maxPixels)
{
    if (img.width() <= maxPixels && img.height() <= maxPixels)
        return img;
    return img.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::string fileUri(const std::filesystem::path& absolute)
{
    static const char* keep = "-._~!$&'()*+,;=:@/";
    std::string out = "file://";
    // Unsigned, since a negative char is undefined in isalnum() and would index the hex digits out
    // of range.
    for (unsigned char c : absolute.native()) {
        if (std::isalnum(c) || std::strchr(keep, c))
            out += char(c);
        else {
            static const char* hex = "0123456789ABCDEF";
            // High half first: a space (0x20) becomes %20.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::filesystem::path cacheRoot()
{
    // A relative or empty XDG_CACHE_HOME counts as unset.
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/')
        return std::filesystem::path(c) / "thumbnails";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".cache" / "thumbnails";
}

std::optional<Bitmap> cached(const std::filesystem::path& file, const std::filesystem::path& root)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(file, ec);
    if (ec)
        return std::nullopt;
    // The cache names its files by the MD5 of this URI, so the spelling must match byte for byte.
    // Normalizing turns /a/./b into /a/b without resolving links.
    std::string uri = fileUri(abs.lexically_normal());
    QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5).toHex();
    // A missing, unreadable or stale thumbnail only moves the search on to the next size.
    for (const char* size : { "x-large", "large", "normal" }) {
        std::filesystem::path thumb = root / size / (md5.toStdString() + ".png");
        if (!std::filesystem::is_regular_file(thumb, ec))
            continue;
        auto device = QtFiles::openForReading(thumb);
        if (!device)
            continue;
        QImageReader reader(device.get(), "png");
        reader.setAutoTransform(false);
        QImage img = reader.read();
        if (img.isNull())
            continue;
        // A thumbnail of an older version of the file would show the wrong picture.
        bool ok = false;
        // Compared in whole seconds; a missing or non-numeric text clears ok and rejects the
        // thumbnail.
        long long mtime = img.text("Thumb::MTime").toLongLong(&ok);
        if (!ok || mtime != static_cast<long long>(st.st_mtime))
            continue;
        return QtBitmap::fromImage(bounded(img, 512));
    }
    return std::nullopt;
}

std::optional<Bitmap> load(const std::filesystem::path& file, const Limits& limits)
{
    if (auto c = cached(file, cacheRoot()))
        return c;
    struct stat st {};
    // Checked before the file is opened, so folders, FIFOs and oversized files are never read.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limits.maxFileBytes)
        return std::nullopt;
    auto device = QtFiles::openForReading(file);
    if (!device)
        return std::nullopt;
    QImageReader reader(device.get());
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return std::nullopt;
    QSize size = reader.size();
    // The cast makes the product 64-bit: 60000 x 60000 would overflow an int. A picture whose size
    // the reader can't tell is refused, as its pixel count can't be checked before decoding.
    if (!size.isValid() || std::int64_t(size.width()) * size.height() > limits.maxSourcePixels)
        return std::nullopt;
    // Has the reader deliver the small size directly: 4000x3000 with 256 gives 256x192.
    if (size.width() > limits.maxPixels || size.height() > limits.maxPixels)
        reader.setScaledSize(size.scaled(limits.maxPixels, limits.maxPixels, Qt::KeepAspectRatio));
    // Applies the orientation stored in the picture. A quarter turn swaps the sides, which still
    // fit because one limit holds for both.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
        return std::nullopt;
    return QtBitmap::fromImage(bounded(img, limits.maxPixels));
}

} // namespace korvel::Thumbnails
