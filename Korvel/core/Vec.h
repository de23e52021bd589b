/*
 * Float vectors of two, three and four components, held as plain values with arithmetic that works
 * component by component. Operators return new values, and the compound forms change the left side
 * and return it. The free functions build on these operators: distance is the length of a
 * difference, and mix is a scaled difference added to its start. Divisors are not checked, so a
 * zero component gives infinity or NaN.
 */
#pragma once
// Small single-precision vectors: the simulation, the renderer and the layouts all compute in float,
// so no operator here widens to double.

#include <cmath>

namespace korvel {

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    // Multiplies x by x and y by y; the scalar product is dot().
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vec2 operator/(Vec2 o) const { return {x / o.x, y / o.y}; }
    constexpr Vec2 operator*(float k) const { return {x * k, y * k}; }
    constexpr Vec2 operator/(float k) const { return {x / k, y / k}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vec2& operator*=(float k) { x *= k; y *= k; return *this; }
    constexpr Vec2& operator*=(Vec2 o) { x *= o.x; y *= o.y; return *this; }
    constexpr Vec2& operator/=(float k) { x /= k; y /= k; return *this; }
    // Exact comparison without tolerance: 0 equals -0, and a vector holding NaN does not equal
    // itself.
    constexpr bool operator==(const Vec2&) const = default;

    // Normalised copy; the zero vector when the length is 1e-5 or less, or not a number.
    Vec2 unit() const
    {
        float len = std::sqrt(x * x + y * y);
        // Written as "greater than" so that a NaN length fails the test and falls through to zero.
        // For example, (3, 4) has length 5 and gives (0.6, 0.8).
        if (len > 1e-5f)
            return {x / len, y / len};
        return {};
    }
};
constexpr Vec2 operator*(float k, Vec2 v) { return {k * v.x, k * v.y}; }

inline float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// Saves the square root when only comparing: (3, 4) gives 25, to be held against a squared radius.
constexpr float lengthSquared(Vec2 v) { return v.x * v.x + v.y * v.y; }
inline float distance(Vec2 a, Vec2 b) { return length(a - b); }
constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// t is not clamped: from 2 to 10, 0.25 gives 4 and 1.5 gives 14. At t = 1 rounding can leave the
// result slightly off b.
constexpr Vec2 mix(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
// Taken per component, so the result may be neither input: (1, 5) and (3, 2) give (1, 2). A NaN on
// either side makes the comparison false and selects b's component.
constexpr Vec2 min(Vec2 a, Vec2 b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
constexpr Vec2 max(Vec2 a, Vec2 b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
    constexpr Vec3 operator/(float k) const { return {x / k, y / k, z / k}; }
    constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator*=(float k) { x *= k; y *= k; z *= k; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
};
constexpr Vec3 operator*(float k, Vec3 v) { return {k * v.x, k * v.y, k * v.z}; }
constexpr Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(Vec3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    constexpr Vec4 operator+(Vec4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vec4 operator-(Vec4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vec4 operator*(Vec4 o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
    constexpr Vec4 operator*(float k) const { return {x * k, y * k, z * k, w * k}; }
    constexpr Vec4& operator+=(Vec4 o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    constexpr bool operator==(const Vec4&) const = default;
    constexpr Vec3 xyz() const { return {x, y, z}; }
};
constexpr Vec4 operator*(float k, Vec4 v) { return {k * v.x, k * v.y, k * v.z, k * v.w}; }

// Pins the types to tightly packed floats, so adding a member or padding stops the build. Note
// that Vec3 takes 12 bytes, not 16.
static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16);

} // namespace korvel
