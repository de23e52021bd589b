#include "Korvel/platform/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace korvel {

AudioOutput::AudioOutput(Render render)
    : m_render(std::move(render))
    , m_left(blockFrames)
    , m_right(blockFrames)
{
    // Only the audio subsystem: the application's windows and input belong to Qt. SDL counts
    // subsystem users, so each output releases exactly what it took.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return;
    m_subsystem = true;

    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = channels;
    want.samples = blockFrames;
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    // No allowed changes: when the hardware wants something else SDL converts behind the callback,
    // so the callback always sees float stereo at 48 kHz.
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        return;
    m_device = device;
    SDL_PauseAudioDevice(device, 0);
}

AudioOutput::~AudioOutput()
{
    // Closing joins SDL's audio thread: the callback is not running afterwards and never runs again.
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    if (m_subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::callback(void* self, std::uint8_t* stream, int bytes)
{
    auto* out = static_cast<AudioOutput*>(self);
    const int frames = bytes / static_cast<int>(sizeof(float) * channels);
    out->fill(reinterpret_cast<float*>(stream), frames);
    // A partial trailing frame (SDL never asks for one) still must not keep stale bytes.
    const int used = frames * static_cast<int>(sizeof(float) * channels);
    if (used < bytes)
        std::memset(stream + used, 0, static_cast<std::size_t>(bytes - used));
    out->m_blocks.fetch_add(1, std::memory_order_relaxed);
}

void AudioOutput::fill(float* interleaved, int frames)
{
    if (frames <= 0)
        return;
    if (!m_render) {
        std::memset(interleaved, 0, sizeof(float) * channels * static_cast<std::size_t>(frames));
        return;
    }
    const int capacity = static_cast<int>(m_left.size());
    for (int done = 0; done < frames;) {
        const int n = std::min(capacity, frames - done);
        // Start from silence so a render function that writes nothing still leaves no stale data.
        std::fill_n(m_left.data(), n, 0.0f);
        std::fill_n(m_right.data(), n, 0.0f);
        m_render(n, m_left.data(), m_right.data());
        float* dst = interleaved + static_cast<std::ptrdiff_t>(done) * channels;
        for (int i = 0; i < n; ++i) {
            dst[2 * i] = m_left[static_cast<std::size_t>(i)];
            dst[2 * i + 1] = m_right[static_cast<std::size_t>(i)];
        }
        done += n;
    }
}

namespace {

// One stored value of any of SDL's sample formats as a float in −1…1.
float sampleValue(const std::uint8_t* p, SDL_AudioFormat format)
{
    const int bits = SDL_AUDIO_BITSIZE(format);
    const bool big = SDL_AUDIO_ISBIGENDIAN(format);
    const bool isSigned = SDL_AUDIO_ISSIGNED(format);
    std::uint32_t raw = 0;
    const int bytes = bits / 8;
    for (int i = 0; i < bytes; ++i) {
        const std::uint32_t byte = p[big ? i : bytes - 1 - i];
        raw = (raw << 8) | byte;
    }
    if (SDL_AUDIO_ISFLOAT(format)) {
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return f;
    }
    if (bits == 8)
        return isSigned ? static_cast<float>(static_cast<std::int8_t>(raw)) / 128.0f
                        : (static_cast<float>(raw) - 128.0f) / 128.0f;
    if (bits == 16)
        return isSigned ? static_cast<float>(static_cast<std::int16_t>(raw)) / 32768.0f
                        : (static_cast<float>(raw) - 32768.0f) / 32768.0f;
    return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(raw)) / 2147483648.0);
}

} // namespace

std::vector<float> AudioOutput::readFirstChannel(const std::filesystem::path& file)
{
    std::vector<float> values;
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(file.c_str(), &spec, &buffer, &length) == nullptr)
        return values;
    const int bytesPerValue = SDL_AUDIO_BITSIZE(spec.format) / 8;
    const int frameBytes = bytesPerValue * std::max<int>(1, spec.channels);
    if (bytesPerValue > 0 && bytesPerValue <= 4) {
        const Uint32 frames = length / static_cast<Uint32>(frameBytes);
        values.reserve(frames);
        for (Uint32 i = 0; i < frames; ++i)
            values.push_back(sampleValue(buffer + static_cast<std::size_t>(i) * static_cast<std::size_t>(frameBytes), spec.format));
    }
    SDL_FreeWAV(buffer);
    return values;
}

} // namespace korvel
