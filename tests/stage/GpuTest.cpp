// The GPU layer and the renderer on the headless EGL context, checked by reading pixels back.

#include "support/StageSupport.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/Wallpaper.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::stagetest;

namespace {

// One full-target quad of a constant premultiplied colour from FB0.
const char* kFlatSource = R"(
//! common
uniform float plumetaFlipY;
//! vertex flatVS
void main()
{
    const vec2 c[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
    gl_Position = vec4(c[gl_VertexID].x, c[gl_VertexID].y * plumetaFlipY, 0.0, 1.0);
}
//! fragment flatFS
layout(std140) uniform FB0 { vec4 colour; };
out vec4 fragColor;
void main() { fragColor = colour; }
//! vertex halfVS
void main()
{
    // The top half of the picture only.
    const vec2 c[6] = vec2[6](vec2(-1, 0), vec2(1, 0), vec2(-1, 1), vec2(-1, 1), vec2(1, 0), vec2(1, 1));
    gl_Position = vec4(c[gl_VertexID].x, c[gl_VertexID].y * plumetaFlipY, 0.0, 1.0);
}
)";

// One row of the blend table. The target's colour and the shader's output are floats in RGBA
// order, while the expected bytes are in BGRA order, as readBGRA returns them, so red is the third
// number of want.
struct BlendCase {
    const char* name;
    gpu::Blend blend;
    std::uint8_t mask;
    gpu::ClearColor dst;     // the target's colour before the draw (RGBA)
    Vec4 src;                // the shader's output (RGBA, premultiplied)
    std::array<int, 4> want; // BGRA bytes after the draw
};

// Each expected byte is the blended value times 255. OffReplaces ignores the target: 0.25 gives 64
// and 0.5 gives 128. ReverseSubtractRedOnly is target minus source, 1.0 − 0.2 = 0.8, so red is
// 204. The mask keeps the other channels at the target's 0.25, 0.5 and 0.75, which read back as
// 64, 128 and 191 whatever the shader puts out.
const BlendCase blendCases[] = {
    { "OffReplaces", gpu::Blend::off, gpu::maskAll, { 0.2f, 0.4f, 0.6f, 1 }, { 0.5f, 0.25f, 0, 0.5f }, { 0, 64, 128, 128 } },
    { "PremultipliedOver", gpu::Blend::premultiplied, gpu::maskAll, { 0.2f, 0.4f, 0.6f, 1 }, { 0.5f, 0.0f, 0.0f, 0.5f },
      // rgb = src + dst × (1 − 0.5), alpha = 0.5 + 1 × 0.5
      { 77, 51, 153, 255 } },
    { "ReverseSubtractRedOnly", gpu::Blend::reverseSubtract, gpu::maskRed, { 1.0f, 0.5f, 0.25f, 0.75f },
      { 0.2f, 0.9f, 0.9f, 0.9f }, { 64, 128, 204, 191 } },
};

class Blending : public testing::TestWithParam<BlendCase> {};

// The clear puts c.dst in the target, one quad is blended over it, and the result is compared with
// the row's bytes. The clear has to reach all four channels even when the pipeline bound after it
// writes red only, because that row reads blue, green and alpha straight from the clear.
TEST_P(Blending, ReadBackMatchesTheBlendRule)
{
    const BlendCase& c = GetParam();
    auto dev = device();
    gpu::ShaderLibrary lib(kFlatSource, "flat.glsl");
    auto pipe = lib.makePipeline({ "p", "flatVS", "flatFS", gpu::PixelFormat::bgra8, c.mask, c.blend, {} });
    auto target = dev->makeTexture2D(8, 8, gpu::PixelFormat::bgra8, "t");
    auto queue = dev->makeQueue();
    auto cb = queue->commandBuffer();
    auto enc = cb->renderPass(*target, gpu::LoadAction::clear, c.dst);
    enc->setPipeline(*pipe);
    // The bytes go to index 0, which the shader sees as the uniform block FB0.
    enc->setFragmentBytes(0, c.src);
    // No vertex buffer is bound: the vertex shader picks its corner from a constant table by
    // gl_VertexID, so the count must be six, two triangles.
    enc->drawTriangles(0, 6);
    enc->endEncoding();
    cb->waitUntilCompleted();
    auto px = target->readBGRA();
    // The four bytes of the first pixel are enough, since the quad covers the whole target with
    // one colour. The tolerance of 1 takes in values that fall between two bytes, such as 0.5 ×
    // 255 = 127.5.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(int(px[std::size_t(k)]), c.want[std::size_t(k)], 1) << "channel " << k;
}

// The row's name becomes the end of the test's name, so names must be unique and made of letters,
// digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Cases, Blending, testing::ValuesIn(blendCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gpu, EveryBindSetsTheWholeStateAndTheTopRowComesFirst)
{
    auto dev = device();
    gpu::ShaderLibrary lib(kFlatSource, "flat.glsl");
    auto redOnly = lib.makePipeline({ "red", "flatVS", "flatFS", gpu::PixelFormat::bgra8, gpu::maskRed, gpu::Blend::reverseSubtract, {} });
    auto plain = lib.makePipeline({ "plain", "halfVS", "flatFS", gpu::PixelFormat::bgra8, gpu::maskAll, gpu::Blend::off, {} });
    auto target = dev->makeTexture2D(4, 4, gpu::PixelFormat::bgra8, "t");
    auto queue = dev->makeQueue();
    auto cb = queue->commandBuffer();
    // Starting from zero, the first draw leaves no colour of its own: 0 − 0.1 is clamped to 0.
    // What shows at the end comes from the second draw alone.
    auto enc = cb->renderPass(*target, gpu::LoadAction::clear, { 0, 0, 0, 0 });
    enc->setPipeline(*redOnly);
    enc->setFragmentBytes(0, Vec4(0.1f, 0.1f, 0.1f, 0.1f));
    enc->drawTriangles(0, 6);
    // Neither the red-only mask nor the subtraction may leak into the next pipeline.
    enc->setPipeline(*plain);
    // Opaque green exposes either leak. With a red-only mask the green and alpha bytes would stay
    // 0, and with the subtraction 0 − 1 would be clamped to 0.
    enc->setFragmentBytes(0, Vec4(0, 1, 0, 1));
    enc->drawTriangles(0, 6);
    enc->endEncoding();
    cb->waitUntilCompleted();
    auto px = target->readBGRA();
    // Rows of four pixels, four bytes each, without padding: (1, 3) starts at byte (3 × 4 + 1) × 4
    // = 52.
    auto at = [&](int x, int y) { return BGRA { px[std::size_t((y * 4 + x) * 4)], px[std::size_t((y * 4 + x) * 4 + 1)],
                                                px[std::size_t((y * 4 + x) * 4 + 2)], px[std::size_t((y * 4 + x) * 4 + 3)] }; };
    EXPECT_EQ(at(1, 0), (BGRA { 0, 255, 0, 255 })); // the top half, drawn last, on the first rows
    EXPECT_EQ(at(1, 3), (BGRA { 0, 0, 0, 0 }));     // the bottom rows: untouched
}

TEST(Gpu, ArraysCarryFullMipChainsAndSplitAtTheLimit)
{
    Renderer::Setup setup = Renderer::Setup::standard();
    // Two slices an array, so the five icons below need three arrays.
    setup.maxArrayLayers = 2;
    auto r = makeRenderer({ 320, 200 }, setup);
    std::vector<Bitmap> icons;
    for (int i = 0; i < 5; ++i)
        icons.push_back(Bitmap::filled(128, 128, solidColour(i)));
    TextureSet set = r->arrayTexture(icons, true);
    ASSERT_EQ(set.chunks.size(), 3u);
    EXPECT_EQ(set.count, 5);
    for (int i = 0; i < 5; ++i) {
        // chunkFor takes the item's number in the whole set; subtracting the array's firstSlice
        // then gives the slice inside that array.
        const gpu::Texture* chunk = set.chunkFor(std::uint32_t(i));
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->mipLevels(), 8);
        // The smallest level is read because it holds the icon's colour only if the whole chain
        // was filled. Averaging a plain colour leaves it unchanged, so it can be compared with the
        // source.
        auto top = chunk->readBGRA(i - chunk->firstSlice(), 7); // the 1 × 1 level
        ASSERT_EQ(top.size(), 4u);
        BGRA want = solidColour(i);
        EXPECT_NEAR(top[0], want.b, 1);
        EXPECT_NEAR(top[2], want.r, 1);
    }
    // The longer side decides the number of levels: 248 gives 8, where the height of 68 would give
    // 7.
    std::vector<Bitmap> labels(3, Bitmap::filled(248, 68, { 0, 0, 0, 255 }));
    EXPECT_EQ(r->arrayTexture(labels, true).chunks[0]->mipLevels(), 8); // floor(log2 248) + 1
    EXPECT_EQ(r->arrayTexture(labels, false).chunks[0]->mipLevels(), 1);
}

