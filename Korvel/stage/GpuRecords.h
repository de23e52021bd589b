#pragma once
// The fixed-layout records the renderer hands to Resources/Shaders.glsl. Every record is a sequence
// of 32-bit floats (one unsigned slice in SpriteGPU), little-endian, at the byte offsets asserted
// below; the shaders read them as std140 arrays of vec4 rows, so these layouts are their contract.

#include "Korvel/core/Vec.h"

#include <cstddef>
#include <cstdint>

namespace korvel {

// Given to nearly every draw: the view size in points, the simulation time, and 0.
struct Globals {
    Vec2 sizePts;
    float time = 0;
    float zero = 0;
    bool operator==(const Globals&) const = default;
};
static_assert(sizeof(Globals) == 16);

// One icon or label sprite, per instance.
struct alignas(16) SpriteGPU {
    Vec2 center;            // stage points
    Vec2 half_;             // (32, 32) icons, (62, 17) labels
    Vec2 intake;            // the point the sprite bends towards, or the far intake
    float angle = 0;        // radians
    float scale = 1;
    float alpha = 1;
    std::uint32_t slice = 0; // Item::index
    float pull = 0;
    float agit = 0;
    Vec4 tint;              // highlight colour, strength in w
    Vec2 shadowOffset;      // points
    float shadowAlpha = 0;
    float pad = 0;
    bool operator==(const SpriteGPU&) const = default;
};
static_assert(sizeof(SpriteGPU) == 80);
static_assert(offsetof(SpriteGPU, intake) == 16 && offsetof(SpriteGPU, angle) == 24 && offsetof(SpriteGPU, slice) == 36);
static_assert(offsetof(SpriteGPU, tint) == 48 && offsetof(SpriteGPU, shadowOffset) == 64 && offsetof(SpriteGPU, pad) == 76);

// One band of the floor track.
struct StampGPU {
    Vec2 center;
    Vec2 halfSize;
    float angle = 0;
    float shade = 0;        // direction code: +x 1, −x 0, +y 0.75, −y 0.25
    float pad[2] = { 0, 0 };
};
static_assert(sizeof(StampGPU) == 32);

struct LidarGPU {
    Vec2 pos;
    float radius = 0;
    float angle = 0;
    float strength = 0;
    float pad[3] = { 0, 0, 0 };
};
static_assert(sizeof(LidarGPU) == 32);

struct ShadowGPU {
    Vec2 center;
    float radius = 0;
    float alpha = 0;
    Vec2 offset;
    float blur = 0;
    float box = 0;          // 0 round, 1 the dock's rounded box
    Vec2 halfSize;
    float pad[2] = { 0, 0 };
};
static_assert(sizeof(ShadowGPU) == 48 && offsetof(ShadowGPU, halfSize) == 32);

struct DockQuadGPU {
    Vec2 center;
    Vec2 halfSize;
    float pad[4] = { 0, 0, 0, 0 };
};
static_assert(sizeof(DockQuadGPU) == 32);

struct DockGPU {
    Vec2 center;
    float size = 0;
    float alpha = 0;
    float bagFill = 0;
    float bagGlow = 0;
    float ledPulse = 0;
    float pad = 0;
    Vec4 led;
};
static_assert(sizeof(DockGPU) == 48 && offsetof(DockGPU, led) == 32);

struct BrushGPU {
    Vec2 center;
    float radius = 0;
    float angle = 0;
    float speed = 0;
    float alpha = 0;
    float spin = 1;
    float pad = 0;
};
static_assert(sizeof(BrushGPU) == 32);

struct RobotGPU {
    Vec2 pos;
    float radius = 0;
    float heading = 0;
    float lidarAngle = 0;
    float bumper = 0;
    float binFill = 0;
    float ledPulse = 0;
    Vec4 led;
    float alpha = 0;
    float wobble[2] = { 0, 0 }; // at byte 52: not 8-aligned, so two floats rather than a Vec2
    float lift = 0;
};
static_assert(sizeof(RobotGPU) == 64 && offsetof(RobotGPU, alpha) == 48 && offsetof(RobotGPU, lift) == 60);

struct ParticleGPU {
    Vec2 pos;
    float size = 0;
    float ang = 0;
    Vec4 color;             // alpha already multiplied by the fade
    float chip = 0;
    float pad[3] = { 0, 0, 0 };
};
static_assert(sizeof(ParticleGPU) == 48);

} // namespace korvel
