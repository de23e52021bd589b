#pragma once
// The run's sound, made sample by sample at 48 000 samples per second: the robot's motor hum, the
// dock's suction roar, the cat's purr and short one-shot voices (beeps, thumps, clicks, whooshes,
// hisses, growls and the recorded meows).
//
// Data flow. The simulation (main thread) calls the one-shot hooks, which build voices and append
// them to `pending` under `m_lock`, and writes the four level targets. `render` (SDL's audio thread
// while live, or a headless caller's own thread) takes `pending` over once per block with a try-lock
// that never waits, then owns `voices` and every smoothed level, phase and filter state.
//
// Shared between the threads: `pending` (under the lock), the four level targets and `muted`
// (atomics, read once per block). Everything else belongs to whichever thread renders; read it
// through `state()` or `voices()` only while nothing renders (headless, or after `stopLive`).
//
// Ownership. The application keeps one Synth for the whole process (through a shared_ptr; the Sim
// holds it weakly as its SimAudio). The Synth owns its live output: `stopLive` and the destructor
// close the device, and SDL joins its audio thread while closing, so no block is rendered after
// either returns.

#include "Korvel/platform/AudioOutput.h"
#include "Korvel/simulation/SimAudio.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace korvel {

class Synth final : public SimAudio {
public:
    // One one-shot sound. Hooks build voices with `t` = 0 and every state field 0.
    struct Voice {
        enum Kind : int { tone = 0, noiseSweep = 1, ping = 2, pitchDrop = 3, hiss = 4, growl = 5, sample = 6 };

        int kind = tone;  // any other value is silent but still lasts `dur`
        float t = 0.0f;   // seconds played so far
        float dur = 0.0f; // seconds
        float f0 = 0.0f;  // Hz; a sample voice's playback rate
        float f1 = 0.0f;  // Hz; a sample voice's sample number
        float amp = 0.0f;
        float delay = 0.0f; // seconds still to wait before the voice starts
        float lp = 0.0f;    // filter or phase state
        float lp2 = 0.0f;
        float a = 0.0f; // the growl's phase, the sample's read position
        float b = 0.0f;
        float c = 0.0f;
        float d = 0.0f;

        bool operator==(const Voice&) const = default;
    };

    // Smoothed levels, phases (in cycles) and filter states of the continuous sounds, plus the
    // white-noise state. Owned by the rendering thread.
    struct State {
        float motor = 0.0f, load = 0.0f, roar = 0.0f;
        float phase = 0.0f, phase2 = 0.0f, phase3 = 0.0f;
        float lpA = 0.0f, lpB = 0.0f, lpC = 0.0f;
        float flutter = 0.0f;
        float purr = 0.0f;
        float purrPhase = 0.0f, purrBreath = 0.0f;
        float purrLP = 0.0f;
        std::uint32_t noise = 0x12345u;
        // The sines of the phases above as (sin, cos) pairs that turn by multiplication each sample,
        // and the sample's place in the 64 after which they are set exactly again. All 0 until the
        // first block sets them.
        float flutterSin = 0.0f, flutterCos = 0.0f;
        float underSin = 0.0f, underCos = 0.0f; // of the fundamental's half angle
        float hum2Sin = 0.0f, hum2Cos = 0.0f, hum3Sin = 0.0f, hum3Cos = 0.0f;
        float pulseSin = 0.0f, pulseCos = 0.0f, swellSin = 0.0f, swellCos = 0.0f;
        std::uint32_t chunkPlace = 0;

        bool operator==(const State&) const = default;
    };

    // A uniform draw over the closed range [lo, hi]. The hooks' random frequencies and gaps come
    // from here; tests hand in a scripted sequence.
    using Uniform = std::function<float(float lo, float hi)>;

    static constexpr float sampleRate = 48000.0f;
    static constexpr float dt = 1.0f / 48000.0f; // every per-sample step
    static constexpr std::size_t maxVoices = 40;

    // No audio yet. The cat samples are loaded here, once per process, on the constructing thread
    // (never on the audio thread). Without `uniform` the system's random generator is used.
    explicit Synth(Uniform uniform = {});
    ~Synth() override;

    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Opens the live output (replacing an earlier one) and keeps it in `engine()` even when it failed
    // to start; a failure is silent.
    void startLive();
    // Sets the four level targets to 0 and closes the live output. Queued voices stay queued.
    void stopLive();
    // The live output, or null. Main thread.
    const AudioOutput* engine() const { return m_engine.get(); }

    // Writes n samples into both buffers (the same value into each) and advances every level and
    // voice by n samples.
    void render(int n, float* left, float* right);

    bool muted() const { return m_muted.load(std::memory_order_relaxed); }
    void setMuted(bool muted) { m_muted.store(muted, std::memory_order_relaxed); }
    float master() const { return m_master; }

    // Sound-sink hooks (main thread or a headless caller's thread).
    void chirp(const std::vector<Note>& notes) override;
    void thud(float strength) override;
    void tick() override;
    void ingest(float mass) override;
    void meow(int sample, float rate, float amp) override;
    void swat() override;
    void hiss(float duration) override;
    void growl() override;

    float motorTarget() const override { return m_motorTarget.load(std::memory_order_relaxed); }
    void setMotorTarget(float v) override { m_motorTarget.store(v, std::memory_order_relaxed); }
    float loadTarget() const override { return m_loadTarget.load(std::memory_order_relaxed); }
    void setLoadTarget(float v) override { m_loadTarget.store(v, std::memory_order_relaxed); }
    float roarTarget() const override { return m_roarTarget.load(std::memory_order_relaxed); }
    void setRoarTarget(float v) override { m_roarTarget.store(v, std::memory_order_relaxed); }
    float purrTarget() const override { return m_purrTarget.load(std::memory_order_relaxed); }
    void setPurrTarget(float v) override { m_purrTarget.store(v, std::memory_order_relaxed); }

    // Appends voices to `pending` as the hooks do (blocking lock).
    void enqueue(std::span<const Voice> voices);

    // A copy of the queued voices (takes the lock).
    std::vector<Voice> pending() const;
    // Holds the hook lock as a producer caught in the middle of an append would: while the returned
    // lock lives, `render` skips its hand-over.
    std::unique_lock<std::mutex> holdPending() { return std::unique_lock<std::mutex>(m_lock); }

    // The renderer's own voices and continuous state; only while nothing renders.
    const std::vector<Voice>& voices() const { return m_voices; }
    const State& state() const { return m_state; }

    // The four cat samples (first channel, as floats); an entry that could not be loaded is empty.
    // Read on first use from the resource folders (Korvel/core/Resources.h), $PLUMETA_RESOURCES_DIR
    // first.
    static const std::array<std::vector<float>, 4>& meows();

private:
    void handOver();
    float uniform(float lo, float hi);

    mutable std::mutex m_lock; // guards m_pending only
    std::vector<Voice> m_pending;
    std::atomic<float> m_motorTarget{0.0f};
    std::atomic<float> m_loadTarget{0.0f};
    std::atomic<float> m_roarTarget{0.0f};
    std::atomic<float> m_purrTarget{0.0f};
    std::atomic<bool> m_muted{false};
    float m_master = 0.55f;
    std::vector<Voice> m_voices;
    State m_state;
    Uniform m_uniform;
    std::unique_ptr<AudioOutput> m_engine;
};

} // namespace korvel
