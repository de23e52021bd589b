#pragma once
// What a test reads back from a film: its streams as libavformat sees them, and its pictures
// decoded to BGRA (with the matrix the film is tagged with, BT.601 when untagged).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::filmtest {

struct VideoInfo {
    std::string codec;
    int width = 0, height = 0;
    std::string pixelFormat;
    double fps = 0;          // average frame rate
    std::int64_t frames = 0; // packets counted
    double duration = 0;     // seconds, the stream's own figure
    std::string primaries, transfer, matrix; // colour tags ("bt709", "unknown")
    std::int64_t bitRate = 0;
    bool everyPacketOneFrame = true; // every packet lasts 1/60 s
};

struct AudioInfo {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;    // seconds: the end of the last packet
    std::int64_t bitRate = 0;
};

struct FilmInfo {
    std::optional<VideoInfo> video;
    std::optional<AudioInfo> audio;
};

// Throws std::runtime_error when the file cannot be opened as a film.
FilmInfo probe(const std::filesystem::path& file);

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra; // top row first
    bool operator==(const Picture&) const = default;
};
// The first `limit` pictures (all when 0) after the first `skip`, decoded.
std::vector<Picture> decode(const std::filesystem::path& file, std::size_t limit = 0, std::size_t skip = 0);

// The first sound track decoded to float, per channel.
struct Sound {
    std::vector<float> left, right;
};
Sound decodeSound(const std::filesystem::path& file);

} // namespace korvel::filmtest
