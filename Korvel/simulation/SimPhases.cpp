// The run's phase machine: each phase writes its status line, then decides what the robot does next.

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/CatWiring.h"
#include "Korvel/simulation/Tuning.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

using namespace tuning;

constexpr Vec3 ledWorking { 0.2f, 0.85f, 1.0f };
constexpr Vec3 ledReturning { 1.0f, 0.68f, 0.2f };

// The cat's note, by its mood, while it shows.
const char* catNoteText(int mood)
{
    switch (mood) {
    case 3: return "¡Me atacan!";
    case 5: return "El gato se ha ido a esconder";
    case 4: return "El gato ha tirado un archivo";
    default: return "Hay un gato en medio";
    }
}

} // namespace

void Sim::updatePhase(float dt)
{
    switch (phase) {
    case Phase::dropping: updateDropping(dt); break;
    case Phase::undocking: updateUndocking(dt); break;
    case Phase::scanning: updateScanning(dt); break;
    case Phase::cleaning:
    case Phase::hunting: updateCleaningOrHunting(dt); break;
    case Phase::returning: updateReturning(dt); break;
    case Phase::docking: updateDocking(dt); break;
    case Phase::emptying: updateEmptying(dt); break;
    case Phase::done: status = discarded ? doneStatus() : "Todo limpio"; break;
    case Phase::tidying: updateTidying(); break;
    case Phase::tidied: status = "Vista previa del orden"; break;
    case Phase::puttingBack: updatePuttingBack(); break;
    case Phase::leaving: updateLeaving(); break;
    case Phase::finished: break;
    }
}

// The dock drops in and lands; then the robot leaves it.
void Sim::updateDropping(float dt)
{
    status = "Aterrizando";
    dockDrop = std::min(phaseT / landTime, 1.0f);
    // Exactly once, even when one step jumps across the landing moment.
    if (phaseT >= landTime && phaseT - dt < landTime)
        landDock();
    if (phaseT > dropTime) {
        chirp({ { 659.0f, 0.09f }, { 880.0f, 0.09f }, { 1175.0f, 0.16f } });
        setPhase(Phase::undocking);
    }
}

// Backing out of the dock; the first time to the mapping sweep, after an emptying back to the lanes.
void Sim::updateUndocking(float dt)
{
    status = wasEmptyingMidRun ? "De vuelta al trabajo" : "Saliendo de la base";
    driveRaw(undockSpeed * speedScale, 0.0f, dt);
    if (korvel::distance(pos, dockPos) > undockDistance) {
        if (wasEmptyingMidRun || !firstStop) {
            wasEmptyingMidRun = false;
            led = ledWorking;
            planLanes();
            setPhase(Phase::cleaning);
        } else {
            setPhase(Phase::scanning);
        }
        firstStop = false;
    }
}

// One full turn of the lidar that marks every item it sweeps past; a mounting cat is waited for.
void Sim::updateScanning(float dt)
{
    status = "Mapeando tu escritorio";
    scanActive = std::min(1.0f, scanActive + 3.0f * dt);
    const float s0 = scanSweep;
    const bool swept = s0 > kTwoPi;
    driveRaw(0.0f, swept ? 0.0f : scanRate, dt);
    if (!swept)
        scanSweep = s0 + scanRate * dt;
    for (Item& item : items) {
        if (item.seen)
            continue;
        float b = std::atan2(item.icon.pos.y - pos.y, item.icon.pos.x - pos.x) + kHalfPi;
        while (b < 0.0f)
            b += kTwoPi;
        if (b <= scanSweep && b > s0 - 0.001f) {
            item.seen = true;
            item.ping = 1;
            tickBudget += 0.3f;
        }
    }
    if (tickBudget > 1.0f) {
        tickBudget = 0;
        sound([](SimAudio& a) { a.tick(); });
    }
    if (scanSweep > kTwoPi) {
        if (phaseT < scanMountWait && cat && catMounting(*this))
            return;
        // Bearings on the wrap from 2π to 0 are caught here.
        for (Item& item : items) {
            if (!item.seen) {
                item.seen = true;
                item.ping = 1;
            }
        }
        chirp({ { 880.0f, 0.08f }, { 1319.0f, 0.14f } });
        led = ledWorking;
        planLanes();
        setPhase(Phase::cleaning);
    }
}

