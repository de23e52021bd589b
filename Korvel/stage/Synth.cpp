#include "Korvel/stage/Synth.h"

#include "Korvel/core/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <numbers>

namespace korvel {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

using Bank = std::array<std::vector<float>, 4>;

// tanh(y) through one exponential in double, 1 − 2/(e^2y + 1), which costs half of tanhf; near 0,
// where that subtraction would lose the small value's own precision, its series instead.
inline float softClip(float y)
{
    const auto d = static_cast<double>(y);
    if (std::abs(d) < 1e-3) {
        const double d2 = d * d;
        return static_cast<float>(d * (1.0 - d2 * (1.0 / 3.0) * (1.0 - d2 * 0.4)));
    }
    return static_cast<float>(1.0 - 2.0 / (std::exp(2.0 * d) + 1.0));
}

// The voices' sines and powers are not evaluated every sample. Each voice's clock (t) is cut into
// chunks of 64 samples; at every chunk boundary the exact values are taken again, and in between an
// oscillator turns by one multiplication per sample and an envelope runs straight between the exact
// values at the chunk's two ends. Where the chunks fall depends only on the voice's own clock, never
// on where a block ends, so the sound does not depend on the block size. Against the sample-by-sample
// evaluation every output sample stays within 1e-4 (tests/stage/SynthToleranceTest).
constexpr double kChunksPerSecond = 48000.0 / 64.0;

// The start of chunk j on a voice's clock, in seconds.
inline float chunkStart(std::int64_t j)
{
    return static_cast<float>(static_cast<double>(j) / kChunksPerSecond);
}

// The chunk that t is in: the last one that starts at or before t.
inline std::int64_t chunkOf(float t)
{
    auto j = static_cast<std::int64_t>(static_cast<double>(t) * kChunksPerSecond);
    while (j > 0 && chunkStart(j) > t)
        --j;
    while (chunkStart(j + 1) <= t)
        ++j;
    return j;
}

// Where a voice stands on its clock, worked out once per sample for all of its parts.
struct Clock {
    float x;            // t/dur; 1 for a voice of no duration
    float e;            // 1 − min(1, x): what is left of the voice
    std::int64_t chunk; // the chunk t is in
    float along;        // how far t is into its chunk, 0 to 1
};

// A sine kept as the point (s, c) = (sin θ, cos θ), which turns by θ's step each sample. The two
// values live in the voice (its spare fields `b` and `c`) or in the continuous state, so the
// oscillator carries over from block to block exactly; one that has not sounded yet has both at 0
// and is set on its first sample.
class Rotor {
public:
    Rotor(float& s, float& c)
        : m_s(s)
        , m_c(c)
    {
    }

    bool fresh() const { return m_s == 0.0f && m_c == 0.0f; }
    float sin() const { return m_s; }
    float cos() const { return m_c; }

    void set(double angle)
    {
        m_s = static_cast<float>(std::sin(angle));
        m_c = static_cast<float>(std::cos(angle));
    }

    void turn(float cosStep, float sinStep)
    {
        const float s = m_s * cosStep + m_c * sinStep;
        m_c = m_c * cosStep - m_s * sinStep;
        m_s = s;
    }

private:
    float& m_s;
    float& m_c;
};

// sin(ω t) on the voice's clock. The clock's float steps are all equal within a power of two of t
// and change only where t crosses one, so the rotation is worked out again only then (and at the
// start of each block).
class ClockSine {
public:
    ClockSine(Synth::Voice& v, float omega)
        : m_rotor(v.b, v.c)
        , m_omega(omega)
    {
        if (m_rotor.fresh())
            m_rotor.set(static_cast<double>(m_omega) * static_cast<double>(v.t));
    }

    const Rotor& rotor() const { return m_rotor; }

