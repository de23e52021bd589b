// The draws that are not sprites: the floor track the robot leaves, the lidar sweep, the dock and
// its shadow, the dust and chip particles, and the robot with its shadows and side brushes.

#include "Korvel/stage/Renderer.h"

#include "Korvel/simulation/Sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// Smoothstep: flat at both ends, so a fade starts and stops softly. It holds for 0 to 1 only,
// which is why its callers clamp first; 0.25 gives 0.0625 * 2.5 = 0.156.
float smooth(float a) { return a * a * (3 - 2 * a); }

// The drop-in of the run's start: k grows the dock and the robot (1.55 times at the start), a fades
// them in over the first 35 %.
struct DropIn {
    float k, a;
};
DropIn dropIn(const Sim& sim)
{
    // dockDrop 0 gives k = 1 and a = 0; 0.5 gives k = 0.125, a size factor of 1.069, with the fade
    // already complete; 1 gives k = 0, the resting size.
    const float d = sim.dockDrop;
    const float k = (1 - d) * (1 - d) * (1 - d);
    return { k, clamp01(d / 0.35f) };
}

// Both shader stages read the same record, so it is bound twice. The quad needs no vertex buffer:
// six vertices make its two triangles.
void drawShadow(const Renderer& r, gpu::RenderEncoder& enc, const Globals& g, const ShadowGPU& s)
{
    enc.setPipeline(*r.pShadow);
    enc.setVertexBytes(0, s);
    enc.setVertexBytes(1, g);
    enc.setFragmentBytes(0, s);
    enc.drawTriangles(0, 6);
}

} // namespace

// A pass that only clears is enough, so nothing is drawn. It opens its own command buffer instead
// of joining a frame's, and so makes the device current itself.
void Renderer::clearTrack()
{
    device->makeCurrent();
    auto cb = queue->commandBuffer();
    if (auto enc = cb->renderPass(*track, gpu::LoadAction::clear, { 0, 0.5f, 0, 0 }))
        enc->endEncoding();
    cb->commit();
}

// When no pass opens, the early return leaves fadeAcc and lastStamp alone, so the next stamp still
// spans the distance missed.
void Renderer::stampTrack(const Sim& sim, gpu::CommandBuffer& cb, float dt)
{
    auto enc = cb.renderPass(*track, gpu::LoadAction::load);
    if (!enc)
        return;
    fadeAcc += dt;
    // One fade step is 1/255, so it runs on accumulated time rather than per frame: at 60 frames a
    // second, on every 17th. It goes on while the robot leaves no track.
    if (fadeAcc > 0.28f) {
        fadeAcc = 0;
        const float amount = 1.0f / 255.0f;
        enc->setPipeline(*pFade);
        enc->setFragmentBytes(0, amount);
        enc->drawTriangles(0, 6);
    }
    const bool stamping = sim.phase == Phase::cleaning || sim.phase == Phase::hunting ||
        (sim.phase == Phase::returning && !sim.finishing && sim.anyItemRemains());
    if (stamping && std::fabs(sim.v) > 8 && !sim.picked) {
        const Vec2 prev = lastStamp.value_or(sim.pos);
        const Vec2 dir(std::cos(sim.heading), std::sin(sim.heading));
        StampGPU s;
        // The stamp lies midway between the last two positions, 18.4 points behind along the
        // heading. Its half length is half the distance moved plus 8: after 10 points it is 13, so
        // consecutive stamps on a straight run overlap by 16 and leave no gaps.
        s.center = (prev + sim.pos) * 0.5f - dir * 18.4f;
        s.halfSize = { distance(prev, sim.pos) * 0.5f + 8, 79.12f };
        s.angle = sim.heading;
        // The shade depends on the dominant axis of travel: 1 or 0 for positive or negative x,
        // 0.75 or 0.25 for positive or negative y. An exact diagonal counts as y.
        const float sgn = std::fabs(dir.x) > std::fabs(dir.y) ? (dir.x > 0 ? 1.0f : -1.0f) : (dir.y > 0 ? 0.5f : -0.5f);
        s.shade = 0.5f * sgn + 0.5f;
        const Globals g { sizePts, sim.t, 0 };
        enc->setPipeline(*pStamp);
        enc->setVertexBytes(0, s);
        enc->setVertexBytes(1, g);
        enc->drawTriangles(0, 6);
    }
    // Updated even when nothing was stamped; otherwise the first stamp after a pause or a lift
    // would stretch across the whole gap.
    lastStamp = sim.pos;
    enc->endEncoding();
}

