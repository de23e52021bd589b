/*
 * Builds the cat tests' fixtures and turns a recorded sound log into text that a test can compare.
 */
#include "simulation/cat/support/CatSupport.h"

#include "Korvel/simulation/Scenes.h"

#include <cmath>
#include <cstdio>

namespace korvel::cattest {

Stage makeStage(CatActor::Mood mood, std::vector<DesktopEntry> entries)
{
    Stage s;
    scenes::Screen screen = scenes::wide();
    std::optional<float> saved = Sim::dockXOverride;
    // The override is static, shared by all Sims, so the value found here is put back after the
    // constructor and later tests see what they had before.
    Sim::dockXOverride = 800;
    s.sim = std::make_unique<Sim>(screen.size, screen.visibleMin, screen.visibleMax, std::move(entries));
    Sim::dockXOverride = saved;
    s.audio = std::make_shared<RecordingAudio>();
    s.sim->audio = s.audio;
    s.random = std::make_shared<ScriptedRandom>();
    s.cat = std::make_shared<CatActor>(mood, CatCoat::ginger, s.random);
    s.sim->cat = s.cat;
    return s;
}

DesktopEntry entryAt(Vec2 center, std::string name)
{
    DesktopEntry e;
    e.name = std::move(name);
    e.center = center;
    e.bytes = 1000;
    return e;
}

std::vector<std::string> soundLog(const RecordingAudio& audio)
{
    std::vector<std::string> out;
    for (const RecordingAudio::Call& c : audio.log) {
        std::string s = c.hook + "(";
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            char b[32];
            // Rounding comes first because `std::round` takes halves away from zero: 0.0625
            // becomes 62.5, then 63, and prints as 0.063.
            std::snprintf(b, sizeof b, "%s%.3f", i ? ", " : "", static_cast<double>(std::round(c.values[i] * 1000) / 1000));
            s += b;
        }
        out.push_back(s + ")");
    }
    return out;
}

} // namespace korvel::cattest
