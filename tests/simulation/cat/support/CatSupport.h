#pragma once
// What the cat's tests share: a random source that answers from a script, and a small stage (the
// wide screen with the dock at 800) with a cat and a recording sound sink.

#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "simulation/support/RecordingAudio.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace korvel::cattest {

// Draws come from the queues given; an empty queue answers the middle of the range and index 0.
class ScriptedRandom final : public CatRandom {
public:
    float uniform(float a, float b) override
    {
        ++draws;
        float u = 0.5f;
        if (!units.empty()) {
            u = units.front();
            units.pop_front();
        }
        return a + (b - a) * u;
    }
    int below(int n) override
    {
        ++draws;
        int k = 0;
        if (!indices.empty()) {
            k = indices.front();
            indices.pop_front();
        }
        return k % n;
    }
    std::deque<float> units;   // 0…1 positions in the requested range
    std::deque<int> indices;
    int draws = 0;
};

struct Stage {
    std::unique_ptr<Sim> sim;
    std::shared_ptr<RecordingAudio> audio;
    std::shared_ptr<ScriptedRandom> random;
    std::shared_ptr<CatActor> cat;
};

// The 1600 × 900 screen with a 25-point menu bar, the dock at x 800, the given entries, a cat of the
// mood with a ginger coat and a scripted random source, and a recording sink.
Stage makeStage(CatActor::Mood mood, std::vector<DesktopEntry> entries = {});

// A plain desktop entry at a point.
DesktopEntry entryAt(Vec2 center, std::string name = "item");

// The hooks of the sink's log as "hook(v1, v2, …)" with values rounded to three decimals.
std::vector<std::string> soundLog(const RecordingAudio& audio);

} // namespace korvel::cattest
