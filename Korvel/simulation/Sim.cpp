// Building a Sim, the derived points, and the step loop. The phase machine is in SimPhases.cpp, the
// robot's driving in SimDriving.cpp, the lanes in SimLanes.cpp, the items in SimItems.cpp, the
// endings in SimEndings.cpp, the particles in SimParticles.cpp and the mouse in SimMouse.cpp.

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/CatWiring.h"
#include "Korvel/simulation/Tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

namespace {

using namespace tuning;

// The candidate x with the fewest homes within 170 of it, plus a small pull towards the centre; on a
// tie the leftmost candidate wins.
template <class HomeX>
float bestDockXOf(std::size_t n, HomeX homeX, float width)
{
    if (width - dockEdgeMargin <= dockEdgeMargin)
        return width / 2.0f;
    float best = dockEdgeMargin;
    float bestScore = std::numeric_limits<float>::infinity();
    for (int k = 0;; ++k) {
        float x = dockEdgeMargin + dockCandidateStep * static_cast<float>(k);
        if (!(x < width - dockEdgeMargin))
            break;
        int crowd = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::fabs(homeX(i) - x) < dockCrowdRadius)
                ++crowd;
        }
        float score = dockCentreWeight * std::fabs(x - width / 2.0f) + static_cast<float>(crowd);
        if (score < bestScore) {
            bestScore = score;
            best = x;
        }
    }
    return best;
}

float dockXFor(const std::vector<DesktopEntry>& entries, float width)
{
    if (Sim::dockXOverride)
        return *Sim::dockXOverride;
    return bestDockXOf(entries.size(), [&](std::size_t i) { return entries[i].center.x; }, width);
}

// 55 % of n rounded up, in exact integer arithmetic (a float or double product is off by one for
// many n, e.g. 0.55 × 100 lands just above 55). Small desktops get a bin that never fills.
int binCapacityFor(std::size_t n)
{
    if (n < static_cast<std::size_t>(smallDesk))
        return static_cast<int>(n) + 1;
    long long share = (static_cast<long long>(binSharePercent) * static_cast<long long>(n) + 99) / 100;
    return static_cast<int>(share);
}

} // namespace

Sim::Sim(Vec2 size_, Vec2 visibleMin, Vec2 visibleMax, std::vector<DesktopEntry> entries)
    : size(size_)
    , wall { visibleMin, visibleMax }
    , dockPos(dockXFor(entries, size_.x), (visibleMax.y - dockAboveBottom) - dockBottomGap)
{
    const std::size_t n = entries.size();
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        totalBytes += entries[i].bytes;
        items.emplace_back(static_cast<int>(i), std::move(entries[i]));
    }
    pos = dockPos;
    binCapacity = binCapacityFor(n);
    particles.reserve(particleReserve);
    speedScale = 1.0f + std::min(speedBoostMax, static_cast<float>(n) / speedBoostItems);
}

float Sim::bestDockX(const std::vector<Item>& items, float width)
{
    return bestDockXOf(items.size(), [&](std::size_t i) { return items[i].home.x; }, width);
}

// ---- Derived points ----

Vec2 Sim::intake() const
{
    return pos + Vec2(std::cos(heading), std::sin(heading)) * intakeAhead;
}

std::pair<Vec2, Vec2> Sim::brushCenters() const
{
    float c = std::cos(heading), s = std::sin(heading);
    Vec2 f = pos + Vec2(c, s) * brushAhead;
    Vec2 side = Vec2(-s, c) * brushSide;
    return { f + side, f - side };
}

Vec2 Sim::bagPoint() const
{
    return dockPos - dockOut * bagBehind;
}

bool Sim::remains(const Item& item)
{
    return !item.protected_ && !item.icon.gone && !item.inBin && !item.inDock;
}

bool Sim::anyItemRemains() const
{
    return std::any_of(items.begin(), items.end(), [](const Item& item) { return remains(item); });
}

bool Sim::sucking() const
{
    switch (phase) {
    case Phase::cleaning:
    case Phase::hunting:
        return true;
    case Phase::returning:
        return !finishing && anyItemRemains();
    default:
        return false;
    }
}