    // After the clock moved from `from` to `to`; `newChunk` when `to` starts a chunk.
    void follow(float from, float to, bool newChunk)
    {
        if (newChunk) {
            m_rotor.set(static_cast<double>(m_omega) * static_cast<double>(to));
            return;
        }
        const float step = to - from;
        if (step != m_step) {
            m_step = step;
            const double angle = static_cast<double>(m_omega) * static_cast<double>(step);
            m_cos = static_cast<float>(std::cos(angle));
            m_sin = static_cast<float>(std::sin(angle));
        }
        m_rotor.turn(m_cos, m_sin);
    }

private:
    Rotor m_rotor;
    float m_omega;
    float m_step = -1.0f; // no clock step is negative: the first follow works the rotation out
    float m_cos = 1.0f, m_sin = 0.0f;
};

// sin(k φ) of a phase φ in cycles that moves by a different small step every sample (the pitch
// drop's glide, the hum's partials); k is 2π, or π for a half wave. A step of a fraction of a cycle
// turns by a short series; a wrap of the phase, or any larger jump, sets the sine exactly.
class PhaseSine {
public:
    PhaseSine(float& s, float& c, float phase, float radiansPerCycle = kTwoPi)
        : m_rotor(s, c)
        , m_k(static_cast<double>(radiansPerCycle))
    {
        if (m_rotor.fresh())
            m_rotor.set(m_k * static_cast<double>(phase));
    }

    const Rotor& rotor() const { return m_rotor; }

    void follow(float from, float to, bool newChunk)
    {
        // The step is taken as the float difference, so that the turn is a function of it alone and
        // can be kept while the step repeats (a phase far from 0 moves in whole float steps).
        const float step = to - from;
        const double angle = m_k * static_cast<double>(step);
        if (newChunk || !(std::abs(angle) < 0.5)) {
            m_rotor.set(m_k * static_cast<double>(to));
            return;
        }
        if (step != m_step) {
            m_step = step;
            const double a2 = angle * angle;
            double sinStep, cosStep;
            if (std::abs(angle) < 0.15) {
                // Taylor series to the 5th and 6th powers: below 0.15 rad the first term left out is under 1e-9.
                sinStep = angle * (1.0 - a2 * (1.0 / 6.0) * (1.0 - a2 * (1.0 / 20.0)));
                cosStep = 1.0 - a2 * 0.5 * (1.0 - a2 * (1.0 / 12.0) * (1.0 - a2 * (1.0 / 30.0)));
            } else {
                // To the 9th and 10th powers: below 0.5 rad the first term left out is under 1e-8.
                sinStep = angle * (1.0 - a2 * (1.0 / 6.0) * (1.0 - a2 * (1.0 / 20.0) * (1.0 - a2 * (1.0 / 42.0) * (1.0 - a2 * (1.0 / 72.0)))));
                cosStep = 1.0 - a2 * 0.5 * (1.0 - a2 * (1.0 / 12.0) * (1.0 - a2 * (1.0 / 30.0) * (1.0 - a2 * (1.0 / 56.0) * (1.0 - a2 * (1.0 / 90.0)))));
            }
            m_cos = static_cast<float>(cosStep);
            m_sin = static_cast<float>(sinStep);
        }
        m_rotor.turn(m_cos, m_sin);
    }

private:
    Rotor m_rotor;
    double m_k;
    float m_step = 0.0f; // no step turns by (1, 0) exactly; any other works its turn out first
    float m_cos = 1.0f, m_sin = 0.0f;
};

// e^p for e = 1 − min(1, t/dur): exact at both ends of the chunk, straight between. The straight
// line is off by at most (chunk's share of dur)² × |d²(e^p)/de²| / 8, well under 1e-5 for powers
// above 1; a power below 1 bends ever more sharply as e nears 0, so below `exactBelow` every
// sample is exact.
class PowerEnvelope {
public:
    PowerEnvelope(float power, float dur, float exactBelow)
        : m_power(power)
        , m_dur(dur)
        , m_exactBelow(exactBelow)
    {
    }

