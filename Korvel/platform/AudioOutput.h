#pragma once
// The live sound output: one SDL2 audio device (audio subsystem only), 32-bit float, 48 kHz, two
// channels. SDL's audio thread pulls blocks and the device's callback hands each block to the
// render function as two planar buffers (left, right), then interleaves them for the device.
//
// Ownership and threads: an AudioOutput is made and destroyed on one thread (the main thread). The
// render function runs on SDL's audio thread only, from the moment the constructor returns until the
// destructor closes the device; SDL joins its audio thread while closing, so once the destructor has
// returned no callback is running and none will run again. A device that fails to open is silent:
// the object exists, `running()` is false and nothing is reported.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace korvel {

class AudioOutput {
public:
    // Writes `frames` samples into each of the two buffers. Called on the audio thread.
    using Render = std::function<void(int frames, float* left, float* right)>;

    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    // Frames per device block asked of SDL (about 21 ms); the render function may be handed less.
    static constexpr int blockFrames = 1024;

    // Opens the default output device and starts pulling at once. Never throws.
    explicit AudioOutput(Render render);
    ~AudioOutput();

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // True when the device opened and is playing.
    bool running() const { return m_device != 0; }

    // Device blocks filled so far (any thread).
    std::uint64_t blocks() const { return m_blocks.load(std::memory_order_relaxed); }

    // What the device callback does with one block: renders `frames` stereo frames into the
    // interleaved buffer, in chunks that fit the planar scratch buffers. Without a render function
    // the block is filled with silence, never left as it was.
    void fill(float* interleaved, int frames);

    // The first channel of a WAV file as floats (any sample format SDL reads, converted to float;
    // the stored values are kept at their own rate). Empty when the file is missing, unreadable or
    // holds no frames. Safe on any thread that is not the audio thread of a device being closed.
    static std::vector<float> readFirstChannel(const std::filesystem::path& file);

private:
    static void callback(void* self, std::uint8_t* stream, int bytes);

    Render m_render;
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::atomic<std::uint64_t> m_blocks{0};
    std::uint32_t m_device = 0;
    bool m_subsystem = false;
};

} // namespace korvel
