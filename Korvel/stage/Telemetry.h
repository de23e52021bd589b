#pragma once
// A small text log of a run: at most one line per second with the simulation time, the frame rate,
// the slowest frame, the phase and how many items have been collected. The frame driver reports every
// drawn frame; a file that cannot be opened only means the lines are dropped. Main thread only.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace korvel {

class Sim;

class Telemetry final {
public:
    using Clock = std::chrono::steady_clock;

    // Creates (or empties) the file and opens it for writing from its start.
    explicit Telemetry(const std::filesystem::path& path);
    ~Telemetry();
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    // One drawn frame; dt is the frame time in seconds as the frame driver clamped it.
    void frame(float dt, const Sim& sim);
    // The same with the current time given (tests drive the clock).
    void frame(float dt, const Sim& sim, Clock::time_point now);

    // The record line for these values, line feed included.
    static std::string line(float t, double fps, float worstSeconds, const Sim& sim);

    bool isOpen() const { return m_file != nullptr; }
    // Construction time stands in for the last line until the first one is written.
    void restartClock(Clock::time_point at) { m_last = at; }

private:
    std::FILE* m_file = nullptr; // h
    int m_n = 0;
    float m_worst = 0;
    Clock::time_point m_last;
};

} // namespace korvel
