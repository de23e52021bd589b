/*
 * Copies a QImage into a tightly packed Bitmap, and wraps a Bitmap's bytes as a QImage without
 * copying.
 */
#include "Korvel/platform/QtBitmap.h"

#include <cstring>
#include <vector>

namespace korvel::QtBitmap {

Bitmap fromImage(const QImage& source)
{
    const QImage img = source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::size_t rowBytes = static_cast<std::size_t>(img.width()) * 4;
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(img.height()));
    // Copied row by row because a QImage's lines may lie further apart than width * 4 bytes, while
    // the Bitmap's rows are packed.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * rowBytes, img.constScanLine(y), rowBytes);
    return Bitmap(img.width(), img.height(), std::move(bytes));
}

QImage view(const Bitmap& b)
{
    return QImage(b.data(), b.width(), b.height(), b.bytesPerRow(), QImage::Format_ARGB32_Premultiplied);
}

} // namespace korvel::QtBitmap