    float at(const Clock& clock)
    {
        if (clock.chunk != m_chunk) {
            m_chunk = clock.chunk;
            const float to = remaining(clock.chunk + 1);
            m_exact = to < m_exactBelow;
            m_from = std::pow(remaining(clock.chunk), m_power);
            m_to = std::pow(to, m_power);
        }
        if (m_exact)
            return std::pow(clock.e, m_power);
        return m_from + (m_to - m_from) * clock.along;
    }

private:
    // e at the start of chunk j.
    float remaining(std::int64_t j) const
    {
        const double x = m_dur > 0.0f ? static_cast<double>(chunkStart(j)) / static_cast<double>(m_dur) : 1.0;
        return static_cast<float>(1.0 - std::min(1.0, x));
    }

    float m_power, m_dur, m_exactBelow;
    std::int64_t m_chunk = -1;
    bool m_exact = false;
    float m_from = 0.0f, m_to = 0.0f;
};

// One player per voice kind: `sample` gives what the voice adds at its clock t (advancing its own
// filters and phases), `follow` moves its oscillators after the clock stepped from `from` to `to`.
// A player lives for one stretch of a block; everything that must outlast it is in the voice.
template <int K>
struct Player {
    Player(Synth::Voice&, const Bank&) {}
    float sample(Synth::Voice&, float, const Clock&) { return 0.0f; }
    void follow(float, float, bool) {}
};

template <>
struct Player<Synth::Voice::tone> {
    Player(Synth::Voice& v, const Bank&)
        : sine(v, kTwoPi * v.f0)
        , envelope(2.2f, v.dur, 0.0f)
    {
    }
    float sample(Synth::Voice& v, float, const Clock& clock)
    {
        const float env = envelope.at(clock) * std::min(1.0f, 180.0f * v.t);
        // The octave above by the double angle: sin 2w = 2 sin w cos w.
        const float s = sine.rotor().sin();
        return v.amp * env * (s + 0.14f * (2.0f * s * sine.rotor().cos()));
    }
    void follow(float from, float to, bool newChunk) { sine.follow(from, to, newChunk); }
    ClockSine sine;
    PowerEnvelope envelope;
};

template <>
struct Player<Synth::Voice::noiseSweep> {
    Player(Synth::Voice&, const Bank&) {}
    float sample(Synth::Voice& v, float n, const Clock& clock)
    {
        const float e = clock.e;
        const float f = v.f0 + (v.f1 - v.f0) * clock.x;
        v.lp += (n - v.lp) * std::min(kTwoPi * f * Synth::dt, 0.9f);
        // e^1.5 as e √e.
        return 1.6f * v.amp * v.lp * (e * std::sqrt(e)) * std::min(1.0f, 90.0f * v.t);
    }
    void follow(float, float, bool) {}
};

template <>
struct Player<Synth::Voice::ping> {
    Player(Synth::Voice& v, const Bank&)
        : sine(v, kTwoPi * v.f0)
    {
    }
    float sample(Synth::Voice& v, float, const Clock& clock)
    {
        const float e = clock.e;
        return v.amp * (e * e * e) * sine.rotor().sin();
    }
    void follow(float from, float to, bool newChunk) { sine.follow(from, to, newChunk); }
    ClockSine sine;
};

template <>
struct Player<Synth::Voice::pitchDrop> {
    Player(Synth::Voice& v, const Bank&)
        : sine(v.b, v.c, v.lp)
        , reset(v.d)
    {
    }
    float sample(Synth::Voice& v, float, const Clock& clock)
    {
        const float e = clock.e;
        // lp is a phase in cycles; the pitch falls from f0 to f1 as e³ dies away.
        const float from = v.lp;
        v.lp += (v.f1 + (v.f0 - v.f1) * (e * e * e)) * Synth::dt;
        sine.follow(from, v.lp, reset != 0.0f);
        return v.amp * (e * e) * sine.rotor().sin();
    }
    // The phase moves within the sample, so a new chunk is noted in the voice (spare field d) for the
    // next sample, which may come in the next block.
    void follow(float, float, bool newChunk) { reset = newChunk ? 1.0f : 0.0f; }
    PhaseSine sine;
    float& reset;
};

template <>
struct Player<Synth::Voice::hiss> {
    Player(Synth::Voice& v, const Bank&)
        : sine(v, kTwoPi * 37.0f)
        , envelope(0.55f, v.dur, 0.1f)
    {
    }
    float sample(Synth::Voice& v, float n, const Clock& clock)
    {
        // The difference of two one-pole low-passes keeps the bright band of the noise.
        v.lp += (n - v.lp) * 0.62f;
        v.lp2 += (v.lp - v.lp2) * 0.2f;
        const float env = std::min(1.0f, 50.0f * v.t) * envelope.at(clock);
        const float burst = v.t < 0.04f ? 1.7f : 1.0f;
        return 1.8f * v.amp * (v.lp - v.lp2) * (1.0f + 0.22f * sine.rotor().sin()) * env * burst;
    }
    void follow(float from, float to, bool newChunk) { sine.follow(from, to, newChunk); }
    ClockSine sine;
    PowerEnvelope envelope;
};

template <>
struct Player<Synth::Voice::growl> {
    Player(Synth::Voice& v, const Bank&)
        : sine(v, kTwoPi * 13.0f)
    {
    }
    float sample(Synth::Voice& v, float n, const Clock& clock)
    {
        // A jittered, rising pulse wave through a low-pass, trembling at 13 Hz.
        const float x = clock.x;
        v.a += v.f0 * (1.0f + 0.5f * x) * (1.0f + 0.28f * n) * Synth::dt;
        if (v.a > 1.0f)
            v.a -= 1.0f;
        const float r = 1.0f - v.a;
        const float w = 2.0f * (r * r) * (r * r) - 0.4f;
        v.lp += (w - v.lp) * 0.09f;
        return 2.0f * v.amp * v.lp * (0.72f + 0.28f * sine.rotor().sin()) * std::min(1.0f, 8.0f * (1.0f - x)) * std::min(1.0f, 5.0f * v.t);
    }
    void follow(float from, float to, bool newChunk) { sine.follow(from, to, newChunk); }
    ClockSine sine;
};

template <>
struct Player<Synth::Voice::sample> {
    Player(Synth::Voice& v, const Bank& meows)
        : recording(v.f1 >= 0.0f && v.f1 < 4.0f ? &meows[static_cast<std::size_t>(v.f1)] : nullptr)
    {
    }
    float sample(Synth::Voice& v, float, const Clock&)
    {
        float out = 0.0f;
        if (recording) {
            const std::vector<float>& s = *recording;
            const float p = v.a;
            // floor(p) + 1 < size, written so that no float beyond int range is ever converted.
            if (s.size() >= 2 && p >= 0.0f && p < static_cast<float>(s.size() - 1)) {
                const auto i = static_cast<std::size_t>(p);
                out = 2.0f * v.amp * (s[i] + (p - static_cast<float>(i)) * (s[i + 1] - s[i]));
            }
        }
        v.a += v.f0;
        return out;
    }
    void follow(float, float, bool) {}
    const std::vector<float>* recording;
};

// Plays one voice over a stretch of the block, adding into mix: first what is left of its delay,
// then its samples until it ends. Returns whether it ended. The voice is worked on as a local copy so
// that its fields stay in registers for the whole loop. The kind is a template argument so that each
// kind's loop is compiled without a switch.
template <int K>
bool playKind(Synth::Voice& voice, float* mix, const float* noise, int n, const Bank& meows)
{
    Synth::Voice v = voice;
    int k = 0;
    for (; k < n && v.delay > 0.0f; ++k)
        v.delay -= Synth::dt;
    bool ended = false;
    if (k < n) {
        Player<K> player(v, meows);
        // A voice of no duration counts as over, so that it stays silent for the one sample it lives
        // instead of dividing by zero. (x is divided out each sample, not multiplied by 1/dur: the
        // pitch drop and the growl sum x into their phases, where a rounded reciprocal's bias would
        // add up.)
        const bool timeless = !(v.dur > 0.0f);
        Clock clock{};
        clock.chunk = chunkOf(v.t);
        float start = chunkStart(clock.chunk), end = chunkStart(clock.chunk + 1);
        for (; k < n; ++k) {
            clock.x = timeless ? 1.0f : v.t / v.dur;
            clock.e = 1.0f - std::min(1.0f, clock.x);
            clock.along = (v.t - start) * static_cast<float>(kChunksPerSecond);
            mix[k] += player.sample(v, noise[k], clock);
            const float from = v.t;
            v.t += Synth::dt;
            if (!(v.t < v.dur)) {
                ended = true;
                break;
            }
            const bool newChunk = v.t >= end;
            if (newChunk) {
                ++clock.chunk;
                start = end;
                end = chunkStart(clock.chunk + 1);
            }
            player.follow(from, v.t, newChunk);
        }
    }
    voice = v;
    return ended;
}

bool playVoice(Synth::Voice& v, float* mix, const float* noise, int n, const Bank& meows)
{
    switch (v.kind) {
    case Synth::Voice::tone:
        return playKind<Synth::Voice::tone>(v, mix, noise, n, meows);
    case Synth::Voice::noiseSweep:
        return playKind<Synth::Voice::noiseSweep>(v, mix, noise, n, meows);
    case Synth::Voice::ping:
        return playKind<Synth::Voice::ping>(v, mix, noise, n, meows);
    case Synth::Voice::pitchDrop:
        return playKind<Synth::Voice::pitchDrop>(v, mix, noise, n, meows);
    case Synth::Voice::hiss:
        return playKind<Synth::Voice::hiss>(v, mix, noise, n, meows);
    case Synth::Voice::growl:
        return playKind<Synth::Voice::growl>(v, mix, noise, n, meows);
    case Synth::Voice::sample:
        return playKind<Synth::Voice::sample>(v, mix, noise, n, meows);
    default:
        return playKind<-1>(v, mix, noise, n, meows);
    }
}

std::array<std::vector<float>, 4> loadMeows()
{
    std::array<std::vector<float>, 4> bank;
    for (int i = 0; i < 4; ++i)
        bank[static_cast<std::size_t>(i)] = AudioOutput::readFirstChannel(resources::find("meow-" + std::to_string(i + 1) + ".wav"));
    return bank;
}

} // namespace

