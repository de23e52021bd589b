// The cat's drawable pose for one frame: the resting posture blended with the gait, then with the
// dangling posture of a held cat; a cat on the robot rises and grows with it when the user lifts the
// robot.

#include "Korvel/simulation/cat/CatActor.h"

#include "Korvel/simulation/Sim.h"

#include <algorithm>
#include <cmath>

namespace korvel {

using namespace catmath;

CatPose CatActor::pose(float t, const Sim& sim) const
{
    CatPose R;
    switch (rest) {
    case Rest::sit: R = CatPose::sitting(t); break;
    case Rest::loaf: R = CatPose::loafing(); break;
    case Rest::crouch: R = CatPose::crouching(t, wiggle, puff, reach, reach2); break;
    }
    R.pos = pos;
    R.heading = heading;
    R.look = look;
    R.lift = 0;
    R.earL = R.earR = 0;
    R.size = 1;

    CatPose P = CatPose::mix(R, CatPose::walking(cycle, look), S(walkK));
    if (pickK > 0.001f)
        P = CatPose::mix(P, CatPose::held(t), smoothstep(std::min(pickK, 1.0f)));

    bool onRobot = state.is(State::climbing) || state.is(State::hopping) || state.is(State::riding);
    float m = onRobot ? sim.lift : 0;
    P.lift = std::max(hop, pickK) + 0.9f * m;
    P.size = size * (1 + 0.12f * pickK + 0.13f * m);
    if (state.is(State::riding))
        P.pos = sim.pos - forward(sim.heading) * 8 + seatOffset;

    if (rest == Rest::loaf && walkK < 0.5f && pickK < 0.5f)
        P.eyesOpen = t < eyeOpenUntil;
    else
        P.eyesOpen = !(std::fmod(t + 0.7f, 3.3f) < 0.15f);

    bool even = static_cast<long long>(std::floor(nextFlick)) % 2 == 0;
    P.earL = (even ? earFlick : 0) - earsBack;
    P.earR = (even ? 0 : earFlick) - earsBack;
    return P;
}

} // namespace korvel
