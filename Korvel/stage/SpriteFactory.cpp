// Icons, labels and average colours of the run's items, built on the global pool.

#include "Korvel/stage/SpriteFactory.h"
#include "Korvel/platform/QtBitmap.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/platform/IconTheme.h"
#include "Korvel/platform/Thumbnails.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace korvel::SpriteFactory {

namespace {

QFont labelFont()
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(12); // drawing units are points on the label's 124 × 34 canvas
    f.setWeight(QFont::Medium);
    return f;
}

// Cutting at grapheme boundaries keeps an accent with its letter and a joined emoji whole, which
// cutting by bytes would not. The pieces joined together give the text back, and an empty text
// gives an empty list.
std::vector<std::string> graphemes(const std::string& text)
{
    QString s = QString::fromStdString(text);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    std::vector<std::string> out;
    qsizetype start = 0;
    while (f.toNextBoundary() != -1) {
        qsizetype end = f.position();
        out.push_back(s.mid(start, end - start).toStdString());
        start = end;
    }
    return out;
}

// Joins the half-open range from..to; an end past the list is clipped.
std::string join(const std::vector<std::string>& g, std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t i = from; i < to && i < g.size(); ++i)
        s += g[i];
    return s;
}

bool isBlank(const std::string& g) { return g == " " || g == "\t" || g == "\n" || g == "\u00a0"; }

// Trims by moving the range's ends inward, so a range of nothing but blanks ends up empty.
std::string trimmed(const std::vector<std::string>& g, std::size_t from, std::size_t to)
{
    while (from < to && isBlank(g[from]))
        ++from;
    while (to > from && isBlank(g[to - 1]))
        --to;
    return join(g, from, to);
}

// A 2-point soft shadow: the text's coverage blurred by a few box passes.
QImage blurred(const QImage& src, int radius)
{
    // Only the alpha channel is blurred; the colour is dropped and the result is black. Each pass
    // averages along rows into tmp and then along columns back into buf, which costs far less than
    // a square window. With radius 2, three passes spread coverage by up to 6 pixels.
    QImage a = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int w = a.width(), h = a.height();
    std::vector<float> buf(std::size_t(w) * h), tmp(buf.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buf[std::size_t(y) * w + x] = float(qAlpha(reinterpret_cast<const QRgb*>(a.constScanLine(y))[x]));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                int n = 0;
                for (int k = -radius; k <= radius; ++k)
                    if (x + k >= 0 && x + k < w) {
                        // Only pixels inside the image are counted, and n divides by that number,
                        // so coverage does not thin out towards the borders.
                        s += buf[std::size_t(y) * w + x + k];
                        ++n;
                    }
                tmp[std::size_t(y) * w + x] = s / float(n);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                int n = 0;
                for (int k = -radius; k <= radius; ++k)
                    if (y + k >= 0 && y + k < h) {
                        s += tmp[std::size_t(y + k) * w + x];
                        ++n;
                    }
                buf[std::size_t(y) * w + x] = s / float(n);
            }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Full coverage ends at 75 % black: 255 becomes 191. make() relies on this factor when
            // it sets its own shadow's opacity.
            int al = std::clamp(int(std::lround(buf[std::size_t(y) * w + x] * 0.75f)), 0, 255);
            row[x] = qRgba(0, 0, 0, al);
        }
    }
    return out;
}

} // namespace

Measurer labelMeasurer()
{
    return [](const std::string& s) {
        QFontMetricsF fm(labelFont());
        return static_cast<float>(fm.horizontalAdvance(QString::fromStdString(s)));
    };
}

