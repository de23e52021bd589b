// The freedesktop icon theme read from its folders. Only full-colour PNG icons are used: they need
// no SVG renderer and look the same on every machine that has the theme.

#include "Korvel/platform/IconTheme.h"
#include "Korvel/platform/QtBitmap.h"
#include "Korvel/platform/QtFiles.h"
#include "Korvel/platform/XdgDirs.h"

#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace korvel::IconTheme {

namespace {

// Everything here is guarded by lock. Unset roots mean that the default folders are worked out at
// each search. The cache is keyed by MIME type name and pixel size, and an empty entry records
// that the theme had nothing.
struct State {
    std::mutex lock;
    std::vector<std::string> themes { "Adwaita", "hicolor" };
    std::optional<std::vector<std::filesystem::path>> roots;
    std::map<std::pair<std::string, int>, std::optional<Bitmap>> cache;
};
State& state()
{
    static State s;
    return s;
}

std::vector<std::filesystem::path> defaultRoots()
{
    // An unset or empty XDG_DATA_HOME adds no folder; only the data folders from XdgDirs are then
    // searched.
    std::vector<std::filesystem::path> roots;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        roots.emplace_back(std::filesystem::path(home) / "icons");
    for (const auto& dir : XdgDirs::dataDirs())
        roots.emplace_back(dir / "icons");
    return roots;
}

// The picture for one icon name: the smallest size folder at least `pixels` big, else the largest.
std::optional<QImage> findIcon(const std::string& name, int pixels, const std::vector<std::string>& themes,
                               const std::vector<std::filesystem::path>& roots)
{
    static const int sizes[] = { 16, 22, 24, 32, 48, 64, 96, 128, 256, 512 };
    static const char* contexts[] = { "mimetypes", "places", "devices", "legacy", "apps" };
    // Theme order outranks size: the first theme with a loadable picture wins, even if a later
    // theme has a better fitting one.
    for (const auto& theme : themes) {
        std::optional<std::filesystem::path> best;
        int bestSize = 0;
        for (const auto& root : roots) {
            for (int s : sizes) {
                for (const char* ctx : contexts) {
                    // For example <root>/Adwaita/48x48/mimetypes/text-x-generic.png; a theme that
                    // lays out its folders differently is not found.
                    std::filesystem::path p = root / theme / (std::to_string(s) + "x" + std::to_string(s)) / ctx / (name + ".png");
                    std::error_code ec;
                    if (!std::filesystem::is_regular_file(p, ec))
                        continue;
                    // For 40 pixels, 32 is taken first, 48 replaces it because 32 is too small,
                    // and 64 is then passed over because 48 already suffices. An equal size never
                    // replaces the current best, so earlier roots and contexts win ties.
                    bool better = !best || (bestSize < pixels ? s > bestSize : (s >= pixels && s < bestSize));
                    if (better) {
                        best = p;
                        bestSize = s;
                    }
                }
            }
        }
        if (best) {
            QImage img;
            // If the chosen file cannot be opened or decoded, the search moves on to the next
            // theme, not to another size in this one.
            if (auto device = QtFiles::openForReading(*best))
                img.load(device.get(), nullptr);
            if (!img.isNull())
                return img;
        }
    }
    return std::nullopt;
}

Bitmap square(const QImage& icon, int pixels)
{
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched over the whole square, so a smaller icon is scaled up to the
    // requested size.
    p.drawImage(QRectF(0, 0, pixels, pixels), icon);
    p.end();
    return QtBitmap::fromImage(canvas);
}

std::vector<std::string> iconNames(const QMimeType& type)
{
    std::vector<std::string> names;
    // Keeps the first occurrence of each name, because the order of the list is the order of
    // preference in iconForType().
    auto add = [&](const QString& n) {
        std::string s = n.toStdString();
        if (!s.empty() && std::find(names.begin(), names.end(), s) == names.end())
            names.push_back(s);
    };
    add(type.iconName());
    add(type.genericIconName());
    // Ancestors come last, so a more general icon is used only when the type's own names have no
    // picture.
    for (const QString& parent : type.allAncestors()) {
        QMimeType pt = QMimeDatabase().mimeTypeForName(parent);
        if (pt.isValid()) {
            add(pt.iconName());
            add(pt.genericIconName());
        }
    }
    return names;
}

} // namespace

