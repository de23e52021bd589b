/*
 * Counts drawn frames and keeps the longest frame time until at least a second has passed on the
 * steady clock, then writes one record, flushes it and starts a new interval.
 */
#include "Korvel/stage/Telemetry.h"

#include "Korvel/simulation/Sim.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace korvel {

Telemetry::Telemetry(const std::filesystem::path& path) : m_last(Clock::now())
{
    m_file = std::fopen(path.c_str(), "wb");
}

Telemetry::~Telemetry()
{
    if (m_file)
        std::fclose(m_file);
}

std::string Telemetry::line(float t, double fps, float worstSeconds, const Sim& sim)
{
    // {fmt} never follows the locale, so the decimal point stays a point under a Spanish locale.
    return fmt::format("t={:.0f} fps={:.1f} worst={:.1f}ms phase={} collected={}/{}\n", double(t), fps,
                       double(worstSeconds) * 1000.0, phaseName(sim.phase), sim.collected, sim.items.size());
}

void Telemetry::frame(float dt, const Sim& sim) { frame(dt, sim, Clock::now()); }

void Telemetry::frame(float dt, const Sim& sim, Clock::time_point now)
{
    ++m_n;
    m_worst = std::max(m_worst, dt);
    // An interval closes on the first frame at or past one second, so the rate divides by the time
    // that really passed: 61 frames over 1.02 s give 59.8.
    double elapsed = std::chrono::duration<double>(now - m_last).count();
    if (elapsed < 1.0)
        return;
    if (m_file) {
        std::string s = line(sim.t, double(m_n) / elapsed, m_worst, sim);
        std::fwrite(s.data(), 1, s.size(), m_file);
        std::fflush(m_file);
    }
    // Reset even without an open file, so the next interval counts from zero.
    m_n = 0;
    m_worst = 0;
    m_last = now;
}

} // namespace korvel