// Works on graphemes and measures whole joined strings, since a text's width need not be the sum
// of its characters' widths. It returns one line or two, which is what label() has room for.
std::vector<std::string> wrap(const std::string& text, float width, const Measurer& measure)
{
    if (measure(text) <= width)
        return { text };
    std::vector<std::string> g = graphemes(text);
    std::size_t n = g.size();
    std::size_t fit = 0;
    while (fit < n && measure(join(g, 0, fit + 1)) <= width)
        ++fit;
    std::size_t cut = fit;
    // Searching backwards, the first separator found decides. If 12 graphemes fit, a cut after the
    // 8th is taken, but one after the 3rd is not past 12 / 3 = 4, so the line is cut at 12 instead
    // of being left very short. The separator stays on the first line, where trimming removes a
    // space but keeps "-" and "_".
    for (std::size_t j = std::max<std::size_t>(fit, 2) - 1; j >= 1; --j) {
        const std::string& c = g[j - 1];
        if (c == " " || c == "-" || c == "_") {
            cut = j > fit / 3 ? j : fit;
            break;
        }
    }
    std::vector<std::string> lines { trimmed(g, 0, cut) };
    std::string rest = join(g, cut, n);
    if (measure(rest) <= width) {
        lines.push_back(rest);
        return lines;
    }
    std::size_t len = n - cut;
    if (len > 3) {
        // k is the number of graphemes kept, tried from the largest down, so the first candidate
        // that fits keeps the most. The tail gets the odd one: k = 7 keeps 3 and 4, which favours
        // a file's extension. Below 3 only "…" remains.
        for (std::size_t k = len - 1; k >= 3; --k) {
            std::size_t head = k / 2, tail = k - head;
            std::string candidate = join(g, cut, cut + head) + "…" + join(g, n - tail, n);
            if (measure(candidate) <= width) {
                lines.push_back(candidate);
                return lines;
            }
        }
    }
    lines.push_back("…");
    return lines;
}

Bitmap label(const std::string& name)
{
    QImage img(labelWidth, labelHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Read once, so a change of the flag while painting cannot mix the two styles in one label.
    const bool dark = darkLabels.load();
    QFont font = labelFont();
    // 118 of the canvas's 124 points leaves 3 free on each side.
    std::vector<std::string> lines = wrap(name, 118, labelMeasurer());
    QFontMetricsF fm(font);

    auto drawLines = [&](QPainter& p, const QColor& colour, QPointF shift) {
        p.setFont(font);
        p.setPen(colour);
        for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
            QString s = QString::fromStdString(lines[i]);
            // Centres the line: a width of 100 starts at 12. A single line uses the upper row,
            // because the baseline depends only on the index.
            double w = fm.horizontalAdvance(s);
            // Each line's box (descent to ascent) starts 18, then 3 points above the bottom of
            // the 34-point canvas, so the baseline lies one descent higher.
            double baseline = 34.0 - (i == 0 ? 18.0 : 3.0) - fm.descent();
            p.drawText(QPointF((124.0 - w) / 2 + shift.x(), baseline + shift.y()), s);
        }
    };
    if (!dark) {
        // The text is painted into a mask of its own so that only its coverage is blurred. The
        // inner scope ends the mask's painter before the mask is read, and the painter on img ends
        // before the next one opens, since an image takes one painter at a time.
        QImage mask(labelWidth, labelHeight, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(2, 2);
            drawLines(p, Qt::black, QPointF(0, 1)); // one point down
        }
        QPainter p(&img);
        p.drawImage(0, 0, blurred(mask, 2));
    }
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(2, 2);
        drawLines(p, dark ? QColor::fromRgbF(0.17f, 0.11f, 0.05f) : QColor(Qt::white), QPointF(0, 0));
    }
    return QtBitmap::fromImage(img);
}

