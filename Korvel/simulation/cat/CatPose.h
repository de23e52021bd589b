#pragma once
// The cat as something to draw. A pose is a handful of circles in the cat's own frame (x forward
// along the body, the head at about +70, y to the side, points at scale 1) plus the tail's shape, the
// eyes and the ears. CatActor::pose blends a resting posture, the walking gait and the dangling
// posture of a held cat into one pose each frame; uniforms() places the circles in the simulation's
// space and packs them with the coat into CatU, the block the cat shaders read.
//
// Plain values, no state: the same pose, coat and time always give the same block.

#include "Korvel/core/Vec.h"

#include <array>
#include <cstddef>

namespace korvel {

// Fur colours (linear RGB 0…1) and the pattern code the cat shader reads: 0 plain, 1 striped,
// 2 two-tone.
struct CatCoat {
    Vec3 base;
    Vec3 stripe;
    Vec3 belly;
    float whitePaws = 0; // 1 = white paws
    float pattern = 0;

    static const CatCoat ginger;
    static const CatCoat tuxedo;
    static const CatCoat charcoal;
    static const CatCoat silver;

    bool operator==(const CatCoat&) const = default;
};

// One cat draw: 29 rows of four floats, row k at byte offset 16·k. Circle rows hold (x, y, r, w) in
// simulation points.
struct CatU {
    Vec4 quad;              // 0: bounding quad centre x, y, half width, half height
    Vec4 spine[4];          // 1–4: spine circles, tail end first (w = 0)
    Vec4 head;              // 5: head circle (w = 0)
    Vec4 facing;            // 6: cos, sin of heading + look; shadow offset x, y
    Vec4 tail[9];           // 7–15: tail circles, root first
    Vec4 pawsAndBlobs[8];   // 16–23: four paws (w = 0) then four fur patches (w = 1); unused rows zero
    Vec4 base;              // 24: base colour, 1
    Vec4 stripe;            // 25: stripe colour, 1
    Vec4 belly;             // 26: belly colour, 1
    Vec4 flags;             // 27: white paws, pattern, opacity, eyes open (1 or 0)
    Vec4 ears;              // 28: left ear, right ear, 0, 0

    // Byte offset of the opacity (row 27, third float), which the frame encoder overwrites with the
    // robot's fade.
    static constexpr std::size_t opacityOffset = 440;
    static constexpr int rowCount = 29;

    const Vec4& row(int k) const { return reinterpret_cast<const Vec4*>(this)[k]; }
};
static_assert(sizeof(CatU) == 464);
static_assert(offsetof(CatU, quad) == 16 * 0 && offsetof(CatU, spine) == 16 * 1 && offsetof(CatU, head) == 16 * 5);
static_assert(offsetof(CatU, facing) == 16 * 6 && offsetof(CatU, tail) == 16 * 7);
static_assert(offsetof(CatU, pawsAndBlobs) == 16 * 16 && offsetof(CatU, base) == 16 * 24);
static_assert(offsetof(CatU, stripe) == 16 * 25 && offsetof(CatU, belly) == 16 * 26);
static_assert(offsetof(CatU, flags) == 16 * 27 && offsetof(CatU, ears) == 16 * 28);
static_assert(offsetof(CatU, flags) + 2 * sizeof(float) == CatU::opacityOffset);

struct CatPose {
    struct Circle {
        float x = 0, y = 0, r = 0;
        bool operator==(const Circle&) const = default;
    };

    Vec2 pos;                        // the cat's centre, simulation space
    float heading = 0;               // body direction, radians
    std::array<Circle, 4> spine {};  // tail end first
    Circle head;
    float look = 0;                  // head turn relative to the body
    std::array<Circle, 4> paws {};   // two front paws, then two hind paws
    Vec2 tailStart;
    float tailAngle = 0;             // direction of the tail's root relative to heading
    float tailCurl = 0;              // total bend along the tail
    float tailLength = 0;            // at scale 1
    float tailWave = 0;              // strength of the travelling wave
    float lift = 0;                  // height above the floor (moves the shadow)
    bool eyesOpen = true;
    float earL = 0, earR = 0;        // positive a twitch, negative laid back
    float size = 1;
    std::array<Circle, 4> blobs {};  // fur patches: haunches and shoulders

    bool operator==(const CatPose&) const = default;

    // The resting postures and the gait, before they are placed (pos, heading, look are left zero).
    static CatPose sitting(float time);
    static CatPose loafing();
    static CatPose crouching(float time, float wiggle, float puff, float reach, float reach2);
    static CatPose walking(float cycle, float look);
    static CatPose held(float time);

    // a with its circles, look and tail moved by k towards b; pos, heading, lift, eyes, ears and size
    // stay a's.
    static CatPose mix(const CatPose& a, const CatPose& b, float k);
    // A paw's forward offset at gait phase p: sweeps back from +reach to −reach over the stance (62 %
    // of the cycle), then swings forward again, eased.
    static float foot(float p, float reach);

    CatU uniforms(const CatCoat& coat, float time) const;

private:
    Vec2 place(float x, float y) const;
};

} // namespace korvel
