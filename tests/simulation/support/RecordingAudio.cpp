/*
 * Appends each one-shot call to a single `log`, which keeps the order across different hooks.
 * `calls` and `count` filter it by exact hook name, so a misspelt name gives an empty result and
 * not an error.
 */
#include "simulation/support/RecordingAudio.h"

#include <algorithm>

namespace korvel {

// Notes are flattened in pairs: (440, 0.1) and (660, 0.2) become 440, 0.1, 660, 0.2. An empty list
// still logs a call, with no values.
void RecordingAudio::chirp(const std::vector<Note>& notes)
{
    Call c { "chirp", {} };
    for (const Note& n : notes) {
        c.values.push_back(n.first);
        c.values.push_back(n.second);
    }
    log.push_back(std::move(c));
}

void RecordingAudio::thud(float strength) { log.push_back({ "thud", { strength } }); }
void RecordingAudio::tick() { log.push_back({ "tick", {} }); }
void RecordingAudio::ingest(float mass) { log.push_back({ "ingest", { mass } }); }
void RecordingAudio::meow(int sample, float rate, float amp)
{
    log.push_back({ "meow", { static_cast<float>(sample), rate, amp } });
}
void RecordingAudio::swat() { log.push_back({ "swat", {} }); }
void RecordingAudio::hiss(float duration) { log.push_back({ "hiss", { duration } }); }
void RecordingAudio::growl() { log.push_back({ "growl", {} }); }

std::vector<RecordingAudio::Call> RecordingAudio::calls(const std::string& hook) const
{
    std::vector<Call> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out), [&](const Call& c) { return c.hook == hook; });
    return out;
}

int RecordingAudio::count(const std::string& hook) const
{
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Call& c) { return c.hook == hook; }));
}

} // namespace korvel