const std::array<std::vector<float>, 4>& Synth::meows()
{
    static const std::array<std::vector<float>, 4> bank = loadMeows();
    return bank;
}

Synth::Synth(Uniform uniform)
    : m_uniform(std::move(uniform))
{
    // The renderer's list never grows past 40, so the audio thread never allocates.
    m_voices.reserve(maxVoices);
    m_pending.reserve(maxVoices);
    meows();
}

Synth::~Synth()
{
    // Close the device before any member goes: the callback renders into this object.
    m_engine.reset();
}

void Synth::startLive()
{
    m_engine.reset();
    m_engine = std::make_unique<AudioOutput>([this](int frames, float* left, float* right) { render(frames, left, right); });
}

void Synth::stopLive()
{
    setMotorTarget(0.0f);
    setLoadTarget(0.0f);
    setRoarTarget(0.0f);
    setPurrTarget(0.0f);
    m_engine.reset();
}

float Synth::uniform(float lo, float hi)
{
    if (m_uniform)
        return m_uniform(lo, hi);
    // One generator per producing thread, so hooks called from two threads never share state.
    thread_local std::mt19937 engine{std::random_device{}()};
    // 24 random bits over 2^24 − 1 steps reach both ends of the closed range.
    const float u = static_cast<float>(engine() >> 8) / 16777215.0f;
    return lo + (hi - lo) * u;
}

