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
    case Phase::dropping:
        status = "Aterrizando";
        dockDrop = std::min(phaseT / landTime, 1.0f);
        // Exactly once, even when one step jumps across the landing moment.
        if (phaseT >= landTime && phaseT - dt < landTime)
            landDock();
        if (phaseT > dropTime) {
            chirp({ { 659.0f, 0.09f }, { 880.0f, 0.09f }, { 1175.0f, 0.16f } });
            setPhase(Phase::undocking);
        }
        break;

    case Phase::undocking:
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
        break;

    case Phase::scanning: {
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
                break;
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
        break;
    }

    case Phase::cleaning:
    case Phase::hunting: {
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
                break;
            }
            if (pathI < static_cast<int>(path.size()))
                break;
            if (anyItemRemains()) {
                setPhase(Phase::hunting);
                huntTarget = nullptr;
            } else {
                goDock(false);
            }
            break;
        }

        if (binCount >= binCapacity && anyItemRemains()) {
            goDock(true);
            break;
        }
        if (!huntTarget || huntTarget->icon.gone || huntTarget->icon.ingesting) {
            huntTarget = nearestRemaining();
            huntT = 0;
            if (!huntTarget) {
                goDock(false);
                break;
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
        break;
    }

    case Phase::returning:
        status = finishing ? "Volviendo a casa" : "Depósito lleno, a la base";
        led = ledReturning;
        followPath(dt);
        if (pathI >= static_cast<int>(path.size())) {
            setPhase(Phase::docking);
            chirp({ { 740.0f, 0.08f }, { 587.0f, 0.12f } });
        }
        break;

    case Phase::docking:
        status = "Entrando marcha atrás en la base";
        if (dockStep(dt)) {
            setPhase(Phase::emptying);
            prepareEmptying();
        }
        break;

    case Phase::emptying: {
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
        break;
    }

    case Phase::done:
        status = discarded ? doneStatus() : "Todo limpio";
        break;

    case Phase::tidying:
        status = "Ordenando en columnas";
        if (phaseT > tidyTime)
            setPhase(Phase::tidied);
        break;

    case Phase::tidied:
        status = "Vista previa del orden";
        break;

    case Phase::puttingBack:
        status = "Devolviéndolo todo a su sitio";
        if (phaseT > putBackRoarOff)
            sound([](SimAudio& a) { a.setRoarTarget(0.0f); });
        if (phaseT > putBackTime) {
            setPhase(Phase::leaving);
            chirp({ { 1047.0f, 0.08f }, { 784.0f, 0.08f }, { 523.0f, 0.14f } });
        }
        break;

    case Phase::leaving:
        status = "Todo está en su sitio";
        dockAlpha = 1.0f - std::min(2.0f * phaseT, 1.0f);
        robotAlpha = dockAlpha;
        if (phaseT > leaveTime)
            setPhase(Phase::finished);
        break;

    case Phase::finished:
        break;
    }
}

} // namespace korvel