// The picture is halved until neither side exceeds 2, so 128 takes six steps, and then drawn into
// a single pixel. The painter's scope must close before that pixel is read.
Vec3 average(const Bitmap& image)
{
    if (image.isEmpty())
        return {};
    // This format fixes the byte order as red, green, blue, alpha on any machine, which the
    // indexing below depends on.
    QImage px(1, 1, QImage::Format_RGBA8888_Premultiplied);
    px.fill(Qt::transparent);
    {
        QPainter p(&px);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling in steps keeps every source pixel in the mean instead of sampling a few.
        QImage src = QtBitmap::view(image);
        while (src.width() > 2 || src.height() > 2)
            src = src.scaled(std::max(1, src.width() / 2), std::max(1, src.height() / 2), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        p.drawImage(QRectF(0, 0, 1, 1), src);
    }
    const uchar* b = px.constBits();
    // Dividing by alpha undoes the premultiplication: bytes 50, 40, 20 with alpha 100 give 0.5,
    // 0.4, 0.2. The minimum of 1 avoids dividing by zero and leaves a transparent image at 0.
    float a = std::max(1.0f, float(b[3]));
    return { float(b[0]) / a, float(b[1]) / a, float(b[2]) / a };
}

Sprite make(const DesktopEntry& entry, const std::optional<Bitmap>& thumbnail)
{
    QImage icon(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    if (entry.image && !entry.image->isEmpty()) {
        QImage pic = QtBitmap::view(*entry.image);
        // Fits the picture into 118 pixels, enlarging small ones too; the 5 left on each side hold
        // the 3-pixel frame and part of its shadow.
        double s = std::min(118.0 / pic.width(), 118.0 / pic.height());
        double w = pic.width() * s, h = pic.height() * s;
        QRectF r((128 - w) / 2, (128 - h) / 2, w, h);
        // Rounds outward to whole pixels so the edges stay sharp. A 236 × 118 picture scales to
        // 118 × 59 at y 34.5 and covers rows 34 to 93. The - 1 is there because QRect's right and
        // bottom are inclusive.
        QRect out(int(std::floor(r.left())), int(std::floor(r.top())), 0, 0);
        out.setRight(int(std::ceil(r.right())) - 1);
        out.setBottom(int(std::ceil(r.bottom())) - 1);
        QRectF frame = QRectF(out).adjusted(-3, -3, 3, 3);
        // The frame's shadow: offset 2 points down, blur 5, black at 45 %.
        QImage shadowMask(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
        shadowMask.fill(Qt::transparent);
        {
            QPainter p(&shadowMask);
            p.fillRect(frame.translated(0, 2), QColor(0, 0, 0, 255));
        }
        QImage shadow = blurred(shadowMask, 2);
        QPainter p(&icon);
        // The blur already brought black to 75 %, so 0.6 on top of it gives the 45 %.
        p.setOpacity(0.45 / 0.75);
        p.drawImage(0, 0, shadow);
        p.setOpacity(1);
        p.fillRect(frame, Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(out), pic);
    } else if (thumbnail && !thumbnail->isEmpty()) {
        QImage pic = QtBitmap::view(*thumbnail);
        // A thumbnail has no frame, so it may use all 128 pixels.
        double s = std::min(128.0 / pic.width(), 128.0 / pic.height());
        double w = pic.width() * s, h = pic.height() * s;
        QRectF r((128 - w) / 2, (128 - h) / 2, w, h);
        QRect out(int(std::floor(r.left())), int(std::floor(r.top())), 0, 0);
        out.setRight(int(std::ceil(r.right())) - 1);
        out.setBottom(int(std::ceil(r.bottom())) - 1);
        QPainter p(&icon);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(out), pic);
    } else {
        Bitmap themed = entry.url ? IconTheme::iconForFile(*entry.url, entry.kind, iconPixels)
                                  : IconTheme::iconForName(entry.name, entry.kind, iconPixels);
        QPainter p(&icon);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, iconPixels, iconPixels), QtBitmap::view(themed));
    }
    Sprite s;
    s.icon = QtBitmap::fromImage(icon);
    s.label = label(entry.name);
    // Measured on the finished icon, so a sample picture's white frame and shadow count towards
    // its colour.
    s.average = average(s.icon);
    return s;
}

