// The sound sampler: every cat and robot sound cue, one after another, through one synthesizer.

#include "Korvel/offline/CatTest.h"

#include "Korvel/offline/FilmWriter.h"
#include "Korvel/stage/Synth.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace korvel::CatTest {

namespace {

constexpr int sampleRate = 48000;
constexpr int tailFrames = 24000; // 0.5 s after every cue

// Runs all cues through one synth, so whatever is still sounding or switched on carries over into
// the next cue.
struct Sampler {
    Synth synth;
    std::vector<float> kept; // the left channel of every cue and tail

    // Moves the synth on by `n` frames. The right channel is rendered because the synth asks for
    // both, then dropped. A count of zero gives an empty vector.
    std::vector<float> render(int n)
    {
        std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
        if (n > 0)
            synth.render(n, left.data(), right.data());
        return left;
    }

    // Peak and RMS are measured over the cue alone; the tail is kept for the file but would pull
    // the RMS down if it counted.
    void play(const char* label, float seconds, const std::function<void(Synth&)>& start,
              const std::function<void(Synth&)>& end = {})
    {
        start(synth);
        // The cue's length in frames, worked out in single precision.
        const int n = static_cast<int>(seconds * static_cast<float>(sampleRate));
        const std::vector<float> main = render(n);
        // Runs after the cue and before the tail, so the release of a held sound such as the purr
        // falls into the tail and out of the figures.
        if (end)
            end(synth);
        const std::vector<float> tail = render(tailFrames);

        float peak = 0;
        float squares = 0;
        for (float v : main) {
            peak = std::max(peak, std::fabs(v));
            squares += v * v;
        }
        const float rms = n > 0 ? std::sqrt(squares / static_cast<float>(n)) : 0.0f;
        std::fputs(fmt::format("{:<22} peak {:.2f}  rms {:.3f}\n", label, double(peak), double(rms)).c_str(), stdout);
        std::fflush(stdout);
        kept.insert(kept.end(), main.begin(), main.end());
        kept.insert(kept.end(), tail.begin(), tail.end());
    }
};

} // namespace

void soundSampler(const std::string& to)
{
    Sampler s;
    // The inner lambda copies its values, because it outlives the call that made it.
    auto meow = [](int sample, float rate, float amp) { return [=](Synth& x) { x.meow(sample, rate, amp); }; };
    s.play("hiss short", 0.5f, [](Synth& x) { x.hiss(0.32f); });
    s.play("hiss long", 1.0f, [](Synth& x) { x.hiss(0.8f); });
    s.play("growl", 1.5f, [](Synth& x) { x.growl(); });
    s.play("paw hits", 0.7f, [](Synth& x) { x.swat(); });
    s.play("meow, bumped", 0.9f, meow(1, 1.0f, 0.85f));
    s.play("meow, picked up", 0.8f, meow(3, 1.0f, 0.85f));
    s.play("meow, annoyed", 0.7f, meow(2, 0.9f, 0.6f));
    s.play("meow, hello", 0.8f, meow(0, 1.0f, 0.5f));
    s.play("yowl, running off", 0.6f, meow(3, 1.15f, 0.7f));
    s.play("purr", 6.0f, [](Synth& x) { x.setPurrTarget(1); }, [](Synth& x) { x.setPurrTarget(0); });
    // The motor's level rises over a second that is neither printed nor kept.
    s.synth.setMotorTarget(1);
    s.render(sampleRate);
    // Starts nothing: these are the figures of the motor by itself, to compare with the two cues
    // played over it. The motor stays on to the end, so these cues have to come last.
    s.play("motor alone", 1.0f, [](Synth&) {});
    s.play("hiss over motor", 1.0f, [](Synth& x) { x.hiss(0.8f); });
    s.play("meow over motor", 1.0f, meow(1, 1.0f, 0.85f));

    FilmSettings settings;
    settings.sound = true;
    settings.container = "ipod";
    auto file = FilmWriter::create(to, settings);
    // The kept channel goes to both sides. Thirteen cues of 16.5 s in total and their tails of 6.5
    // s make 23 s, handed over as a single job.
    file->appendSound(s.kept.data(), s.kept.data(), int(s.kept.size()));
    if (file->finish() != FilmWriter::Status::completed)
        throw FilmError(fmt::format("no se pudo escribir {}: {}", to, file->error()));
}

} // namespace korvel::CatTest
