#pragma once
// The one film writer of the offline tools: H.264 video (libx264) and AAC sound (FFmpeg's own
// encoder) in an MPEG-4 file, written through FFmpeg's libraries.
//
// Flow. create() opens the file and the encoders; the caller hands in 8-bit BGRA frames (top row
// first, as the renderer reads them back) and interleaved stereo float sound at 48 000 Hz, then
// calls finish(). Frame n is shown at n/60 s and every video packet lasts one frame, so a film of N
// frames lasts exactly N/60 s. Sound arrives in blocks of any length and is encoded in the AAC
// encoder's own frames of 1024 samples; the last partial frame is written at finish().
//
// Colour. Frames are converted to limited-range 4:2:0 YUV with the BT.709 matrix when the film is
// tagged BT.709 (primaries, transfer and matrix), else with the BT.601 matrix that a player assumes
// for an untagged film.
//
// Size. H.264 in 4:2:0 needs even sizes: the film is the frame size rounded down to even (the last
// odd column or row is left out). This is the one place where that happens.
//
// Failures. create() throws FilmError when the file or an encoder cannot be made. A failure while
// writing (a full disk, a refused packet) turns the status to failed, keeps FFmpeg's description
// of it, and makes every later append a no-op that answers false. The status numbers are those the
// tools print: 1 writing, 2 completed, 3 failed, 4 cancelled (destroyed before finish()).
//
// Threads. The caller's thread only queues: the colour conversion, the encoders and the file are the
// work of one thread of the writer's own, so the next frame can be drawn while this one is encoded.
// The queue takes `queueLimit` frames before ready() answers false; a caller that cares about memory
// waits for ready() (the appends themselves never block). finish() waits for the queue to empty.
// One writer is used from one thread; x264 runs its own worker threads besides.
//
// FFmpeg's own log stays quiet unless it reports an error.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel {

class FilmError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FilmSettings {
    int width = 0;              // of the frames handed in, pixels; 0 with height 0: no video track
    int height = 0;
    std::int64_t bitRate = 0;   // average video bit rate, bit/s
    bool bt709 = false;         // ITU-R BT.709 colour tags and matrix
    bool sound = false;         // an AAC track: 48 000 Hz, 2 channels, 192 000 bit/s
    std::string container = "mp4"; // FFmpeg's muxer name ("ipod" for an .m4a sound file)
};

class FilmWriter final {
public:
    enum class Status : int { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

    static constexpr int framesPerSecond = 60;
    static constexpr int sampleRate = 48000;
    static constexpr std::int64_t soundBitRate = 192000;

    // Removes any file at `path` first (a failed removal is ignored), then opens it and starts writing.
    static std::unique_ptr<FilmWriter> create(const std::filesystem::path& path, const FilmSettings& settings);
    ~FilmWriter();
    FilmWriter(const FilmWriter&) = delete;
    FilmWriter& operator=(const FilmWriter&) = delete;

    // The film's size: the settings' size rounded down to even.
    int width() const;
    int height() const;
    // An even width × height in pixels for H.264 (odd sizes lose their last column or row).
    static int evenDown(int pixels) { return pixels > 0 ? pixels & ~1 : 0; }

    static constexpr std::size_t queueLimit = 30;

    // One frame of BGRA pixels (at least width() × height() of them, rows `bytesPerRow` apart),
    // shown at frameIndex/60 s. False once the writer has failed.
    bool appendFrame(std::vector<std::uint8_t> bgra, std::size_t bytesPerRow, std::int64_t frameIndex);
    bool appendFrame(const std::uint8_t* bgra, std::size_t bytesPerRow, std::int64_t frameIndex);
    // Whether the queue has room for more frames.
    bool ready() const;
    // `frames` stereo frames, left and right interleaved, following the sound appended before.
    bool appendSound(const float* interleaved, int frames);
    // The same from two channel buffers.
    bool appendSound(const float* left, const float* right, int frames);

    // Flushes the encoders and closes the file; gives the final status (completed or failed).
    Status finish();
    Status status() const;
    // FFmpeg's description of the failure; empty while nothing failed.
    std::string error() const;

private:
    struct Impl;
    explicit FilmWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

// A path as FFmpeg's file protocol must get it, so that no part of a name ("concat:", "http:") can
// make FFmpeg open anything but that file.
std::string ffmpegFileUrl(const std::filesystem::path& path);

// FFmpeg's own words for one of its error codes.
std::string avError(int code);

// Makes FFmpeg's log quiet unless it reports an error (once per process).
void quietFfmpegLog();

} // namespace korvel
