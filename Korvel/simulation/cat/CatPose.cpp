/*
 * Builds the cat's body as circles in a local frame and turns a finished pose into the values used
 * to draw it. The pose functions fill in spine, head, paws, blobs and tail from time, stride or
 * fight values, and mix blends two such poses. Position, heading and size stay apart from the
 * shape: place applies them when uniforms converts each circle to stage coordinates. uniforms also
 * grows the tail link by link and computes a quad that encloses the result, so it has to run after
 * the pose and its placement are final.
 */
#include "Korvel/simulation/cat/CatPose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace korvel {

// The values are given by position, and the three colours have the same form, so reordering
// CatCoat's fields would swap them without an error.
const CatCoat CatCoat::ginger {{0.70f, 0.49f, 0.30f}, {0.50f, 0.30f, 0.16f}, {0.92f, 0.80f, 0.62f}, 1, 1};
const CatCoat CatCoat::tuxedo {{0.20f, 0.20f, 0.22f}, {0.20f, 0.20f, 0.22f}, {0.86f, 0.85f, 0.83f}, 1, 2};
const CatCoat CatCoat::charcoal {{0.17f, 0.175f, 0.19f}, {0.17f, 0.175f, 0.19f}, {0.17f, 0.175f, 0.19f}, 0, 0};
const CatCoat CatCoat::silver {{0.63f, 0.63f, 0.62f}, {0.40f, 0.40f, 0.40f}, {0.91f, 0.90f, 0.88f}, 1, 1};

namespace {

// Does not clamp, so the caller must keep x within 0 to 1, as foot does with clamp01.
float smoothstep(float x) { return x * x * (3 - 2 * x); }
float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float lerp(float a, float b, float k) { return a + (b - a) * k; }

CatPose::Circle lerp(CatPose::Circle a, CatPose::Circle b, float k)
{
    return {lerp(a.x, b.x, k), lerp(a.y, b.y, k), lerp(a.r, b.r, k)};
}

constexpr float pi = std::numbers::pi_v<float>;

} // namespace

// Each circle is x forward, y sideways and a radius, before scaling by size.
CatPose CatPose::sitting(float t)
{
    CatPose p;
    p.spine = {{{-46, 0, 38}, {-20, 0, 40}, {10, 0, 31}, {30, 0, 21}}};
    p.head = {66, 0, 28};
    p.paws = {{{16, -11, 8}, {16, 11, 8}, {-30, -24, 8}, {-30, 24, 8}}};
    p.blobs = {{{-40, -19, 31}, {-40, 19, 31}, {14, -14, 24}, {14, 14, 24}}};
    p.tailStart = {-60, 24};
    p.tailAngle = 2.15f;
    p.tailCurl = -2.1f;
    p.tailLength = 120;
    // The sixth power keeps the wave near 0.012 and lifts it to 0.042 in short flicks, one in
    // about 7 s. Without the max, the even power would add a second flick from the negative half
    // of the sine.
    p.tailWave = 0.012f + 0.03f * std::pow(std::max(0.0f, std::sin(0.9f * t)), 6.0f);
    p.eyesOpen = true;
    return p;
}

CatPose CatPose::loafing()
{
    CatPose p;
    p.spine = {{{-48, 0, 36}, {-20, 0, 40}, {8, 0, 38}, {28, 0, 28}}};
    p.head = {66, 0, 28};
    p.paws = {{{16, -11, 8}, {16, 11, 8}, {-30, -24, 8}, {-30, 24, 8}}};
    p.blobs = {{{-38, -17, 30}, {-38, 17, 30}, {10, -18, 27}, {10, 18, 27}}};
    p.tailStart = {-68, 22};
    p.tailAngle = 2.3f;
    p.tailCurl = -2.5f;
    p.tailLength = 118;
    p.tailWave = 0.004f;
    p.eyesOpen = false;
    return p;
}