void setThemes(std::vector<std::string> themes)
{
    std::lock_guard g(state().lock);
    state().themes = std::move(themes);
    // Cache keys do not include the themes, so old entries would go on answering for the previous
    // list.
    state().cache.clear();
}

void setSearchRoots(std::vector<std::filesystem::path> roots)
{
    std::lock_guard g(state().lock);
    if (roots.empty())
        state().roots.reset();
    else
        state().roots = std::move(roots);
    state().cache.clear();
}

std::optional<Bitmap> iconForType(const std::string& mimeName, int pixels)
{
    std::vector<std::string> themes;
    std::vector<std::filesystem::path> roots;
    {
        // The lock is held only to check the cache and copy the settings; the slow search through
        // the folders runs without it. Two threads may therefore search for the same icon at once.
        std::lock_guard g(state().lock);
        auto it = state().cache.find({ mimeName, pixels });
        if (it != state().cache.end())
            return it->second;
        themes = state().themes;
        roots = state().roots ? *state().roots : defaultRoots();
    }
    std::optional<Bitmap> found;
    QMimeDatabase db;
    QMimeType type = db.mimeTypeForName(QString::fromStdString(mimeName));
    std::vector<std::string> names;
    if (type.isValid())
        names = iconNames(type);
    else if (mimeName == "inode/directory")
        names = { "folder" };
    // Each name is tried in all themes before the next name, so a specific icon in a later theme
    // beats a generic one in the first.
    for (const auto& n : names)
        if (auto img = findIcon(n, pixels, themes, roots)) {
            found = square(*img, pixels);
            break;
        }
    std::lock_guard g(state().lock);
    // Misses are stored too, which spares repeated searches of the disk until the themes or roots
    // are set again.
    state().cache[{ mimeName, pixels }] = found;
    return found;
}

Bitmap iconForFile(const std::filesystem::path& file, Kind kind, int pixels)
{
    std::error_code ec;
    // Follows links, so a link to a folder gets the folder icon. On an error the result is false
    // and the item is treated as a file by its name.
    bool dir = std::filesystem::is_directory(file, ec);
    std::string mime;
    if (dir) {
        mime = "inode/directory";
    } else {
        QMimeType t = QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.filename().string()),
                                                      QMimeDatabase::MatchExtension);
        mime = t.isValid() ? t.name().toStdString() : "application/octet-stream";
    }
    if (auto icon = iconForType(mime, pixels))
        return *icon;
    // The theme's plain data icon comes before the drawn one, so a file's kind shows only when the
    // theme has neither.
    if (!dir)
        if (auto icon = iconForType("application/octet-stream", pixels))
            return *icon;
    return drawnIcon(dir ? Kind(Kind::folder) : kind, pixels);
}

Bitmap iconForName(const std::string& name, Kind kind, int pixels)
{
    std::string mime = "application/octet-stream";
    // The kind alone decides here, since there is no file to look at: a folder called "a.png"
    // still gets the folder icon.
    if (kind == Kind::folder) {
        mime = "inode/directory";
    } else {
        QMimeType t = QMimeDatabase().mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
        if (t.isValid() && !t.isDefault())
            mime = t.name().toStdString();
    }
    if (auto icon = iconForType(mime, pixels))
        return *icon;
    // A folder must not end up with the sheet for plain data, so it goes on to the drawn folder.
    if (auto icon = iconForType("application/octet-stream", pixels); icon && kind != Kind::folder)
        return *icon;
    return drawnIcon(kind, pixels);
}