void Synth::enqueue(std::span<const Voice> voices)
{
    if (voices.empty())
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending.insert(m_pending.end(), voices.begin(), voices.end());
    // Only the newest 40 can survive the next hand-over; keeping more would only grow the queue
    // while nothing renders (a device that failed to start).
    if (m_pending.size() > maxVoices)
        m_pending.erase(m_pending.begin(), m_pending.end() - static_cast<std::ptrdiff_t>(maxVoices));
}

std::vector<Synth::Voice> Synth::pending() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending;
}

void Synth::chirp(const std::vector<Note>& notes)
{
    std::vector<Voice> add;
    add.reserve(notes.size());
    float start = 0.0f;
    for (const auto& [frequency, duration] : notes) {
        // Each note rings 0.12 s past the start of the next one.
        add.push_back({.kind = Voice::tone, .dur = duration + 0.12f, .f0 = frequency, .f1 = frequency, .amp = 0.15f, .delay = start});
        start += duration;
    }
    enqueue(add);
}

void Synth::thud(float strength)
{
    const Voice add[] = {
        {.kind = Voice::pitchDrop, .dur = 0.26f, .f0 = 118.0f, .f1 = 46.0f, .amp = 0.85f * strength},
        {.kind = Voice::noiseSweep, .dur = 0.09f, .f0 = 1400.0f, .f1 = 300.0f, .amp = 0.26f * strength},
    };
    enqueue(add);
}

