// The cat's answers for a build without the cat: every question gets its neutral answer.

#include "Korvel/simulation/CatWiring.h"
#include "Korvel/simulation/Sim.h"

namespace korvel {

void catUpdate(Sim&, float) {}
float catPurrTarget(const Sim&) { return 0.0f; }
bool catRidesRobot(const Sim&) { return false; }
bool catMounting(const Sim&) { return false; }
std::optional<int> catNoteMood(const Sim&) { return std::nullopt; }
bool catSwatting(const Sim&) { return false; }
bool catRobotContact(Sim&) { return false; }
Vec2 catPosition(const Sim& sim) { return sim.pos; }
Vec2 catSteer(Sim&, Vec2 aim) { return aim; }
bool catCovers(const Sim&, Vec2) { return false; }

} // namespace korvel