// Lanes while there are lanes, then the stragglers one by one; a full bin sends the robot to the dock.
void Sim::updateCleaningOrHunting(float dt)
{
    const bool hunting = phase == Phase::hunting;
    if (!hunting)
        scanActive = std::max(0.0f, scanActive - 2.0f * dt);
    std::optional<int> note = cat ? catNoteMood(*this) : std::nullopt;
    if (note)
        status = catNoteText(*note);
    else if (hunting)
        status = "Recogiendo los rezagados";
    else if (heavy > 0.35f)
        status = "Archivo gordo. Apretando…";
    else
        status = "Limpiando";

    if (!hunting) {
        followPath(dt);
        if (binCount >= binCapacity && anyItemRemains()) {
            goDock(true);
            return;
        }
        if (pathI < static_cast<int>(path.size()))
            return;
        if (anyItemRemains()) {
            setPhase(Phase::hunting);
            huntTarget = nullptr;
        } else {
            goDock(false);
        }
        return;
    }

    if (binCount >= binCapacity && anyItemRemains()) {
        goDock(true);
        return;
    }
    if (!huntTarget || huntTarget->icon.gone || huntTarget->icon.ingesting) {
        huntTarget = nearestRemaining();
        huntT = 0;
        if (!huntTarget) {
            goDock(false);
            return;
        }
        path = { clampToWalk(huntTarget->icon.pos) };
        pathI = 0;
    }
    huntT += dt;
    // Re-aimed every step: the target drifts as the suction pulls it.
    path = { clampToWalk(huntTarget->icon.pos) };
    pathI = 0;
    if (huntT > huntGiveUp)
        startIngest(*huntTarget, BodyKey::icon);
    followPath(dt);
}

// Back to the dock along the planned path.
void Sim::updateReturning(float dt)
{
    status = finishing ? "Volviendo a casa" : "Depósito lleno, a la base";
    led = ledReturning;
    followPath(dt);
    if (pathI >= static_cast<int>(path.size())) {
        setPhase(Phase::docking);
        chirp({ { 740.0f, 0.08f }, { 587.0f, 0.12f } });
    }
}

// Reversing into the dock.
void Sim::updateDocking(float dt)
{
    status = "Entrando marcha atrás en la base";
    if (dockStep(dt)) {
        setPhase(Phase::emptying);
        prepareEmptying();
    }
}

// The bin blown into the bag; then back to work, or done when this was the last emptying.
void Sim::updateEmptying(float dt)
{
    status = "Self-emptying";
    const bool roaring = phaseT > roarStart && phaseT < emptyDuration + roarStart;
    sound([&](SimAudio& a) { a.setRoarTarget(roaring ? 1.0f : 0.0f); });
    if (roaring) {
        shake = std::max(0.09f, shake);
        bagGlow = 1;
    }
    if (phaseT > roarStart)
        flyEmptying(dt);
    if (phaseT > emptyDuration + emptyTail) {
        if (!finishing) {
            led = ledWorking;
            wasEmptyingMidRun = true;
            chirp({ { 659.0f, 0.09f }, { 880.0f, 0.14f } });
            setPhase(Phase::undocking);
        } else {
            chirp({ { 784.0f, 0.1f }, { 988.0f, 0.1f }, { 1175.0f, 0.1f }, { 1568.0f, 0.3f } });
            setPhase(Phase::done);
            if (onDoneOnce) {
                // Cleared before the call, so that it fires once even if it re-enters the Sim.
                auto once = std::move(onDoneOnce);
                onDoneOnce = nullptr;
                once();
            }
            if (mode == CleanMode::tidy)
                startTidy();
            else if (skipFinalClick)
                discard(mode);
        }
    }
}

// The items fly into columns.
void Sim::updateTidying()
{
    status = "Ordenando en columnas";
    if (phaseT > tidyTime)
        setPhase(Phase::tidied);
}

// The items fly home.
void Sim::updatePuttingBack()
{
    status = "Devolviéndolo todo a su sitio";
    if (phaseT > putBackRoarOff)
        sound([](SimAudio& a) { a.setRoarTarget(0.0f); });
    if (phaseT > putBackTime) {
        setPhase(Phase::leaving);
        chirp({ { 1047.0f, 0.08f }, { 784.0f, 0.08f }, { 523.0f, 0.14f } });
    }
}

// The dock and the robot fade out.
void Sim::updateLeaving()
{
    status = "Todo está en su sitio";
    dockAlpha = 1.0f - std::min(2.0f * phaseT, 1.0f);
    robotAlpha = dockAlpha;
    if (phaseT > leaveTime)
        setPhase(Phase::finished);
}

} // namespace korvel
