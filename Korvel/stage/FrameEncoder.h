#pragma once
// How a frame sorts the desktop items into sprite batches. Each item gives an icon record and a
// label record (or none); which batch a record joins decides where it lies in the draw order: on
// the floor, flying over it, diving into the robot, or on its way into the dock's bag.

#include "Korvel/stage/GpuRecords.h"

#include <vector>

namespace korvel {

class Sim;

struct SpriteBatches {
    std::vector<SpriteGPU> floorLabels;
    std::vector<SpriteGPU> floorIcons;        // all icons on the floor, in item order
    std::vector<SpriteGPU> floorIconsFlat;    // those with shadowAlpha ≤ 0.015
    std::vector<SpriteGPU> floorIconsShadowed; // those above
    std::vector<SpriteGPU> movingLabels;
    std::vector<SpriteGPU> movingIcons;
    std::vector<SpriteGPU> bagIcons;
};

// Sprites nearer than this to the intake bend into it; farther ones shrink instead.
inline constexpr float bendReach = 202.4f;
// Shadows fainter than this are not worth a second draw.
inline constexpr float shadowThreshold = 0.015f;
// The far intake lies this far below the real one, so that sprites given it do not bend.
inline constexpr float farIntakeDrop = 100000.0f;

SpriteBatches collectSprites(const Sim& sim);

} // namespace korvel