CatPose CatPose::crouching(float t, float wiggle, float puff, float reach, float reach2)
{
    // W swings the hindquarters by 5, the next spine circle by 2 and the front ones not at all, so
    // the cat wiggles from behind with its head still.
    float W = wiggle * std::sin(21 * t);
    float P = 1 + 0.13f * puff;
    CatPose p;
    p.spine = {{{-60, 5 * W, 27 * P}, {-24, 2 * W, 27 * P}, {14, 0, 26 * P}, {42, 0, 21 * P}}};
    p.head = {68 + 9 * std::max(reach, reach2), 0, 25};
    // At full reach a front paw goes from (34, 22) to (118, 8), forward and in towards the middle
    // line where the robot is struck.
    p.paws = {{{34 + 84 * reach, 22 - 14 * reach, 8.5f},
               {34 + 84 * reach2, -22 + 14 * reach2, 8.5f},
               {-46, -31, 9},
               {-46, 31, 9}}};
    p.blobs = {{{-50, -10, 23 * P}, {-50, 10, 23 * P}, {20, -9, 20 * P}, {20, 9, 20 * P}}};
    p.tailStart = {-82, 7 * W};
    p.tailAngle = pi + 0.25f * W;
    // Puffing straightens the tail and shortens it from 112 to 54.
    p.tailCurl = -0.7f * (1 - puff);
    p.tailLength = 112 - 58 * puff;
    p.tailWave = 0.09f;
    p.eyesOpen = true;
    return p;
}

CatPose CatPose::walking(float cycle, float look)
{
    float s = std::sin(2 * pi * cycle);
    auto F = [cycle](float k) { return foot(cycle + k, 25); };
    CatPose p;
    p.spine = {{{-62, -3.5f * s, 26}, {-24, 2 * s, 26}, {14, -1.5f * s, 25}, {46, 1.2f * s, 19}}};
    p.head = {72, 0.8f * s, 25};
    p.look = look - 0.035f * s;
    // The paws run a quarter of a cycle apart. As foot keeps each one planted for 0.62 of a cycle,
    // two or three are on the ground at a time.
    p.paws = {{{42 + F(0), -29, 8.5f}, {42 + F(0.5f), 29, 8.5f}, {-56 + F(0.75f), -32, 9}, {-56 + F(0.25f), 32, 9}}};
    // Each blob shifts with the paw on its own side and against the opposite one, so hips and
    // shoulders swing in step with the legs.
    p.blobs = {{{-54 + 0.14f * (F(0.75f) - F(0.25f)), -8, 21},
                {-54 + 0.14f * (F(0.25f) - F(0.75f)), 8, 21},
                {22 + 0.16f * (F(0) - F(0.5f)), -7, 19},
                {22 + 0.16f * (F(0.5f) - F(0)), 7, 19}}};
    p.tailStart = {-84, -2 * s};
    p.tailAngle = pi + 0.1f * s;
    p.tailCurl = 0.75f + 0.18f * s;
    p.tailLength = 112;
    p.tailWave = 0.02f;
    p.eyesOpen = true;
    return p;
}

CatPose CatPose::held(float t)
{
    float u = std::sin(3 * t);
    CatPose p;
    p.spine = {{{-70, 0, 24}, {-30, 0, 25}, {14, 0, 25}, {50, 0, 19}}};
    p.head = {78, 0, 25};
    p.look = 0.12f * u;
    p.paws = {{{46, -23, 7.5f}, {46, 23, 7.5f}, {-66, -23, 8}, {-66, 23, 8}}};
    p.blobs = {{{-60, -8, 20}, {-60, 8, 20}, {24, -8, 19}, {24, 8, 19}}};
    p.tailStart = {-88, 0};
    p.tailAngle = pi;
    p.tailCurl = 0.25f * u;
    p.tailLength = 62;
    p.tailWave = 0.01f;
    p.eyesOpen = true;
    return p;
}

// Blends the shape alone. Whatever is not blended below, such as eyesOpen, position, heading and
// size, comes from a even at k = 1. The tail angle is blended without wrapping, which suits poses
// whose angles lie between about 2 and 3.4.
CatPose CatPose::mix(const CatPose& a, const CatPose& b, float k)
{
    CatPose r = a;
    for (std::size_t i = 0; i < r.spine.size(); ++i)
        r.spine[i] = lerp(a.spine[i], b.spine[i], k);
    for (std::size_t i = 0; i < r.paws.size(); ++i)
        r.paws[i] = lerp(a.paws[i], b.paws[i], k);
    for (std::size_t i = 0; i < r.blobs.size(); ++i)
        r.blobs[i] = lerp(a.blobs[i], b.blobs[i], k);
    r.head = lerp(a.head, b.head, k);
    r.look = lerp(a.look, b.look, k);
    r.tailStart = {lerp(a.tailStart.x, b.tailStart.x, k), lerp(a.tailStart.y, b.tailStart.y, k)};
    r.tailAngle = lerp(a.tailAngle, b.tailAngle, k);
    r.tailCurl = lerp(a.tailCurl, b.tailCurl, k);
    r.tailLength = lerp(a.tailLength, b.tailLength, k);
    r.tailWave = lerp(a.tailWave, b.tailWave, k);
    return r;
}

