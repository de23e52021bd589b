#pragma once
// The headless run harness: a scenario (entries, screen, mode, the shell's scripted reactions), a
// driver that steps a Sim at 1/120 s and plays the shell's part, invariants checked after every step
// and after every scripted call, and a digest of the whole state for determinism checks.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/simulation/Sim.h"
#include "simulation/support/RecordingAudio.h"
#include "Korvel/simulation/Scenes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::harness {

inline constexpr float kStep = 1.0f / 120.0f;

struct Scenario {
    std::vector<DesktopEntry> entries;
    scenes::Screen screen = scenes::wide();
    CleanMode mode = CleanMode::trash;
    bool skipFinalClick = false;
    bool realRun = false;
    std::vector<int> protectedItems;        // indices the shell marks protected
    std::optional<float> dockX;             // sets Sim::dockXOverride for this run only
    bool withAudio = true;                  // a recording sink, else none

    // The shell's reactions, in seconds of simulation time.
    std::optional<float> discardAfter = 0.5f;  // after reaching done (trash and delete); none: never
    float finishAfter = 0.5f;                  // after the bag has drained, or after tidied
    std::vector<int> returning;                // the items finishAfterAction flies home
    std::optional<float> putBackAfter;         // after done (or tidied): put back instead of finishing
    float maxSeconds = 900.0f;                 // give up after this long
};

// A Sim straight from `entries` on a screen of `size` with a 25-point menu bar, the dock at x = 800
// whatever the items, and nothing else set: the start of tests that drive one part of the Sim by hand.
std::unique_ptr<Sim> dockedSim(std::vector<DesktopEntry> entries, Vec2 size = { 1600.0f, 900.0f });

// Builds the Sim of a scenario, as the shell's launch does.
std::unique_ptr<Sim> makeSim(const Scenario& scenario, const std::shared_ptr<RecordingAudio>& audio = nullptr);

// The phase changes the run machine allows, including those the shell's calls make.
bool transitionAllowed(Phase from, Phase to);

// Checks the invariants of a Sim's state; returns one message per broken one (empty: all hold).
std::vector<std::string> checkState(const Sim& sim);

// A 64-bit digest of the whole state: robot, counters, items, particles, path, trail, generator.
std::uint64_t digest(const Sim& sim);

struct RunResult {
    bool reachedDone = false;
    bool reachedFinished = false;
    int steps = 0;
    float doneAt = -1;                    // simulation time of reaching done
    std::vector<Phase> phases;            // every phase entered, in order (the first is dropping)
    std::vector<std::string> violations;  // the first few broken invariants, with the step
    std::vector<std::uint64_t> digests;   // one per step when asked for
    int midRunEmptyings = 0;
    int collected = 0;
    std::shared_ptr<RecordingAudio> audio;
};

struct RunOptions {
    bool keepDigests = false;
    // Called once on the new Sim before its first step, as the shell sets a run up right after
    // building it (e.g. to give it a cat).
    std::function<void(Sim&)> setUp;
    // Called after every step (after the invariants), e.g. to script a pick-up.
    std::function<void(Sim&)> afterStep;
};

// Runs a scenario to finished (or maxSeconds), checking the invariants at every step.
RunResult run(const Scenario& scenario, const RunOptions& options = {});

// Steps a Sim by an accumulator of frame times, as the frame driver does: a frame counts at most
// 0.05 s; as many fixed 1/120 s steps as the time allows, at most eight (then the rest is dropped);
// a smaller remainder carries over. Returns the steps taken.
class FixedStepper {
public:
    int advance(Sim& sim, float frameTime);

private:
    float m_acc = 0;
};

} // namespace korvel::harness
