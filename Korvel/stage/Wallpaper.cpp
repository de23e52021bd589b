/*
 * Finds a picture for a screen rectangle and returns it as a Bitmap. The root window's pixmap
 * comes first; failing that, a desktop setting is turned into a local path and that file is
 * decoded and scaled. A failed step gives an empty optional, and the gradient is a separate call
 * left to the caller.
 */
#include "Korvel/stage/Wallpaper.h"
#include "Korvel/platform/QtBitmap.h"
#include "Korvel/platform/QtFiles.h"

#include "Korvel/core/Process.h"
#include "Korvel/platform/RootPixmap.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

#include <cstring>

namespace korvel::Wallpaper {

std::optional<std::filesystem::path> pictureFromSetting(const std::string& raw)
{
    std::string v = raw;
    while (!v.empty() && (v.back() == '\n' || v.back() == ' '))
        v.pop_back();
    // The size check keeps a lone quote from counting as both opening and closing mark.
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.rfind("file://", 0) != 0)
        return std::nullopt;
    // Percent-decoding by bytes: a path may hold any bytes but '/' separators and NUL.
    QByteArray decoded = QByteArray::fromPercentEncoding(QByteArray::fromStdString(v.substr(7)));
    std::string path = decoded.toStdString();
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<Bitmap> loadPicture(const std::filesystem::path& file, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    auto device = QtFiles::openForReading(file);
    if (!device)
        return std::nullopt;
    QImageReader reader(device.get());
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Checked before the pixels are decoded, and in 64 bits because the product can exceed an int;
    // the limit is 400 million pixels.
    if (size.isValid() && std::int64_t(size.width()) * size.height() > 20000ll * 20000)
        return std::nullopt;
    QImage img = reader.read();
    if (img.isNull())
        return std::nullopt;
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Zoomed to fill, as desktops show a picture by default.
    double s = std::max(double(width) / img.width(), double(height) / img.height());
    // A 4000 × 3000 picture on 1920 × 1080 takes s = max(0.48, 0.36) = 0.48, becomes 1920 × 1440
    // and starts at y = -180, losing 180 rows at top and bottom.
    double w = img.width() * s, h = img.height() * s;
    p.drawImage(QRectF((width - w) / 2, (height - h) / 2, w, h), img);
    p.end();
    return QtBitmap::fromImage(canvas);
}

std::optional<Bitmap> capture(const ScreenRect& screen)
{
    if (auto root = RootPixmap::capture(screen.x, screen.y, screen.width, screen.height))
        return root;
    // A failed query, unusable value or unreadable file under the first key falls through to the
    // second.
    for (const char* key : { "picture-uri-dark", "picture-uri" }) {
        ProcessOptions opts;
        opts.timeout = std::chrono::milliseconds(3000);
        ProcessResult r = runProcess("gsettings", { "get", "org.gnome.desktop.background", key }, opts);
        if (!r.succeeded())
            continue;
        if (auto file = pictureFromSetting(r.out))
            if (auto pic = loadPicture(*file, screen.width, screen.height))
                return pic;
    }
    return std::nullopt;
}

Bitmap fallback(Vec2 size)
{
    // At least one pixel each way, since a zero-sized QImage is null and cannot be painted on.
    int w = std::max(1, int(size.x)), h = std::max(1, int(size.y));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // From the bottom-left corner to the top-right one (top-left coordinates here).
    QLinearGradient g(0, h, w, 0);
    g.setColorAt(0, QColor::fromRgbF(0.13f, 0.22f, 0.42f));
    g.setColorAt(1, QColor::fromRgbF(0.42f, 0.32f, 0.5f));
    p.fillRect(img.rect(), g);
    p.end();
    return QtBitmap::fromImage(img);
}

} // namespace korvel::Wallpaper