// Gives the paw's offset along the body: a steady slide from +reach to -reach while planted, then
// an eased swing forward. Both parts give -reach at x = 0.62, so they join without a jump. The
// steady slide is what stepToward's stride rate relies on.
float CatPose::foot(float p, float reach)
{
    float x = p - std::floor(p);
    if (x < 0.62f)
        return reach * (1 - 2 * x / 0.62f);
    return reach * (2 * smoothstep(clamp01((x - 0.62f) / 0.38f)) - 1);
}

Vec2 CatPose::place(float x, float y) const
{
    float c = std::cos(heading), s = std::sin(heading);
    return pos + Vec2(x * c - y * s, x * s + y * c) * size;
}

CatU CatPose::uniforms(const CatCoat& coat, float t) const
{
    CatU u {};
    // The position shifts the phase, so cats at different x breathe out of step. Spine and blobs
    // swell by up to 1.8 percent; head and paws do not.
    float breath = 1 + 0.018f * std::sin(0.01f * pos.x + 1.7f * t);

    for (int i = 0; i < 4; ++i) {
        Vec2 w = place(spine[i].x, spine[i].y);
        u.spine[i] = {w.x, w.y, spine[i].r * size * breath, 0};
    }
    Vec2 h = place(head.x, head.y);
    u.head = {h.x, h.y, head.r * size, 0};
    u.facing = {std::cos(heading + look), std::sin(heading + look), 5 + 10 * lift, 9 + 18 * lift};

    // The tail is a chain of nine circles: each link turns by the curl's share plus a wave that
    // travels from root to tip and grows towards the tip.
    Vec2 p = place(tailStart.x, tailStart.y);
    float theta = heading + tailAngle;
    // Nine circles have eight links between them. Each circle is stored before theta turns, so the
    // first sits exactly at the tail's root.
    float link = tailLength * size / 8;
    for (int i = 0; i <= 8; ++i) {
        float fi = static_cast<float>(i);
        u.tail[i] = {p.x, p.y, (9.5f - 2.6f * fi / 8) * size, 0};
        theta += (fi / 8 + 0.3f) * std::sin(0.7f * fi + 2.6f * t) * tailWave + tailCurl / 8;
        p += Vec2(std::cos(theta), std::sin(theta)) * link;
    }

    // Paws take rows 0 to 3 and blobs 4 to 7; the last component, 0 or 1, tells them apart.
    int row = 0;
    for (const Circle& c : paws) {
        Vec2 w = place(c.x, c.y);
        u.pawsAndBlobs[row++] = {w.x, w.y, c.r * size, 0};
    }
    for (const Circle& c : blobs) {
        Vec2 w = place(c.x, c.y);
        u.pawsAndBlobs[row++] = {w.x, w.y, c.r * size * breath, 1};
    }

    u.base = {coat.base, 1};
    u.stripe = {coat.stripe, 1};
    u.belly = {coat.belly, 1};
    u.flags = {coat.whitePaws, coat.pattern, 1, eyesOpen ? 1.0f : 0.0f};
    u.ears = {earL, earR, 0, 0};

    // Bounding quad: every circle, the head grown for the ears, then room for the shadow and the
    // soft edges.
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec2 lo {inf, inf}, hi {-inf, -inf};
    auto grow = [&](const Vec4& c, float scale) {
        float r = c.z * scale;
        // A row without a radius is skipped, or its zero position would stretch the quad to the
        // stage's origin.
        if (!(c.z > 0))
            return;
        lo = min(lo, Vec2(c.x - r, c.y - r));
        hi = max(hi, Vec2(c.x + r, c.y + r));
    };
    for (const Vec4& c : u.tail)
        grow(c, 1);
    for (const Vec4& c : u.pawsAndBlobs)
        grow(c, 1);
    for (const Vec4& c : u.spine)
        grow(c, 1);
    grow(u.head, 1.7f);
    // Uses the same lift-dependent pair as u.facing, so change both together or the quad no longer
    // fits. At lift 0 it is 1.7 * 10.3 + 34, about 51.5 units.
    float margin = 1.7f * length(Vec2(5 + 10 * lift, 9 + 18 * lift)) + 34;
    Vec2 centre = (lo + hi) / 2, half = (hi - lo) / 2 + Vec2(margin, margin);
    u.quad = {centre.x, centre.y, half.x, half.y};
    return u;
}

} // namespace korvel
