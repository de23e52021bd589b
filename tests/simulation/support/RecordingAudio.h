#pragma once
// A sound sink that records every one-shot call and keeps the four level targets, for tests that
// check what the simulation makes heard (and that hearing it changes nothing).

#include "Korvel/simulation/SimAudio.h"

#include <string>
#include <vector>

namespace korvel {

class RecordingAudio final : public SimAudio {
public:
    struct Call {
        std::string hook;          // "chirp", "thud", "tick", "ingest", "meow", "swat", "hiss", "growl"
        std::vector<float> values; // the arguments; a chirp's notes as frequency, duration, …
    };

    void chirp(const std::vector<Note>& notes) override;
    void thud(float strength) override;
    void tick() override;
    void ingest(float mass) override;
    void meow(int sample, float rate, float amp) override;
    void swat() override;
    void hiss(float duration) override;
    void growl() override;

    float motorTarget() const override { return m_motor; }
    void setMotorTarget(float v) override { m_motor = v; note(v); }
    float loadTarget() const override { return m_load; }
    void setLoadTarget(float v) override { m_load = v; note(v); }
    float roarTarget() const override { return m_roar; }
    void setRoarTarget(float v) override { m_roar = v; note(v); }
    float purrTarget() const override { return m_purr; }
    void setPurrTarget(float v) override { m_purr = v; note(v); }

    // Calls of one hook, in order.
    std::vector<Call> calls(const std::string& hook) const;
    int count(const std::string& hook) const;

    std::vector<Call> log;
    // Every level target written so far lay within 0 to 1.
    bool levelsInRange = true;

private:
    void note(float v) { if (!(v >= 0.0f && v <= 1.0f)) levelsInRange = false; }
    float m_motor = 0, m_load = 0, m_roar = 0, m_purr = 0;
};

} // namespace korvel