namespace {

// One build: the slots, the count and the limit of six in flight, shared by the walk and the items.
struct Build {
    // Filled before the first dispatch and not changed afterwards, so workers read it without the
    // lock. The lock guards slots, finished and inFlight.
    std::vector<DesktopEntry> entries;
    std::function<void(int)> progress;
    std::function<void(std::vector<Sprite>)> done;
    BuildOptions options;
    std::mutex lock;
    std::condition_variable freed;
    std::vector<Sprite> slots;
    int finished = 0;
    int inFlight = 0;
};

// Must run exactly once per item, or the count never matches the number of entries and `done` is
// not posted properly. Painting happens before the lock is taken, so items are painted in
// parallel; the index puts each sprite in entry order whatever order they finish in.
void finishItem(const std::shared_ptr<Build>& b, std::size_t i, const std::optional<Bitmap>& thumb)
{
    Sprite s = make(b->entries[i], thumb);
    {
        // Posting under the lock keeps the posts in counting order, so the completion, posted by
        // the last item, arrives after every progress call.
        std::lock_guard g(b->lock);
        b->slots[i] = std::move(s);
        int c = ++b->finished;
        --b->inFlight;
        dispatch::main([b, c] {
            if (b->progress)
                b->progress(c);
        });
        if (c == static_cast<int>(b->entries.size()))
            dispatch::main([b] {
                if (b->done)
                    b->done(std::move(b->slots));
            });
    }
    // Only the walk in build() waits here, so waking one thread is enough.
    b->freed.notify_one();
}

// Loading goes to the pool, so the walk can move on to the next entry meanwhile.
ThumbnailRequest standardThumbnails()
{
    return [](const std::filesystem::path& path, ThumbnailAnswer answer) {
        dispatch::global([path, answer] { answer(Thumbnails::load(path)); });
    };
}

} // namespace

void build(std::vector<DesktopEntry> entries, std::function<void(int)> progress,
           std::function<void(std::vector<Sprite>)> done, BuildOptions options)
{
    if (entries.empty()) {
        dispatch::main([done] {
            if (done)
                done({});
        });
        return;
    }
    // Every callback holds this shared state, so it lives until the last one is gone, late timers
    // included.
    auto b = std::make_shared<Build>();
    // Has to come before the move below, which takes the entries away from the parameter.
    b->slots.resize(entries.size());
    b->entries = std::move(entries);
    b->progress = std::move(progress);
    b->done = std::move(done);
    b->options = std::move(options);
    if (!b->options.thumbnails)
        b->options.thumbnails = standardThumbnails();

    // The walk blocks while all six places are taken, so it runs on the pool and build() can
    // return at once. A place is taken before the thumbnail is requested and given back in
    // finishItem: a seventh entry waits until one of the first six is finished.
    dispatch::global([b] {
        for (std::size_t i = 0; i < b->entries.size(); ++i) {
            {
                std::unique_lock g(b->lock);
                b->freed.wait(g, [&] { return b->inFlight < maxInFlight; });
                ++b->inFlight;
            }
            const DesktopEntry& e = b->entries[i];
            if (!e.url) {
                dispatch::global([b, i] { finishItem(b, i, std::nullopt); });
                continue;
            }
            // Whichever comes first, the answer or the time limit, finishes the item; the other
            // finds the flag taken and does nothing.
            auto answered = std::make_shared<std::atomic<bool>>(false);
            auto answer = [b, i, answered](std::optional<Bitmap> thumb) {
                if (answered->exchange(true))
                    return;
                // The answer may come on any thread, and the time limit's comes on the main queue,
                // so the painting is always passed to the pool.
                dispatch::global([b, i, thumb = std::move(thumb)] { finishItem(b, i, thumb); });
            };
            dispatch::mainAfter(b->options.thumbnailTimeout, [answered, answer] {
                if (!answered->load())
                    answer(std::nullopt);
            });
            b->options.thumbnails(*e.url, answer);
        }
    });
}

} // namespace korvel::SpriteFactory
