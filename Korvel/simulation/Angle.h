#pragma once
// The one heading wrap of the simulation and the cat. Two loops in sequence, not one combined loop:
// in float a combined loop can bounce between the two bounds, while these always end inside them.

#include <cmath>
#include <numbers>

namespace korvel {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * kPi;
inline constexpr float kHalfPi = 0.5f * kPi;
// The comparison bound of the wrap: just below π in float, so that a wrapped angle never ends at ±π.
inline constexpr float kWrapBound = 3.1415925f;

// An angle in radians brought into [−π, π] by adding or subtracting 2π.
// Not-a-number and infinities are returned as they are (the loops would never end on an infinity).
// An angle far outside one turn is first reduced with one remainder instead of thousands of steps;
// headings that move by small steps never get there, so their wrap stays the plain loops.
inline float wrapPi(float a)
{
    if (!std::isfinite(a))
        return a;
    if (std::fabs(a) > 64.0f)
        a = std::remainder(a, kTwoPi);
    while (a > kWrapBound)
        a -= kTwoPi;
    while (a < -kWrapBound)
        a += kTwoPi;
    return a;
}

} // namespace korvel
