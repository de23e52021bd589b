#pragma once
// The simulation's sound sink. The simulation and the cat never play audio: they call these one-shot
// hooks and set four continuous level targets (each 0 to 1). The Sim holds the sink without owning it
// (a weak_ptr) and skips every sound when it is absent or gone; a sink never changes the run.

#include <utility>
#include <vector>

namespace korvel {

class SimAudio {
public:
    // One note of a melody: frequency in Hz, duration in seconds.
    using Note = std::pair<float, float>;

    virtual ~SimAudio() = default;

    virtual void chirp(const std::vector<Note>& notes) = 0;
    virtual void thud(float strength) = 0;
    virtual void tick() = 0;
    virtual void ingest(float mass) = 0;
    virtual void meow(int sample, float rate, float amp) = 0;
    virtual void swat() = 0;
    virtual void hiss(float duration) = 0; // seconds
    virtual void growl() = 0;

    // Level targets: motor hum, strain on the motor, suction roar, cat purr. Written by the
    // simulation on the main thread; an implementation may read them on its audio thread.
    virtual float motorTarget() const = 0;
    virtual void setMotorTarget(float) = 0;
    virtual float loadTarget() const = 0;
    virtual void setLoadTarget(float) = 0;
    virtual float roarTarget() const = 0;
    virtual void setRoarTarget(float) = 0;
    virtual float purrTarget() const = 0;
    virtual void setPurrTarget(float) = 0;
};

} // namespace korvel
