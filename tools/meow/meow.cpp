// Makes the cat's four meows (Resources/meow-1.wav … meow-4.wav): 48 kHz mono 16-bit WAV files.
//
// Each meow is a small source-filter voice. The source is a band-limited glottal buzz (harmonics
// falling off at about 10 dB per octave) whose pitch rises and falls over the call, with a vibrato
// that fades in, a slow random pitch wander and a little breath noise that is strongest at the
// onset and the tail. Resonators in parallel shape it; their frequencies glide through the
// mouth's shapes of a meow: closed (the nasal "m"), spread ("i"), wide open ("a") and rounding
// again ("ow"). The four takes run from a short questioning chirp to a long complaint.
//
// Deterministic: the same program writes the same bytes. Usage: meow <output folder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

// A mouth shape: three formant frequencies and bandwidths (Hz) and how loud the shape lets the
// voice through.
struct Shape {
    double f1, f2, f3;
    double b1, b2, b3;
    double open;
};

// Where in the call (0 to 1) a shape is reached.
struct Key {
    double at;
    Shape shape;
};

struct Take {
    const char* file;
    double seconds;
    // Pitch contour: start, peak and end frequency (Hz) and where the peak falls (0 to 1).
    double f0Start, f0Peak, f0End, peakAt;
    double vibratoHz, vibratoDepth; // depth as a fraction of the pitch
    double wander;                  // depth of the slow random pitch drift, as a fraction
    double breath;                  // breath noise relative to the buzz
    double trill;                   // depth of the rolled "rr" flutter at the start (0 = none)
    double rough;                   // strength of the period-doubling rasp of a complaint
    double attack, release;         // seconds
    std::vector<Key> keys;
    std::uint32_t seed;
};

// Deterministic white noise in −1…1 (32-bit xorshift).
struct Noise {
    std::uint32_t s;
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<double>(static_cast<std::int32_t>(s)) / 2147483648.0;
    }
};

double smooth(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

Shape shapeAt(const std::vector<Key>& keys, double tau)
{
    if (tau <= keys.front().at)
        return keys.front().shape;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (tau <= keys[i].at) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            const double t = smooth((tau - a.at) / (b.at - a.at));
            return {lerp(a.shape.f1, b.shape.f1, t), lerp(a.shape.f2, b.shape.f2, t), lerp(a.shape.f3, b.shape.f3, t),
                    lerp(a.shape.b1, b.shape.b1, t), lerp(a.shape.b2, b.shape.b2, t), lerp(a.shape.b3, b.shape.b3, t),
                    lerp(a.shape.open, b.shape.open, t)};
        }
    }
    return keys.back().shape;
}

// Rise to the peak on a smooth curve, then fall to the end.
double pitchAt(const Take& take, double tau)
{
    if (tau < take.peakAt)
        return lerp(take.f0Start, take.f0Peak, smooth(tau / take.peakAt));
    return lerp(take.f0Peak, take.f0End, smooth((tau - take.peakAt) / (1.0 - take.peakAt)));
}