void Sim::chirp(std::initializer_list<SimAudio::Note> notes) const
{
    sound([&](SimAudio& a) { a.chirp(std::vector<SimAudio::Note>(notes)); });
}

void Sim::setPhase(Phase next)
{
    phase = next;
    phaseT = 0;
}

// ---- The step ----

void Sim::step(float dt)
{
    t += dt;
    if (cat)
        catUpdate(*this, dt);
    sound([&](SimAudio& a) { a.setPurrTarget(cat ? catPurrTarget(*this) : 0.0f); });

    if (paused) {
        brushSpeed *= std::exp(-6.0f * dt);
        v = 0;
        w = 0;
        sound([](SimAudio& a) {
            a.setMotorTarget(0.04f);
            a.setLoadTarget(0.0f);
        });
        status = "En pausa";
        return;
    }

    phaseT += dt;
    if (phase != Phase::done && phase != Phase::tidied && phase != Phase::finished)
        runTime += dt;

    updatePhase(dt);
    integrateRobot(dt);
    updateItems(dt);
    updateParticles(dt);
    settleEffects(dt);
    drainBag(dt);
    spinParts(dt);
    setMotorSound();
    updateBattery(dt);
}

// Bumps, shakes, the heavy-load strain and the bag's glow die away.
void Sim::settleEffects(float dt)
{
    bumper *= std::exp(-7.0f * dt);
    shake *= std::exp(-8.0f * dt);
    heavy *= std::exp(-3.0f * dt);
    bagGlow *= std::exp(-2.0f * dt);
}

// The bag empties after a discard; when it is empty the roar stops and the end is chirped.
void Sim::drainBag(float dt)
{
    if (!draining)
        return;
    bagFill = std::max(0.0f, bagFill - dt / drainTime);
    bagGlow = 1;
    shake = std::max(0.08f, shake);
    if (bagFill <= 0.0f) {
        draining = false;
        sound([](SimAudio& a) { a.setRoarTarget(0.0f); });
        if (discarded == CleanMode::delete_) {
            sound([](SimAudio& a) { a.thud(0.7f); });
            chirp({ { 392.0f, 0.12f }, { 262.0f, 0.22f } });
        } else {
            chirp({ { 659.0f, 0.08f }, { 523.0f, 0.16f } });
        }
    }
}

// The LED's pulse, the lidar and the side brushes, each easing towards the speed its phase wants.
void Sim::spinParts(float dt)
{
    ledPulse += dt;
    const bool suck = sucking();
    lidarAngle += lidarSpeed * dt;
    brushAngle += brushSpeed * dt;
    float brushGoal = suck ? (1.0f - 0.7f * heavy) * 26.0f : 0.0f;
    brushSpeed += (brushGoal - brushSpeed) * std::min(3.0f * dt, 1.0f);
    bool lidarStopped = phase == Phase::dropping || phase == Phase::done || phase == Phase::tidied;
    float lidarGoal = lidarStopped ? 0.0f : 16.0f;
    lidarSpeed += (lidarGoal - lidarSpeed) * std::min(2.0f * dt, 1.0f);
}

// The motor hum: full while sucking, low while driving, and the load of a heavy file or a riding cat.
void Sim::setMotorSound()
{
    float motor = 0;
    if (sucking())
        motor = 1;
    else if (phase == Phase::undocking || phase == Phase::scanning || phase == Phase::returning || phase == Phase::docking)
        motor = 0.3f;
    sound([&](SimAudio& a) {
        a.setMotorTarget(picked ? 0.6f * motor : motor);
        float catLoad = cat && catRidesRobot(*this) ? 0.32f : 0.0f;
        a.setLoadTarget(std::max(heavy, catLoad));
    });
}

// Sucking drains the battery; the dock charges it while emptying and once done.
void Sim::updateBattery(float dt)
{
    battery = std::clamp(sucking() ? battery - 0.0016f * dt : battery, 0.0f, 1.0f);
    if (phase == Phase::emptying || phase == Phase::done)
        battery = std::min(1.0f, battery + 0.01f * dt);
}

std::string Sim::doneStatus() const
{
    std::string text = discarded == CleanMode::delete_ ? "Archivado" : "A la papelera";
    if (!realRun)
        text += " (simulación)";
    return text;
}

} // namespace korvel
