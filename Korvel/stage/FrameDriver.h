#pragma once
// The heart of the live stage: what happens on every display refresh and on every mouse press, drag
// and release over the stage, as a plain object.
//
// Data flow. The stage view calls frame() once per refresh: it reads the clock, asks the pointer probe
// where the pointer is, eases the robot's lift, advances the Sim in fixed steps of 1/120 s, lets the
// frame target encode and present the picture, fires the one-time finish action and feeds the frame
// log. The mouse calls route a press to the cat, then the robot, then the nearest free icon, and keep
// the velocity of a dragged icon so that releasing it throws it.
//
// Ownership. The driver holds the Sim strongly (the shell keeps its own reference) and the grabbed
// item by pointer into the Sim's items (valid for the Sim's life). The clock, the probe, the target
// and the log are the caller's, not owned, and must outlive the driver or be cleared first.
//
// Coordinates are stage points: origin at the top-left of the stage, y down, the simulation's space.
// Threads: none; everything runs on the thread that owns the Sim (the main thread).

#include "Korvel/core/Vec.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvel {

class Sim;
class Item;

class FrameDriver final {
public:
    // Media time: seconds on a monotonic clock, from any origin.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual double now() = 0;
    };
    // The process's steady clock.
    class MonotonicClock final : public Clock {
    public:
        double now() override
        {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    };

    // Where the pointer is, asked outside the event stream.
    struct Pointer {
        Vec2 at;                // stage points
        bool overStage = false; // the topmost window under the pointer is the stage's own
    };
    class PointerProbe {
    public:
        virtual ~PointerProbe() = default;
        // None when the stage has no window to ask about (Sim::mouse is then left as it is).
        virtual std::optional<Pointer> probe() = 0;
    };

    // The renderer and the window's drawable: encodes one frame of the Sim with the frame time dt
    // and presents it without waiting for the GPU. False when there is no command buffer or no
    // drawable, so nothing was drawn.
    class FrameTarget {
    public:
        virtual ~FrameTarget() = default;
        virtual bool draw(const Sim& sim, float dt) = 0;
    };

    // Receives every drawn frame (the telemetry file).
    class FrameLog {
    public:
        virtual ~FrameLog() = default;
        virtual void frame(float dt, const Sim& sim) = 0;
    };

    static constexpr float stepLength = 1.0f / 120.0f; // seconds of one simulation step
    static constexpr int maxSteps = 8;                 // per frame; the eighth drops the remainder
    static constexpr double maxFrameTime = 0.05;       // seconds one frame may advance at most
    static constexpr float liftRate = 11.0f;           // per second, the easing of the held robot's lift
    static constexpr float grabRadius = 40.0f;         // points: an icon this far or farther is not taken
    static constexpr float dragRate = 0.4f * 60.0f;    // weight of the newest drag step, per event at 60 Hz
    static constexpr float dragKeep = 0.6f;            // weight of the filtered velocity so far
    static constexpr float spinPerSpeed = 0.006f;      // rad/s of spin per pt/s of horizontal throw

    // `clock` is read once now, so the first frame counts the time since construction.
    explicit FrameDriver(Clock& clock);

    // What one frame did, for the caller's pacing and for tests.
    struct FrameReport {
        float dt = 0;       // the clamped frame time
        int steps = 0;      // simulation steps taken
        bool drawn = false; // the target drew and presented the frame
    };
    // One display refresh. Without a Sim only the clock is read.
    FrameReport frame();

    // The mouse over the stage, at stage points.
    void mouseDown(Vec2 p);
    void mouseDragged(Vec2 p);
    void mouseUp();

    // ---- Fields ----
    std::shared_ptr<Sim> sim;
    PointerProbe* probe = nullptr;
    FrameTarget* target = nullptr;
    FrameLog* telemetry = nullptr;
    std::function<void()> onFinished; // called once, on the first drawn frame that finds the phase finished

    double last = 0;                  // media time of the previous frame
    float acc = 0;                    // simulation seconds not yet stepped
    Item* grabbed = nullptr;          // the item whose icon the mouse holds
    Vec2 lastDrag;                    // pointer at the previous drag event
    Vec2 dragVel;                     // filtered velocity of the held icon, pt/s
    bool finishedFired = false;

private:
    Item* nearestFreeIcon(Vec2 p) const;

    Clock& m_clock;
};

// When frames are started: at the display's refresh rate, on a schedule of its own, because a buffer
// swap does not always wait for the display (Xvfb, software GL, some drivers): without pacing the
// show would run hundreds of frames a second there. Deadlines follow each other at whole periods, so
// a timer that can only wait whole milliseconds still keeps the average rate; a frame late by more
// than a period restarts the schedule instead of bursting to catch up. Where the swap does wait, the
// frames arrive late already and the pacer asks for no wait.
class FramePacer final {
public:
    // A rate outside 20…500 Hz (an unknown rate reads as 0) counts as 60 Hz.
    explicit FramePacer(double refreshHz);

    double period() const { return m_period; }
    // Seconds to wait from `now`, the end of the frame that started at `frameStart`, before starting
    // the next one.
    double delayAfterFrame(double frameStart, double now);

private:
    double m_period;
    std::optional<double> m_next;
};

} // namespace korvel
