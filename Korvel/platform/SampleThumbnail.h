#pragma once
// The synthetic pictures of the sample desktop: a screenshot-like window (256 × 170 pixels) or a
// photo-like picture of soft blobs (256 × 200 pixels), drawn from a generator seeded by the sample
// row, so the same seed always gives the same bytes. sRGB, premultiplied BGRA.
//
// Draws into a QImage with QPainter and needs no display: no text is drawn, so no font database is
// touched and no QGuiApplication is required. Thread-safe.

#include "Korvel/core/Bitmap.h"

namespace korvel::SpriteFactory {

Bitmap sampleThumbnail(int seed, bool tall);

} // namespace korvel::SpriteFactory
