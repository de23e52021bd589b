#pragma once
// Between the records' Bitmap (premultiplied BGRA8, top row first) and Qt's QImage: one copy out of
// Qt, and a view that lets QPainter or a reader use a Bitmap's bytes without copying them
// (Format_ARGB32_Premultiplied has exactly that byte order on little-endian machines).

#include "Korvel/core/Bitmap.h"

#include <QImage>

namespace korvel::QtBitmap {

// A copy of the picture as premultiplied BGRA, converting it first when it is in another format.
Bitmap fromImage(const QImage& image);

// The bitmap's bytes as a read-only QImage; valid while the bitmap lives.
QImage view(const Bitmap& bitmap);

} // namespace korvel::QtBitmap