Bitmap drawnIcon(Kind kind, int pixels)
{
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 128 by 128 grid: at 64 pixels the scale is 0.5, and a point
    // at 104 lands on pixel 52.
    p.scale(pixels / 128.0, pixels / 128.0);
    p.setPen(Qt::NoPen);
    if (kind == Kind::folder) {
        QPainterPath back;
        back.addRoundedRect(QRectF(10, 26, 108, 86), 8, 8);
        back.addRoundedRect(QRectF(10, 18, 44, 20), 6, 6);
        p.setBrush(QColor(62, 120, 196));
        p.drawPath(back.simplified());
        // The gradient runs from y 40 to 112, the top and bottom of the front panel, and has to
        // move with it.
        QLinearGradient front(0, 40, 0, 112);
        front.setColorAt(0, QColor(120, 178, 240));
        front.setColorAt(1, QColor(84, 146, 222));
        p.setBrush(front);
        p.drawRoundedRect(QRectF(10, 40, 108, 72), 8, 8);
    } else {
        struct Look {
            QColor badge;
            const char* symbol;
        };
        // Kinds without a case keep this grey badge and get no text.
        Look look { QColor(140, 146, 156), "" };
        switch (kind) {
        case Kind::image: look = { QColor(76, 166, 104), "img" }; break;
        case Kind::video: look = { QColor(212, 76, 80), "vid" }; break;
        case Kind::document: look = { QColor(66, 120, 206), "doc" }; break;
        case Kind::archive: look = { QColor(196, 146, 60), "zip" }; break;
        case Kind::audio: look = { QColor(150, 92, 200), "aud" }; break;
        default: break;
        }
        QPainterPath sheet;
        sheet.moveTo(28, 8);
        sheet.lineTo(82, 8);
        sheet.lineTo(104, 30);
        sheet.lineTo(104, 114);
        sheet.quadTo(104, 120, 98, 120);
        sheet.lineTo(30, 120);
        sheet.quadTo(24, 120, 24, 114);
        sheet.lineTo(24, 14);
        sheet.quadTo(24, 8, 28, 8);
        p.setBrush(QColor(0, 0, 0, 40));
        // The same outline drawn 2 units lower in faint black makes the shadow; the shift is
        // undone before the sheet itself is painted.
        p.translate(0, 2);
        p.drawPath(sheet);
        p.translate(0, -2);
        p.setBrush(QColor(250, 250, 248));
        p.drawPath(sheet);
        p.setBrush(QColor(214, 216, 220));
        // The fold fills the corner that the sheet's outline cuts off between (82, 8) and (104,
        // 30), so both paths must keep these points in common.
        QPainterPath fold;
        fold.moveTo(82, 8);
        fold.lineTo(82, 26);
        fold.quadTo(82, 30, 86, 30);
        fold.lineTo(104, 30);
        fold.closeSubpath();
        p.drawPath(fold);
        p.setBrush(QColor(200, 203, 208));
        // Four text lines at y 42, 52, 62 and 72, the last one shorter; they end at 76, clear of
        // the badge that starts at 86.
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(36, 42 + i * 10, i == 3 ? 30 : 52, 4), 2, 2);
        p.setBrush(look.badge);
        p.drawRoundedRect(QRectF(32, 86, 64, 22), 5, 5);
        if (*look.symbol) {
            QFont f;
            f.setPixelSize(15);
            f.setBold(true);
            p.setFont(f);
            // The pen was switched off for the shapes, and text is drawn with the pen, so without
            // this the symbol would not show.
            p.setPen(Qt::white);
            p.drawText(QRectF(32, 86, 64, 22), Qt::AlignCenter, QString::fromLatin1(look.symbol));
        }
    }
    // Painting has to be finished before the image is converted.
    p.end();
    return QtBitmap::fromImage(img);
}

} // namespace korvel::IconTheme
