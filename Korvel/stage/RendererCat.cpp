// The cat's drawing: where in the frame the cat lies (below the robot, or above it while it is held,
// being lifted or on the robot), its block with the robot's fade as opacity, and the standalone cat
// pass the offline tools use.

#include "Korvel/stage/Renderer.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"

#include <cstring>

namespace korvel {

namespace {

// Whether the cat is drawn at all this frame, and whether above the robot.
struct CatPlace {
    bool drawn = false;
    bool aboveRobot = false;
};

CatPlace placeOf(const CatActor& cat)
{
    using S = CatActor::State;
    if (cat.state.is(S::waiting) || cat.state.is(S::gone))
        return {};
    bool above = cat.picked || cat.pickK > 0.05f || cat.state.is(S::climbing) || cat.state.is(S::hopping)
        || cat.state.is(S::riding);
    return {true, above};
}

void drawBlock(gpu::RenderEncoder& enc, const gpu::Pipeline& pipeline, const CatU& u, const Globals& g)
{
    enc.setPipeline(pipeline);
    enc.setVertexBytes(0, &u, sizeof u);
    enc.setVertexBytes(1, g);
    enc.setFragmentBytes(0, &u, sizeof u);
    enc.drawTriangles(0, 6);
}

} // namespace

void Renderer::encodeCat(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g, bool aboveRobot)
{
    const CatActor* cat = sim.cat.get();
    if (!cat || !pCat)
        return;
    CatPlace place = placeOf(*cat);
    if (!place.drawn || place.aboveRobot != aboveRobot)
        return;
    CatU u = cat->pose(sim.t, sim).uniforms(cat->coat, sim.t);
    // The cat fades out with the robot at the end of a run.
    float opacity = sim.robotAlpha;
    std::memcpy(reinterpret_cast<unsigned char*>(&u) + CatU::opacityOffset, &opacity, sizeof opacity);
    drawBlock(enc, *pCat, u, g);
}

void Renderer::drawCat(const CatU& u, gpu::Texture& target)
{
    if (!pCat)
        return;
    device->makeCurrent();
    auto cb = queue->commandBuffer();
    if (!cb)
        return;
    if (auto enc = cb->renderPass(target, gpu::LoadAction::load)) {
        drawBlock(*enc, *pCat, u, Globals {sizePts, 0, 0});
        enc->endEncoding();
    }
    cb->commit();
    cb->waitUntilCompleted();
}

} // namespace korvel