void Synth::tick()
{
    const Voice add[] = {{.kind = Voice::ping, .dur = 0.025f, .f0 = uniform(1500.0f, 3800.0f), .amp = 0.09f}};
    enqueue(add);
}

void Synth::ingest(float mass)
{
    // b runs from 0 (the lightest item) to 1 (mass 6 and above); anything not above 0, NaN
    // included, is the lightest.
    float b = (mass - 1.0f) / 5.0f;
    if (!(b > 0.0f))
        b = 0.0f;
    if (b > 1.0f)
        b = 1.0f;
    const int rattles = static_cast<int>(7.0f * b) + 2;
    std::vector<Voice> add;
    add.reserve(static_cast<std::size_t>(rattles) + 1);
    add.push_back({.kind = Voice::noiseSweep,
                   .dur = 0.1f + 0.55f * b,
                   .f0 = 3200.0f - 2200.0f * b,
                   .f1 = 500.0f - 200.0f * b,
                   .amp = 0.3f + 0.28f * b});
    for (int i = 0; i < rattles; ++i) {
        const float frequency = uniform(900.0f, 3400.0f);
        const float gap = uniform(0.03f, 0.07f);
        add.push_back({.kind = Voice::ping, .dur = 0.03f, .f0 = frequency, .amp = 0.1f, .delay = 0.05f + static_cast<float>(i) * gap});
    }
    enqueue(add);
}

void Synth::meow(int sample, float rate, float amp)
{
    // Only the four recordings exist, and a rate that is not above 0 would never end.
    if (sample < 0 || sample > 3 || !(rate > 0.0f))
        return;
    const std::vector<float>& s = meows()[static_cast<std::size_t>(sample)];
    if (s.empty())
        return;
    const float seconds = static_cast<float>(s.size()) / sampleRate;
    const Voice add[] = {{.kind = Voice::sample, .dur = seconds / rate, .f0 = rate, .f1 = static_cast<float>(sample), .amp = amp}};
    enqueue(add);
}

void Synth::swat()
{
    const Voice add[] = {
        {.kind = Voice::pitchDrop, .dur = 0.1f, .f0 = 210.0f, .f1 = 90.0f, .amp = 0.5f},
        {.kind = Voice::noiseSweep, .dur = 0.045f, .f0 = 3000.0f, .f1 = 900.0f, .amp = 0.2f},
        {.kind = Voice::ping, .dur = 0.018f, .f0 = uniform(1500.0f, 2300.0f), .amp = 0.1f},
    };
    enqueue(add);
}

void Synth::hiss(float duration)
{
    const Voice add[] = {{.kind = Voice::hiss, .dur = duration, .amp = 0.62f}};
    enqueue(add);
}

void Synth::growl()
{
    const Voice add[] = {{.kind = Voice::growl, .dur = 1.3f, .f0 = 82.0f, .amp = 0.42f}};
    enqueue(add);
}

