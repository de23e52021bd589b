/*
 * Gives the offline tools their GPU device, drawing targets and image output. A target made here
 * is drawn into, read back as a picture in memory, optionally cropped, then encoded and written.
 * The device is shared by the whole process and made current again on every request, so ask for it
 * before GL work. Failures of the GPU, the screen, the encoder or the disk surface as
 * OfflineError.
 */
#include "Korvel/offline/Headless.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/offline/Offline.h"
#include "Korvel/platform/ScreensQt.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <fmt/format.h>

#include <cmath>

namespace korvel::Headless {

// If making the context throws, the static pointer stays empty and the next call tries again.
std::shared_ptr<gpu::Device> device()
{
    static std::shared_ptr<gpu::Device> d;
    if (!d) {
        try {
            d = std::make_shared<gpu::Device>(gpu::makeHeadlessContext());
        } catch (const gpu::GpuError& e) {
            throw OfflineError(fmt::format("no hay GPU para dibujar: {}", e.what()));
        }
    }
    d->makeCurrent();
    return d;
}

ScreenFrame firstScreen()
{
    const auto screens = Screens::ofGuiApplication();
    if (screens.empty())
        throw OfflineError("no hay ninguna pantalla");
    const auto& f = screens.front().frame;
    return { f.x, f.y, f.width, f.height };
}

std::unique_ptr<gpu::Texture> renderTarget(int width, int height)
{
    auto d = device();
    if (width <= 0 || height <= 0 || width > d->maxTextureSize() || height > d->maxTextureSize())
        throw OfflineError(fmt::format("no se puede dibujar a {}×{} píxeles", width, height));
    return d->makeTexture2D(width, height, gpu::PixelFormat::bgra8, "offline target");
}

Bitmap readBack(const gpu::Texture& target) { return Bitmap(target.width(), target.height(), target.readBGRA()); }

std::optional<Bitmap> crop(const Bitmap& picture, float x, float y, float width, float height)
{
    // Widened outwards, then clamped to the picture: x 10.3 with width 20.5 spans 10 to 31, so 21
    // columns are kept.
    const double x0 = std::max(0.0, std::floor(double(x)));
    const double y0 = std::max(0.0, std::floor(double(y)));
    const double x1 = std::min(double(picture.width()), std::ceil(double(x) + double(width)));
    const double y1 = std::min(double(picture.height()), std::ceil(double(y) + double(height)));
    // The size has its own test because rounding can turn nothing into a pixel: x 10.5 with width
    // 0 would span 10 to 11.
    if (!(x1 > x0 && y1 > y0) || width <= 0 || height <= 0)
        return std::nullopt;
    const int cx = int(x0), cy = int(y0), cw = int(x1 - x0), ch = int(y1 - y0);
    std::vector<std::uint8_t> bytes(std::size_t(cw) * std::size_t(ch) * 4);
    for (int row = 0; row < ch; ++row)
        std::memcpy(bytes.data() + std::size_t(row) * std::size_t(cw) * 4, picture.row(cy + row) + std::size_t(cx) * 4,
                    std::size_t(cw) * 4);
    return Bitmap(cw, ch, std::move(bytes));
}

void writeImage(const Bitmap& picture, const std::filesystem::path& file, ImageFormat format, int quality)
{
    // The image borrows the picture's bytes without copying them; on a little-endian machine this
    // Qt format is B, G, R, A in memory.
    const QImage image(picture.data(), picture.width(), picture.height(), picture.bytesPerRow(),
                       QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == ImageFormat::png ? "png" : "jpeg");
    // The default of -1 leaves Qt's own quality for the format.
    if (quality >= 0)
        writer.setQuality(quality);
    // JPEG has no alpha: the picture is flattened as it is (the sheet is opaque).
    const bool encoded = format == ImageFormat::png ? writer.write(image)
                                                    : writer.write(image.convertToFormat(QImage::Format_RGB32));
    if (!encoded)
        throw OfflineError(fmt::format("no se pudo codificar {}: {}", file.string(), writer.errorString().toStdString()));
    // Encoding ends in memory first, so a failed encoding leaves the file at this path untouched.
    auto written = writeFileAtomically(file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!written)
        throw OfflineError(fmt::format("no se pudo escribir {}: {}", file.string(), written.error().message()));
}

} // namespace korvel::Headless
