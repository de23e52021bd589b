// One frame of a run: the track pass, the sprite batches and the main pass in its fixed order.

#include "Korvel/stage/FrameEncoder.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"

#include <cmath>
#include <numbers>

namespace korvel {

namespace {

// k multiplies the sprite's scale on the CPU, while pull and agit are copied into the record for
// the shader.
struct Suction {
    float k = 1, pull = 0, agit = 0;
};

// Near the intake a body bends into it; farther away it only shrinks as it is pulled.
Suction suction(const Body& b, Vec2 intake)
{
    if (!b.ingesting)
        return { 1, 0, b.agit };
    if (distance(b.pos, intake) < bendReach)
        return { 1, b.pull, b.agit };
    // The shrink replaces the bend, so pull and agit are zeroed: a pull of 0.5 gives a scale of
    // 0.725, and a full pull of 1 gives 0.45.
    return { 1 - 0.55f * b.pull, 0, 0 };
}

} // namespace

SpriteBatches collectSprites(const Sim& sim)
{
    SpriteBatches out;
    out.floorIcons.reserve(sim.items.size());
    const float t = sim.t;
    const Vec2 I = sim.intake();
    const Vec2 far = I + Vec2(0, farIntakeDrop);
    constexpr float pi = std::numbers::pi_v<float>;

    for (const Item& item : sim.items) {
        // An item still waiting out its flightDelay does not count as flying, so one in the dock
        // stays undrawn until the delay has run out.
        const bool flying = item.flight != Flight::none && item.flightDelay <= 0;
        if (item.inBin || (item.inDock && !flying))
            continue;
        const Body& B = item.icon;
        if (!B.gone || flying) {
            const float a = B.agit;
            float angJ = 0;
            Vec2 posJ;
            if (!flying) {
                // The seed shifts both phase and frequency, so items do not shake in step. The
                // positional shake grows with the square of the agitation: 0.4 points at a = 0.5,
                // 1.6 points at a = 1.
                angJ = 0.13f * a * std::sin(t * (17 + std::fmod(B.seed, 7.0f)) + B.seed);
                posJ = Vec2(std::sin(33 * t + B.seed), std::cos(29 * t + 2 * B.seed)) * (1.6f * a * a);
            }
            const float bounce = 1 + 0.12f * item.land * std::sin(6 * item.land);
            const Suction s = suction(B, I);
            const float scale = flying ? bounce * item.flightScale * s.k : (1 + 0.05f * a) * bounce * s.k;
            // h acts as height for the shadow. In flight it rises from 0 to 1 at flightT 0.5 and
            // falls back; otherwise it is the agitation. At h = 1 the shadow lies (7, 12) points
            // off with alpha 0.34, and an agitation below about 0.044 leaves the icon in the flat
            // batch.
            const float h = flying ? std::sin(pi * item.flightT) : a;
            SpriteGPU r;
            r.center = B.pos + posJ;
            r.half_ = { 32, 32 };
            r.intake = flying ? far : I;
            r.angle = B.ang + angJ;
            r.scale = scale;
            r.alpha = 1;
            r.slice = static_cast<std::uint32_t>(item.index);
            r.pull = s.pull;
            r.agit = flying ? 0 : s.agit;
            r.tint = item.ping > 0 ? Vec4(0.45f, 0.95f, 1.0f, 0.55f * item.ping) : Vec4();
            r.shadowOffset = { 2 + 5 * h, 3 + 9 * h };
            r.shadowAlpha = h > 0 ? 0.34f * h : 0;
            r.pad = 0;
            // The bag test comes first because such an item is flying too and would otherwise join
            // the moving icons, which are drawn before the dock.
            if (flying && item.flight == Flight::toBag)
                out.bagIcons.push_back(r);
            else if (flying || B.ingesting)
                out.movingIcons.push_back(r);
            else
                out.floorIcons.push_back(r);
        }

        const Body& L = item.label;
        // This reads flight itself, not flying, so a label disappears as soon as its item is bound
        // for the bag, even during the delay.
        if ((L.gone && !flying) || item.flight == Flight::toBag)
            continue;
        SpriteGPU r;
        float agit = 0;
        if (item.labelAttached) {
            const float D = flying ? 52 * item.flightScale : 52;
            // An attached label hangs 52 points from the icon's centre and turns with it: angle 0
            // puts it at (0, 52), a quarter turn at (-52, 0).
            r.center = B.pos + Vec2(-D * std::sin(B.ang), D * std::cos(B.ang));
            r.angle = B.ang;
            r.scale = flying ? item.flightScale : 1;
            r.pull = 0;
            agit = 0.6f * B.agit;
        } else {
            const Suction s = suction(L, I);
            r.center = L.pos;
            r.angle = L.ang;
            r.scale = s.k;
            r.pull = s.pull;
            agit = s.agit;
        }
        r.agit = flying ? 0 : agit;
        r.intake = flying ? far : I;
        r.tint = item.ping > 0 ? Vec4(0.55f, 0.97f, 1.0f, 0.7f * item.ping) : Vec4();
        r.half_ = { 62, 17 };
        r.alpha = 1;
        r.slice = static_cast<std::uint32_t>(item.index);
        r.shadowOffset = {};
        r.shadowAlpha = 0;
        r.pad = 0;
        if (flying || L.ingesting)
            out.movingLabels.push_back(r);
        else
            out.floorLabels.push_back(r);
    }
    // Appending in order keeps both halves in item order, which the chunk runs in drawSpriteBatch
    // rely on to stay long.
    for (const SpriteGPU& r : out.floorIcons)
        (r.shadowAlpha <= shadowThreshold ? out.floorIconsFlat : out.floorIconsShadowed).push_back(r);
    return out;
}

// offset counts records already placed in this frame's buffer and is shared by the frame's
// batches, so none overwrites another's data before the GPU reads it. A batch that does not fit is
// skipped whole and leaves offset alone: at offset 4000, 100 sprites are dropped but 96 still fit.
void Renderer::drawSpriteBatch(gpu::RenderEncoder& enc, const std::vector<SpriteGPU>& batch, const TextureSet& tex,
                               bool shadowed, int& offset, const Globals& g)
{
    const int count = static_cast<int>(batch.size());
    if (count == 0 || tex.empty() || offset + count > maxSprites)
        return;
    gpu::Buffer& buf = *spriteBufs[std::size_t(frameIdx)];
    buf.write(std::size_t(offset) * sizeof(SpriteGPU), batch.data(), batch.size() * sizeof(SpriteGPU));
    // Records come in item order, so the sprites of one array chunk are one run of instances.
    auto drawWith = [&](const gpu::Pipeline& p) {
        enc.setPipeline(p);
        enc.setVertexBuffer(0, *gridBuf, 0);
        enc.setVertexBytes(2, g);
        int start = 0;
        while (start < count) {
            const gpu::Texture* chunk = tex.chunkFor(batch[std::size_t(start)].slice);
            int end = start + 1;
            while (end < count && tex.chunkFor(batch[std::size_t(end)].slice) == chunk)
                ++end;
            // The draw call takes no first instance, so the binding moves instead: offset 10 and
            // start 4 bind at byte 14 * 80 = 1120.
            enc.setVertexBuffer(1, buf, std::size_t(offset + start) * sizeof(SpriteGPU));
            enc.setFragmentTexture(0, chunk);
            enc.drawTriangles(0, gridCount, end - start);
            start = end;
        }
    };
    // The shadows of the whole batch go down before its sprites, so no shadow darkens a neighbour
    // in the same batch.
    if (shadowed)
        drawWith(*pShadowSprite);
    drawWith(*pSprite);
    offset += count;
}

void Renderer::encode(const Sim& sim, gpu::Texture& target, gpu::CommandBuffer& cb, float dt)
{
    device->makeCurrent();
    // The track must be stamped before the main pass opens, since the background samples it there.
    stampTrack(sim, cb, dt);
    frameIdx = (frameIdx + 1) % 3;
    const Globals g { sizePts, sim.t, 0 };
    const SpriteBatches b = collectSprites(sim);

    // dontCare leaves the old pixels undefined, so the unblended background has to be the first
    // draw.
    auto enc = cb.renderPass(target, gpu::LoadAction::dontCare);
    if (!enc)
        return;

    enc->setPipeline(*pBg);
    enc->setFragmentTexture(0, wall.get());
    enc->setFragmentTexture(1, track.get());
    enc->drawTriangles(0, 6);

    int offset = 0;
    drawSpriteBatch(*enc, b.floorLabels, labelTex, false, offset, g);
    drawSpriteBatch(*enc, b.floorIconsFlat, iconTex, false, offset, g);
    drawSpriteBatch(*enc, b.floorIconsShadowed, iconTex, true, offset, g);
    drawSpriteBatch(*enc, b.movingLabels, labelTex, false, offset, g);
    drawSpriteBatch(*enc, b.movingIcons, iconTex, true, offset, g);

    if (sim.scanActive > 0.01f)
        drawLidar(sim, *enc, g);
    drawDock(sim, *enc, g);
    drawParticles(sim, *enc, g);
    if (sim.cat)
        encodeCat(sim, *enc, g, false);
    drawRobot(sim, *enc, g);
    if (sim.cat)
        encodeCat(sim, *enc, g, true);
    // Bag icons come last and so lie over the dock, the robot and the cat.
    drawSpriteBatch(*enc, b.bagIcons, iconTex, false, offset, g);
    enc->endEncoding();
}

} // namespace korvel
