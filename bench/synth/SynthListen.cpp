// Renders each of the synthesizer's sounds into a WAV file of its own (48 kHz, mono, 32-bit float),
// so they can be heard, and checked with sox: `sox tick.wav -n stat`.
// Usage: synth_listen <output folder>
#include "Korvel/stage/Synth.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using korvel::Synth;

namespace {

// The result is false when the file cannot be opened or when closing it fails; the close counts
// because buffered samples may reach the disk only then.
bool writeFloatWav(const std::string& path, const std::vector<float>& v)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // Both helpers write the number's bytes as they lie in memory, and RIFF fields are
    // little-endian, so the header relies on a little-endian host.
    auto u32 = [&](std::uint32_t x) { std::fwrite(&x, 4, 1, f); };
    auto u16 = [&](std::uint16_t x) { std::fwrite(&x, 2, 1, f); };
    const auto bytes = static_cast<std::uint32_t>(v.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    // The size of all that follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the
    // data chunk's header, then the samples. One second has 192000 sample bytes, so 192036 goes
    // here.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3); // IEEE float
    u16(1);
    u32(48000);
    // Bytes per second: one channel of 4-byte samples. It must agree with the rate above and the
    // frame size and bit depth below.
    u32(48000 * 4);
    u16(4);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(v.data(), 4, v.size(), f);
    return std::fclose(f) == 0;
}

// One output file: its stem, its length, and the calls that set the sound going before the first
// block is rendered.
struct Cue {
    const char* name;
    float seconds;
    std::function<void(Synth&)> start;
};

} // namespace

// Exits with 2 on a wrong argument count and 1 at the first file that fails, leaving later cues
// unrendered. The folder must already exist, since fopen creates none.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: synth_listen <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<Cue> cues = {
        {"chirp", 1.0f, [](Synth& s) { s.chirp({{880.0f, 0.1f}, {1320.0f, 0.1f}, {1760.0f, 0.2f}}); }},
        {"thud", 0.6f, [](Synth& s) { s.thud(1.0f); }},
        {"tick", 0.3f, [](Synth& s) { s.tick(); }},
        {"ingest-light", 0.8f, [](Synth& s) { s.ingest(1.0f); }},
        {"ingest-heavy", 1.2f, [](Synth& s) { s.ingest(6.0f); }},
        {"meow-1", 0.6f, [](Synth& s) { s.meow(0, 1.0f, 0.5f); }},
        {"meow-2", 0.9f, [](Synth& s) { s.meow(1, 1.0f, 0.85f); }},
        {"meow-3", 1.2f, [](Synth& s) { s.meow(2, 0.9f, 0.6f); }},
        {"meow-4", 1.8f, [](Synth& s) { s.meow(3, 1.0f, 0.85f); }},
        {"swat", 0.5f, [](Synth& s) { s.swat(); }},
        {"hiss", 1.0f, [](Synth& s) { s.hiss(0.8f); }},
        {"growl", 1.6f, [](Synth& s) { s.growl(); }},
        {"motor", 4.0f, [](Synth& s) { s.setMotorTarget(1.0f); }},
        {"motor-loaded", 4.0f, [](Synth& s) { s.setMotorTarget(1.0f); s.setLoadTarget(1.0f); }},
        {"roar", 4.0f, [](Synth& s) { s.setRoarTarget(1.0f); }},
        {"purr", 6.0f, [](Synth& s) { s.setPurrTarget(1.0f); }},
        {"everything", 3.0f, [](Synth& s) {
             s.setMotorTarget(1.0f); s.setRoarTarget(1.0f); s.setPurrTarget(1.0f);
             s.thud(1.0f); s.ingest(6.0f); s.hiss(0.8f); s.growl(); s.meow(3, 1.0f, 0.85f);
         }},
        {"everything-muted", 3.0f, [](Synth& s) {
             // The calls after this one repeat those of "everything", so the two files can be
             // compared directly.
             s.setMuted(true);
             s.setMotorTarget(1.0f); s.setRoarTarget(1.0f); s.setPurrTarget(1.0f);
             s.thud(1.0f); s.ingest(6.0f); s.hiss(0.8f); s.growl(); s.meow(3, 1.0f, 0.85f);
         }},
    };
    for (const Cue& cue : cues) {
        // A fresh synthesizer for each cue keeps one sound's voices and levels out of the next
        // file.
        Synth synth;
        cue.start(synth);
        const auto n = static_cast<std::size_t>(cue.seconds * 48000.0f);
        std::vector<float> left(n), right(n);
        // Blocks of 800, as the headless films render them.
        for (std::size_t done = 0; done < n; done += 800) {
            // The last block shrinks to what remains, so a length that is no multiple of 800 never
            // writes past the buffers.
            const auto count = static_cast<int>(std::min<std::size_t>(800, n - done));
            synth.render(count, left.data() + done, right.data() + done);
        }
        const std::string path = dir + "/" + cue.name + ".wav";
        // Only the left channel is kept, as the file is mono.
        if (!writeFloatWav(path, left)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