void Renderer::drawLidar(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g)
{
    LidarGPU l;
    l.pos = sim.pos;
    // Taken from the longer side: a 1920 × 1080 stage gives a radius of 1632 points.
    l.radius = 0.85f * std::max(sizePts.x, sizePts.y);
    l.angle = sim.scanSweep - pi / 2;
    l.strength = sim.scanActive;
    enc.setPipeline(*pLidar);
    enc.setVertexBytes(0, l);
    enc.setVertexBytes(1, g);
    enc.setFragmentBytes(0, l);
    enc.drawTriangles(0, 6);
}

void Renderer::drawDock(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g)
{
    const auto [k, a] = dropIn(sim);
    const float alpha = smooth(a) * sim.dockAlpha;
    const float S = 92 * (1 + 0.55f * k);
    const float t = sim.t;
    const float j = sim.phase == Phase::dropping ? sim.shake : 0;
    const Vec2 c = sim.dockPos + Vec2(std::sin(70 * t), std::cos(61 * t)) * (3 * j);

    ShadowGPU s;
    // The shadow shows height: as k goes from 1 to 0, its offset shrinks from (45, 78) to (5, 8)
    // and its blur from 60 to 20, while it darkens. It must be drawn before the dock so that it
    // lies underneath.
    s.center = { c.x, c.y + 1.04f * S };
    s.radius = 0.3f * S;
    s.alpha = 0.44f * alpha * (1 - 0.6f * k);
    s.offset = { 5 + 40 * k, 8 + 70 * k };
    s.blur = 20 + 40 * k;
    s.box = 1;
    s.halfSize = { 1.3f * S, 1.02f * S };
    drawShadow(*this, enc, g, s);

    DockQuadGPU q;
    q.center = c;
    q.halfSize = { 1.36f * S, 2.14f * S };
    DockGPU d;
    d.center = c;
    d.size = S;
    d.alpha = alpha;
    d.bagFill = sim.bagFill;
    d.bagGlow = sim.bagGlow;
    d.ledPulse = sim.ledPulse;
    d.led = Vec4(sim.led, 1);
    enc.setPipeline(*pDock);
    enc.setVertexBytes(0, q);
    enc.setVertexBytes(1, g);
    enc.setFragmentBytes(0, d);
    enc.setFragmentTexture(0, logoTex.get());
    enc.setFragmentTexture(1, logoApiladoTex.get());
    enc.drawTriangles(0, 6);
}

void Renderer::drawParticles(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g)
{
    if (sim.particles.empty())
        return;
    gpu::Buffer& buf = *partBufs[std::size_t(frameIdx)];
    // The cap bounds the write into this frame slot's buffer; particles beyond maxParticles are
    // left out of the frame.
    const std::size_t n = std::min(sim.particles.size(), std::size_t(maxParticles));
    std::vector<ParticleGPU> recs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Particle& p = sim.particles[i];
        const float f = clamp01(p.maxLife > 0 ? p.life / p.maxLife : 0);
        // A chip stays opaque down to 30 % of its life ratio and then eases out: f = 0.15 gives
        // 0.5. The others follow half a sine, invisible at both ends. A maxLife of 0 gives f = 0,
        // which hides either kind.
        const float fade = p.chip > 0.5f ? smooth(clamp01(f / 0.3f)) : std::sin(pi * f);
        ParticleGPU& r = recs[i];
        r.pos = p.pos;
        r.size = p.size;
        r.ang = p.ang;
        r.color = Vec4(p.color.x, p.color.y, p.color.z, p.color.w * fade);
        r.chip = p.chip;
    }
    buf.write(0, recs.data(), n * sizeof(ParticleGPU));
    enc.setPipeline(*pPart);
    enc.setVertexBuffer(0, buf, 0);
    enc.setVertexBytes(1, g);
    enc.drawTriangles(0, 6, static_cast<int>(n));
}