TEST(Gpu, TwoHundredSpritesGiveTwoHundredSlices)
{
    auto r = makeRenderer({ 320, 200 });
    r->setSprites(solidSprites(200));
    // The standard setup's limit leaves room for all two hundred in a single array, unlike the
    // lowered limits of the tests that split.
    ASSERT_EQ(r->iconTex.chunks.size(), 1u);
    EXPECT_EQ(r->iconTex.chunks[0]->layers(), 200);
    EXPECT_EQ(r->labelTex.chunks[0]->layers(), 200);
    EXPECT_EQ(r->labelTex.chunks[0]->width(), 248);
}

TEST(Gpu, TheFloorCoversEveryPixelOfAnyTargetSize)
{
    auto r = makeRenderer({ 1600, 900 });
    Sim sim({ 1600, 900 }, { 0, 25 }, { 1600, 900 }, {});
    sim.dockDrop = 0; // dock and robot invisible: only the floor is left
    // The first size is exactly half the stage; the second is odd on both sides and has another
    // aspect ratio, where rounding or fitting could leave an uncovered edge.
    for (auto [w, h] : { std::pair { 800, 450 }, { 333, 217 } }) {
        auto target = r->device->makeTexture2D(w, h, gpu::PixelFormat::bgra8, "t");
        // Paint the target magenta first: the frame loads nothing, so every pixel must be drawn over.
        auto pre = r->queue->commandBuffer();
        // A pass with no draw is enough, since the clear itself does the painting.
        pre->renderPass(*target, gpu::LoadAction::clear, { 1, 0, 1, 1 })->endEncoding();
        auto cb = r->queue->commandBuffer();
        r->encode(sim, *target, *cb, 1.0f / 60);
        cb->waitUntilCompleted();
        auto px = target->readBGRA();
        // Two counts, because a gap in the floor would keep the magenta with its alpha of 255 and
        // escape the translucency count.
        int magenta = 0, translucent = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) {
            magenta += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255;
            translucent += px[i + 3] != 255;
        }
        EXPECT_EQ(magenta, 0) << w << "×" << h;
        EXPECT_EQ(translucent, 0);
    }
}

