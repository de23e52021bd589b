#pragma once
// File thumbnails: the freedesktop thumbnail cache first (what file managers already made), then the
// file itself when it is a picture Qt can read. Both are bounded: files above a size limit or with
// a picture larger than a pixel limit are not decoded, and the result is at most `maxPixels` on its
// longer side. Nothing here starts a thumbnailer process. Safe on any thread.

#include "Korvel/core/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvel::Thumbnails {

struct Limits {
    int maxPixels = 256;                          // longer side of the result
    std::int64_t maxFileBytes = 64ll << 20;       // pictures larger than this are not decoded
    std::int64_t maxSourcePixels = 8000ll * 8000; // nor pictures of more pixels than this
};

// The file's URI as the thumbnail cache names it: "file://" and the absolute path, its bytes
// percent-encoded except letters, digits and -._~!$&'()*+,;=:@/.
std::string fileUri(const std::filesystem::path& absolute);

// A valid cached thumbnail of the file under `cacheRoot` (normally $XDG_CACHE_HOME/thumbnails):
// x-large, large, then normal; valid when its recorded modification time is the file's.
std::optional<Bitmap> cached(const std::filesystem::path& file, const std::filesystem::path& cacheRoot);

// The cache root of the current user.
std::filesystem::path cacheRoot();

// The cache, else the picture itself, else none.
std::optional<Bitmap> load(const std::filesystem::path& file, const Limits& limits = {});

} // namespace korvel::Thumbnails
