#pragma once
// The sprites of a run: for every desktop item an icon picture (its thumbnail, its framed sample
// photo, or its icon from the icon theme), a name label (one or two centred lines of white text
// with a soft shadow) and the icon's average colour, which becomes the simulated item's colour.
//
// build() runs on the global pool with at most six items in flight and reports progress and the
// finished list on the main queue; make, label, wrap and average touch no shared state and may run
// on several threads at once. Painting uses Qt, so a QGuiApplication must exist (the offscreen
// platform does when there is no display).
//
// Every bitmap here is premultiplied BGRA, top row first, in sRGB.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Vec.h"
#include "Korvel/platform/SampleThumbnail.h" // sampleThumbnail(seed, tall): the sample items' pictures

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::SpriteFactory {

struct Sprite {
    Bitmap icon;   // 128 × 128 pixels
    Bitmap label;  // 248 × 68 pixels
    Vec3 average;  // the icon's average colour, 0 to 1, not premultiplied
};

inline constexpr int iconPixels = 128;
inline constexpr int labelWidth = 248;
inline constexpr int labelHeight = 68;
inline constexpr int maxInFlight = 6;

// Labels in dark brown without a shadow, for light backgrounds (the thank-you film sets it).
inline std::atomic<bool> darkLabels { false };

// Asks for a file's thumbnail and answers once, on any thread, with the picture or none.
using ThumbnailAnswer = std::function<void(std::optional<Bitmap>)>;
using ThumbnailRequest = std::function<void(const std::filesystem::path&, ThumbnailAnswer)>;

struct BuildOptions {
    // Default: the freedesktop thumbnail cache, then the file itself when it is a picture.
    ThumbnailRequest thumbnails;
    // A request that has not answered by then counts as none, so a stuck thumbnailer cannot keep
    // the run in preparation; its late answer is dropped.
    std::chrono::milliseconds thumbnailTimeout { 2500 };
};

// Starts the build and returns at once. `progress` gets the number finished so far, `done` the
// sprites in entry order; both on the main queue. No entries: `done` gets an empty list, no progress.
void build(std::vector<DesktopEntry> entries, std::function<void(int)> progress,
           std::function<void(std::vector<Sprite>)> done, BuildOptions options = {});

// One item's sprite, synchronously: the framed picture of a sample item, else the thumbnail when
// given, else the icon theme's icon for the file or its kind.
Sprite make(const DesktopEntry& entry, const std::optional<Bitmap>& thumbnail);

// The 248 × 68 name label.
Bitmap label(const std::string& name);

// Width in points of a text in the label's font (what wrap measures with).
using Measurer = std::function<float(const std::string&)>;
Measurer labelMeasurer();

// One or two lines that fit `width` points: a break after a space, "-" or "_" past the first third
// of what fits, else after the last fitting character; a second line too long keeps its start and
// end around "…".
std::vector<std::string> wrap(const std::string& text, float width, const Measurer& measure);

// Average colour of an image drawn into one pixel, un-premultiplied; (0, 0, 0) when transparent.
Vec3 average(const Bitmap& image);

} // namespace korvel::SpriteFactory
