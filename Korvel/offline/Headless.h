#pragma once
// What every headless tool needs around the renderer: the process's GPU device on the headless EGL
// context, the size of the first screen, render targets, and pictures written as PNG or JPEG.
// Main thread only, with the application object made.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/Vec.h"
#include "Korvel/platform/gl/Gpu.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace korvel::Headless {

// The process's device, made on first use (throws OfflineError when no GL 3.3 context can be had).
std::shared_ptr<gpu::Device> device();

// The first screen's frame (origin and size in points); throws OfflineError without a screen.
struct ScreenFrame {
    double x = 0, y = 0, width = 0, height = 0;
};
ScreenFrame firstScreen();

// An 8-bit BGRA texture of width × height pixels to draw into and read back.
std::unique_ptr<gpu::Texture> renderTarget(int width, int height);

// A target's pixels as a picture (premultiplied BGRA, top row first).
Bitmap readBack(const gpu::Texture& target);

// The part of the picture inside `x, y, width, height` widened to whole pixels; none when the
// rectangle misses the picture.
std::optional<Bitmap> crop(const Bitmap& picture, float x, float y, float width, float height);

enum class ImageFormat { png, jpeg };
// Encodes the picture (JPEG at quality 0 to 100) and writes it; throws OfflineError when it
// cannot be encoded or written.
void writeImage(const Bitmap& picture, const std::filesystem::path& file, ImageFormat format, int quality = -1);

} // namespace korvel::Headless
