// A build without the cat's drawing: the cat is never drawn. The cat's own RendererCat.cpp takes
// this file's place and decides where in the frame the cat lies.

#include "Korvel/stage/Renderer.h"

namespace korvel {

void Renderer::encodeCat(const Sim&, gpu::RenderEncoder&, const Globals&, bool) {}

void Renderer::drawCat(const CatU&, gpu::Texture&) {}

} // namespace korvel
