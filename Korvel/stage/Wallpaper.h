#pragma once
// The floor of the stage: the screen's desktop picture, captured, or a plain gradient when there is
// none. The stage is opaque, so the renderer repaints this picture under everything.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/Vec.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::Wallpaper {

// A screen's rectangle in root-window pixels (top-left origin).
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The desktop picture of that screen: the root window's background pixmap over the rectangle, else
// the picture file the desktop is configured with (asked through the settings tool by argv, only
// file:// locations), scaled to the rectangle's size; none when neither gives a picture.
std::optional<Bitmap> capture(const ScreenRect& screen);

// The picture file named by a desktop setting's value ('file:///…', quoted or not); none for any
// other scheme or a malformed value.
std::optional<std::filesystem::path> pictureFromSetting(const std::string& value);

// A picture file read and scaled to cover width × height (cropped to fill); none when unreadable.
std::optional<Bitmap> loadPicture(const std::filesystem::path& file, int width, int height);

// Deep blue at the bottom left to muted violet at the top right, int(width) × int(height) pixels.
Bitmap fallback(Vec2 size);

} // namespace korvel::Wallpaper