TEST(Gpu, EachSplitArrayShowsItsOwnItemsPictures)
{
    // With four slices an array, six items use two arrays; every icon must still show its colour.
    Renderer::Setup setup = Renderer::Setup::standard();
    setup.maxArrayLayers = 4;
    auto r = makeRenderer({ 800, 450 }, setup);
    std::vector<DesktopEntry> es;
    for (int i = 0; i < 6; ++i) {
        DesktopEntry e;
        e.name = "x";
        // Centres at x = 80, 190, 300 and so on up to 630, far enough apart to sample each icon
        // alone.
        e.center = { 80 + float(i) * 110, 100 };
        es.push_back(e);
    }
    r->setSprites(solidSprites(6));
    Sim sim({ 800, 450 }, { 0, 0 }, { 800, 450 }, es);
    sim.dockDrop = 0;
    Bitmap frame = renderFrame(*r, sim, 800, 450);
    for (int i = 0; i < 6; ++i) {
        // The frame has as many pixels as the stage has points, so an item's centre is also its
        // pixel. Items 4 and 5 lie in the second array; a slice number not reduced by firstSlice,
        // or the wrong array bound, would show here as another colour.
        BGRA got = frame.pixel(80 + i * 110, 100);
        BGRA want = solidColour(i);
        EXPECT_NEAR(got.b, want.b, 3) << "item " << i;
        EXPECT_NEAR(got.g, want.g, 3) << "item " << i;
        EXPECT_NEAR(got.r, want.r, 3) << "item " << i;
    }
}

TEST(Gpu, RenderPartDrawsTheRobotAloneOverTheClearColour)
{
    auto r = makeRenderer({ 400, 300 });
    Sim sim({ 400, 300 }, { 0, 0 }, { 400, 300 }, {});
    sim.pos = { 200, 150 };
    auto target = r->device->makeTexture2D(400, 300, gpu::PixelFormat::bgra8, "part");
    // The clear colour has alpha 0, so alpha alone tells what was drawn. The empty corner at (5,
    // 5) also shows that no floor was painted under the robot.
    r->renderPart(true, sim, *target, { 0, 0, 0, 0 });
    Bitmap b(400, 300, target->readBGRA());
    EXPECT_EQ(b.pixel(200, 150 - 80).a, 255); // the lid, near the rim
    EXPECT_EQ(b.pixel(5, 5).a, 0);
    EXPECT_EQ(b.pixel(200 + 100, 150).a, 0); // beyond the radius of 92
}

} // namespace