void Renderer::drawRobot(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g)
{
    const auto [k, a] = dropIn(sim);
    const float t = sim.t, l = sim.lift;
    const float scale = (1 + 0.55f * k) * (1 + 0.13f * l);
    const float R = 92 * scale;
    const float alpha = sim.robotAlpha * smooth(a);
    // H is the height that both shadows share. At rest it is 0; a full lift of 1 gives 0.9, which
    // moves the contact shadow from (2, 3) to (25.4, 42.6) and cuts its opacity to 55 %.
    const float H = k + 0.9f * l;
    const Vec2 wobble = sim.picked ? Vec2(std::sin(19 * t), std::cos(15 * t)) * 1.2f
                                   : Vec2(std::sin(83 * t), std::cos(71 * t)) * (2.6f * sim.shake);

    ShadowGPU contact;
    contact.center = sim.pos;
    contact.radius = 0.985f * R;
    contact.alpha = 0.4f * (1 - 0.5f * H) * alpha;
    contact.offset = { 2 + 26 * H, 3 + 44 * H };
    contact.blur = 7 + 18 * H;
    drawShadow(*this, enc, g, contact);

    ShadowGPU wide;
    wide.center = sim.pos;
    wide.radius = 0.985f * R;
    wide.alpha = 0.3f * (1 - 0.5f * H) * alpha;
    wide.offset = { 10 + 34 * H, 16 + 58 * H };
    wide.blur = 26 + 34 * H;
    drawShadow(*this, enc, g, wide);

    const auto [b1, b2] = sim.brushCenters();
    const Vec2 centres[2] = { b1, b2 };
    for (int i = 0; i < 2; ++i) {
        BrushGPU b;
        // Brush centres grow outward from the robot's centre, so they stay attached at any scale:
        // 50 points away becomes 56.5 at 1.13. The wobble is added here, while the robot's record
        // carries it separately.
        b.center = sim.pos + (centres[i] - sim.pos) * scale + wobble;
        b.radius = 0.56f * R;
        b.angle = sim.brushAngle;
        b.speed = sim.brushSpeed;
        b.alpha = alpha;
        b.spin = i == 0 ? 1.0f : -1.0f;
        enc.setPipeline(*pBrush);
        enc.setVertexBytes(0, b);
        enc.setVertexBytes(1, g);
        enc.setFragmentBytes(0, b);
        enc.drawTriangles(0, 6);
    }

    RobotGPU r;
    r.pos = sim.pos;
    r.radius = R;
    r.heading = sim.heading;
    r.lidarAngle = sim.lidarAngle;
    r.bumper = sim.bumper;
    // The floor of 1 avoids a division by zero when the capacity is 0.
    r.binFill = float(sim.binCount) / float(std::max(sim.binCapacity, 1));
    r.ledPulse = sim.ledPulse;
    r.led = Vec4(sim.led, 1);
    r.alpha = alpha;
    r.wobble[0] = wobble.x;
    r.wobble[1] = wobble.y;
    r.lift = l;
    enc.setPipeline(*pRobot);
    enc.setVertexBytes(0, r);
    enc.setVertexBytes(1, g);
    enc.setFragmentBytes(0, r);
    enc.setFragmentTexture(0, logoTex.get());
    enc.drawTriangles(0, 6);
}

// The robot is posed with fixed lidar and LED values at full opacity, but the dock goes through
// drawDock, so the sim's dockDrop and dockAlpha must already make it visible. The final wait means
// the target is complete on return.
void Renderer::renderPart(bool robot, const Sim& sim, gpu::Texture& target, gpu::ClearColor clear)
{
    device->makeCurrent();
    auto cb = queue->commandBuffer();
    auto enc = cb->renderPass(target, gpu::LoadAction::clear, clear);
    if (enc) {
        const Globals g { sizePts, 0, 0 };
        if (robot) {
            RobotGPU r;
            r.pos = sim.pos;
            r.radius = 92;
            r.heading = sim.heading;
            r.lidarAngle = 0.8f;
            r.ledPulse = 0.5f;
            r.led = Vec4(sim.led, 1);
            r.alpha = 1;
            enc->setPipeline(*pRobot);
            enc->setVertexBytes(0, r);
            enc->setVertexBytes(1, g);
            enc->setFragmentBytes(0, r);
            enc->setFragmentTexture(0, logoTex.get());
            enc->drawTriangles(0, 6);
        } else {
            drawDock(sim, *enc, g);
        }
        enc->endEncoding();
    }
    cb->commit();
    cb->waitUntilCompleted();
}

} // namespace korvel