// A two-pole resonator with its peak gain held near 1 while its frequency glides.
struct Resonator {
    double y1 = 0.0, y2 = 0.0;
    double step(double x, double freq, double bandwidth)
    {
        const double r = std::exp(-M_PI * bandwidth / kRate);
        const double a1 = 2.0 * r * std::cos(kTwoPi * freq / kRate);
        const double a2 = -r * r;
        const double y = (1.0 - r) * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

std::vector<double> synthesize(const Take& take)
{
    const auto count = static_cast<std::size_t>(take.seconds * kRate);
    std::vector<double> out(count);
    Noise noise{take.seed};
    Resonator r1, r2, r3, r4;
    double airLP = 0.0; // the breath's own low end, taken away to leave the hiss of air
    double phase = 0.0;     // of the buzz, in cycles
    double vibPhase = 0.0;  // of the vibrato, in cycles
    double drift = 0.0;     // low-passed noise for the pitch wander
    double breathLP = 0.0;  // breath noise, softened
    double subPhase = 0.0;  // half-rate phase of the rasp
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double tau = t / take.seconds;

        // Pitch: contour, vibrato fading in after the onset, slow wander.
        drift += (noise.next() - drift) * 0.0015;
        const double vibratoIn = smooth((t - 0.08) / 0.2);
        vibPhase += take.vibratoHz / kRate;
        const double f0 = pitchAt(take, tau) * (1.0 + take.vibratoDepth * vibratoIn * std::sin(kTwoPi * vibPhase))
            * (1.0 + take.wander * 20.0 * drift);
        phase += f0 / kRate;
        phase -= std::floor(phase);
        subPhase += 0.5 * f0 / kRate;
        subPhase -= std::floor(subPhase);

        // Band-limited buzz: every harmonic below 18 kHz, falling off at about 8 dB per octave.
        double buzz = 0.0;
        const int harmonics = static_cast<int>(18000.0 / f0);
        for (int k = 1; k <= harmonics; ++k)
            buzz += std::sin(kTwoPi * k * phase) / std::pow(static_cast<double>(k), 1.35);
        // The rasp: a wave at half the pitch that makes alternate periods unequal.
        buzz *= 1.0 + take.rough * std::sin(kTwoPi * subPhase);

        // Breath: strongest at the onset and the tail, a thin layer under the voice elsewhere.
        breathLP += (noise.next() - breathLP) * 0.35;
        const double breathEnv = 0.35 + 0.65 * std::max(1.0 - t / 0.06, smooth((tau - 0.8) / 0.2));
        const double source = buzz + take.breath * 4.0 * breathEnv * breathLP;

        // The mouth.
        const Shape s = shapeAt(take.keys, tau);
        // A fourth, wide resonance high up gives the call its bite; some breath escapes unshaped.
        const double air = breathLP - airLP;
        airLP += (breathLP - airLP) * 0.2;
        const double voiced = 1.0 * r1.step(source, s.f1, s.b1) + 0.7 * r2.step(source, s.f2, s.b2) + 0.3 * r3.step(source, s.f3, s.b3)
            + 0.18 * r4.step(source, 6800.0, 900.0) + take.breath * 0.05 * breathEnv * air;

        // Loudness: attack, release, the mouth's opening and the rolled "rr" at the start.
        const double env = smooth(t / take.attack) * smooth((take.seconds - t) / take.release);
        const double trill = 1.0 - take.trill * (1.0 - smooth((tau - 0.1) / 0.25)) * (0.5 + 0.5 * std::sin(kTwoPi * 26.0 * t));
        out[i] = voiced * env * s.open * trill;
    }
    return out;
}

bool writeWav(const std::string& path, const std::vector<double>& values)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const auto dataBytes = static_cast<std::uint32_t>(values.size() * 2);
    auto u32 = [&](std::uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(48000);
    u32(48000 * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (double v : values) {
        const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
    }
    return std::fclose(f) == 0;
}

// The mouth's shapes of a meow. A cat's tract is short, so its formants sit well above a person's.
constexpr Shape kClosed{520, 1650, 3700, 180, 260, 420, 0.45};   // the nasal "m"
constexpr Shape kSpread{780, 2700, 4300, 160, 240, 380, 0.85};   // "i"
constexpr Shape kOpen{1250, 2150, 4100, 170, 220, 360, 1.0};     // "a"
constexpr Shape kRound{700, 1250, 3600, 160, 220, 400, 0.7};     // "ow"
constexpr Shape kShut{560, 1100, 3400, 200, 260, 450, 0.35};     // lips closing

std::vector<Take> takes()
{
    return {
        // 1: a short questioning chirp, "mrrp?": rolled start, pitch going up and staying up.
        {"meow-1.wav", 0.30, 620, 900, 860, 0.7, 0.0, 0.0, 0.004, 0.10, 0.55, 0.0, 0.015, 0.06,
         {{0.0, kClosed}, {0.35, kSpread}, {0.75, kOpen}, {1.0, kRound}}, 0x9e3779b9u},
        // 2: a plain meow, "mi-aow".
        {"meow-2.wav", 0.58, 560, 820, 520, 0.42, 5.6, 0.012, 0.006, 0.08, 0.0, 0.0, 0.02, 0.09,
         {{0.0, kClosed}, {0.18, kSpread}, {0.48, kOpen}, {0.82, kRound}, {1.0, kShut}}, 0x85ebca6bu},
        // 3: an annoyed meow: higher, quicker rise, a held open vowel and a firm drop.
        {"meow-3.wav", 0.82, 600, 960, 470, 0.36, 6.1, 0.018, 0.008, 0.11, 0.0, 0.08, 0.018, 0.12,
         {{0.0, kClosed}, {0.14, kSpread}, {0.34, kOpen}, {0.7, kOpen}, {0.9, kRound}, {1.0, kShut}}, 0xc2b2ae35u},
        // 4: a long complaint, "mrrrAAAOOww": a slow climb, a rasp in the loud middle, a long fall.
        {"meow-4.wav", 1.30, 520, 780, 380, 0.4, 5.2, 0.025, 0.010, 0.14, 0.3, 0.22, 0.03, 0.2,
         {{0.0, kClosed}, {0.12, kSpread}, {0.3, kOpen}, {0.62, kOpen}, {0.86, kRound}, {1.0, kShut}}, 0x27d4eb2fu},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: meow <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const Take& take : takes()) {
        std::vector<double> v = synthesize(take);
        double peak = 0.0;
        for (double x : v)
            peak = std::max(peak, std::abs(x));
        // Every take peaks at the same level; the cat's calls choose their loudness with `amp`.
        const double scale = peak > 0.0 ? 0.6 / peak : 0.0;
        for (double& x : v)
            x *= scale;
        const std::string path = dir + "/" + take.file;
        if (!writeWav(path, v)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s  %.2f s  %zu values\n", path.c_str(), take.seconds, v.size());
    }
    return 0;
}