void Synth::handOver()
{
    std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock() || m_pending.empty())
        return;
    // Appending everything and then dropping the oldest until 40 remain, done so that the list
    // never holds more than 40 and so never reallocates here.
    const std::size_t incoming = m_pending.size();
    const std::size_t total = m_voices.size() + incoming;
    std::size_t skip = 0; // queued voices that would be dropped at once
    if (total > maxVoices) {
        const std::size_t drop = total - maxVoices;
        if (drop >= m_voices.size()) {
            skip = drop - m_voices.size();
            m_voices.clear();
        } else {
            m_voices.erase(m_voices.begin(), m_voices.begin() + static_cast<std::ptrdiff_t>(drop));
        }
    }
    m_voices.insert(m_voices.end(), m_pending.begin() + static_cast<std::ptrdiff_t>(skip), m_pending.end());
    m_pending.clear();
}

void Synth::render(int n, float* left, float* right)
{
    handOver();
    if (n <= 0)
        return;

    // The shared values are read once per block: a change lands at most one block late, which only
    // moves a glide target.
    const float motorTarget = m_motorTarget.load(std::memory_order_relaxed);
    const float loadTarget = m_loadTarget.load(std::memory_order_relaxed);
    const float roarTarget = m_roarTarget.load(std::memory_order_relaxed);
    const float purrTarget = m_purrTarget.load(std::memory_order_relaxed);
    const float gain = m_muted.load(std::memory_order_relaxed) ? 0.0f : m_master;
    const bool silent = gain == 0.0f;
    const auto& bank = meows();

    State s = m_state;
    // The continuous sounds' sines turn like the voices' (see above), set exactly every 64 samples.
    PhaseSine flutterSine(s.flutterSin, s.flutterCos, s.flutter);
    PhaseSine hum2Sine(s.hum2Sin, s.hum2Cos, s.phase2);
    PhaseSine hum3Sine(s.hum3Sin, s.hum3Cos, s.phase3);
    // The fundamental's half angle: sin(π φ) is the undertone itself, and 2 sin(π φ) cos(π φ) the
    // fundamental.
    PhaseSine underSine(s.underSin, s.underCos, s.phase, kPi);
    PhaseSine pulseSine(s.pulseSin, s.pulseCos, s.purrPhase);
    // The breath's swell runs through 0.86 of a cycle while inhaling and 1.2 while exhaling.
    auto swellPhase = [](float breath) { return breath * (breath < 0.58f ? 0.86f : 1.2f); };
    PhaseSine swellSine(s.swellSin, s.swellCos, swellPhase(s.purrBreath));
    // The block goes in stretches of up to 1024 samples (a whole live block; 8 KB of stack): for
    // each, the continuous sounds first (with the one noise value per sample that every sound
    // shares), then each voice over the whole stretch, then the clip. Every sample still sums its
    // voices in list order, so the sound is the same as taking the voices sample by sample. Each
    // voice sets up its oscillators and envelope once per stretch, so longer stretches cost less.
    constexpr int stretch = 1024;
    float noiseAt[stretch];
    float mix[stretch];
    for (int from = 0; from < n; from += stretch) {
        const int len = std::min(stretch, n - from);
        for (int k = 0; k < len; ++k) {
            // 1. White noise (32-bit xorshift), one value per sample shared by every sound.
            std::uint32_t x = s.noise;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            s.noise = x;
            const float noise = noiseAt[k] = static_cast<float>(static_cast<std::int32_t>(x)) * 0x1p-31f;
            const bool newChunk = s.chunkPlace == 0;
            s.chunkPlace = (s.chunkPlace + 1) % 64;

            // 2–4. Levels glide towards their targets; the hum noise opens up with the motor.
            s.motor += (motorTarget - s.motor) * 0.00036f;
            s.load += (loadTarget - s.load) * 0.0004f;
            s.lpA += (noise - s.lpA) * std::max(0.005f, 0.035f + 0.07f * s.motor - 0.05f * s.load);
            // The vibrato's phase wraps like the others: left to grow, its float steps would coarsen
            // and then stop after some minutes of sound.
            const float flutterWas = s.flutter;
            s.flutter += 0.000147916668f;
            if (s.flutter > 1.0f)
                s.flutter -= 1.0f;
            flutterSine.follow(flutterWas, s.flutter, newChunk);
            s.purr += (purrTarget - s.purr) * 0.0002f;

            // 5–7. The hum: three partials over a pitch that rises with the motor and sags with load.
            const float f = (96.0f + 34.0f * s.motor - 26.0f * s.load) * (1.0f + 0.006f * flutterSine.rotor().sin());
            const float phaseWas = s.phase, phase2Was = s.phase2, phase3Was = s.phase3;
            s.phase += f * dt;
            s.phase2 += 2.02f * f * dt;
            s.phase3 += 5.97f * f * dt;
            if (s.phase > 1.0f)
                s.phase -= 1.0f;
            if (s.phase2 > 1.0f)
                s.phase2 -= 1.0f;
            if (s.phase3 > 1.0f)
                s.phase3 -= 1.0f;
            hum2Sine.follow(phase2Was, s.phase2, newChunk);
            hum3Sine.follow(phase3Was, s.phase3, newChunk);
            underSine.follow(phaseWas, s.phase, newChunk);
            const float fundamental = 2.0f * underSine.rotor().sin() * underSine.rotor().cos();
            const float hum = 0.4f * fundamental + 0.26f * hum2Sine.rotor().sin() + 0.06f * hum3Sine.rotor().sin();
            const float under = 0.25f * underSine.rotor().sin();

            // 8–10. The roar and the mix of the continuous sounds.
            s.roar += (roarTarget - s.roar) * 0.00012f;
            s.lpB += (s.lpA - s.lpB) * 0.5f;
            s.lpC += (noise - s.lpC) * (0.03f + 0.1f * s.roar);
            float& m = mix[k];
            m = s.motor * (0.42f * 1.6f * s.lpB + 0.14f * hum) + 0.62f * s.roar * (2.6f * s.lpC + under);

            // 11. The purr: noise bursts at 27 (inhaling) or 23 (exhaling) pulses a second, breathing
            // once every 2.5 s. Below its threshold its phases stand still.
            if (s.purr > 0.002f) {
                const float breathWas = s.purrBreath, purrPhaseWas = s.purrPhase;
                s.purrBreath += 8.3333e-6f;
                if (s.purrBreath > 1.0f)
                    s.purrBreath -= 1.0f;
                const bool inhaling = s.purrBreath < 0.58f;
                s.purrPhase += inhaling ? 0.0005625f : 0.000479166658f;
                if (s.purrPhase > 1.0f)
                    s.purrPhase -= 1.0f;
                pulseSine.follow(purrPhaseWas, s.purrPhase, newChunk);
                swellSine.follow(swellPhase(breathWas), swellPhase(s.purrBreath), newChunk);
                const float sine = pulseSine.rotor().sin();
                const float lobe = std::max(0.0f, sine);
                const float pulse = lobe * lobe * lobe;
                s.purrLP += (noise * pulse - s.purrLP) * 0.075f;
                const float swell = swellSine.rotor().sin();
                // The third harmonic by the triple angle: sin 3θ = sin θ (3 − 4 sin² θ).
                const float third = sine * (3.0f - 4.0f * sine * sine);
                m += 0.6f * s.purr * (0.75f + 0.25f * swell) * (2.4f * s.purrLP + 0.1f * pulse * third);
            }
        }

        // 12. Voices in list order; a finished one leaves at once and the others keep their order.
        std::size_t kept = 0;
        const std::size_t count = m_voices.size();
        for (std::size_t r = 0; r < count; ++r) {
            const bool ended = playVoice(m_voices[r], mix, noiseAt, len, bank);
            if (!ended) {
                if (kept != r)
                    m_voices[kept] = m_voices[r];
                ++kept;
            }
        }
        m_voices.resize(kept);

        for (int k = 0; k < len; ++k) {
            const float m = mix[k];
            // 13. Soft clip and gain; muted is exactly zero.
            const float out = silent ? 0.0f : softClip(1.1f * m) * gain;
            left[from + k] = out;
            right[from + k] = out;
        }
    }
    m_state = s;
}

} // namespace korvel
