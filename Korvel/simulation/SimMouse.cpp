// The simulation's side of the user grabbing the robot, carrying it and putting it down. The frame
// driver owns the mouse; it moves the held robot itself (clamped by clampToWalk).

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Tuning.h"

namespace korvel {

bool Sim::hitRobot(Vec2 p) const
{
    switch (phase) {
    case Phase::dropping:
    case Phase::docking:
    case Phase::emptying:
    case Phase::puttingBack:
    case Phase::leaving:
        return false;
    default:
        return korvel::distance(p, pos) < tuning::R;
    }
}

void Sim::pickUp()
{
    picked = true;
    chirp({ { 988.0f, 0.1f }, { 784.0f, 0.1f }, { 988.0f, 0.1f }, { 784.0f, 0.16f } });
    status = "¡Bájame!";
}

void Sim::dropRobot()
{
    picked = false;
    sound([](SimAudio& a) { a.thud(0.55f); });
    shake = 0.6f;
    pushOutOfDock();
    if (phase == Phase::cleaning) {
        // A fresh set of lanes from where it was put down.
        planLanes();
        phaseT = 0;
    }
}

} // namespace korvel
