// The frame as recorded by a recording command buffer: which items join which sprite batch, the
// 4,096-instance rule, the draw order and the exact records handed to the shaders.

#include "support/StageSupport.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/FrameEncoder.h"
#include "Korvel/stage/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel;
using namespace korvel::stagetest;

namespace {

constexpr Vec2 kSize { 1600, 900 };

std::unique_ptr<Sim> makeSim(int n)
{
    return std::make_unique<Sim>(kSize, Vec2(0, 25), kSize, gridEntries(n, kSize));
}

class Encoding : public testing::Test {
protected:
    void SetUp() override
    {
        renderer = makeRenderer(kSize);
        target = device()->makeTexture2D(320, 180, gpu::PixelFormat::bgra8, "target");
    }
    RecordingCommandBuffer frame(const Sim& sim, float dt = 1.0f / 60)
    {
        RecordingCommandBuffer cb;
        renderer->encode(sim, *target, cb, dt);
        return cb;
    }
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<gpu::Texture> target;
};

std::vector<std::uint32_t> slices(const std::vector<SpriteGPU>& v)
{
    std::vector<std::uint32_t> s;
    for (const auto& r : v)
        s.push_back(r.slice);
    return s;
}

TEST(SpriteBatches, MembershipOverFlightsBinDockAndSwallowing)
{
    auto sim = makeSim(8);
    auto& it = sim->items;
    // 0: resting on the floor.
    // 1: icon being swallowed, label still attached on the floor.
    it[1].icon.ingesting = true;
    it[1].icon.pull = 0.3f;
    // 2: flying home.
    it[2].flight = Flight::toHome;
    // 3: flying into the bag: its label is never drawn.
    it[3].flight = Flight::toBag;
    // 4: in the robot's bin.
    it[4].inBin = true;
    // 5: in the dock bag, waiting for its flight home: invisible until the delay runs out.
    it[5].inDock = true;
    it[5].flight = Flight::toHome;
    it[5].flightDelay = 0.4f;
    // 6: detached label being swallowed while its icon lies on the floor.
    it[6].labelAttached = false;
    it[6].label.ingesting = true;
    // 7: icon gone (swallowed), label lying on the floor.
    it[7].icon.gone = true;
    it[7].labelAttached = false;

    SpriteBatches b = collectSprites(*sim);
    EXPECT_EQ(slices(b.floorIcons), (std::vector<std::uint32_t> { 0, 6 }));
    EXPECT_EQ(slices(b.movingIcons), (std::vector<std::uint32_t> { 1, 2 }));
    EXPECT_EQ(slices(b.bagIcons), (std::vector<std::uint32_t> { 3 }));
    EXPECT_EQ(slices(b.floorLabels), (std::vector<std::uint32_t> { 0, 1, 7 }));
    EXPECT_EQ(slices(b.movingLabels), (std::vector<std::uint32_t> { 2, 6 }));

    // Once the delay has run out, the item flies out of the bag with the far intake.
    it[5].flightDelay = 0;
    b = collectSprites(*sim);
    EXPECT_EQ(slices(b.movingIcons), (std::vector<std::uint32_t> { 1, 2, 5 }));
    const SpriteGPU& flying = b.movingIcons[2];
    EXPECT_EQ(flying.intake, sim->intake() + Vec2(0, 100000));
    EXPECT_EQ(flying.agit, 0);
}

TEST(SpriteBatches, ExactRecordOfAWobblingFloorIcon)
{
    auto sim = makeSim(3);
    sim->t = 2.5f;
    Item& item = sim->items[2];
    item.icon.agit = 0.3f;
    item.icon.ang = 0.2f;
    item.land = 0.5f;
    item.ping = 0.4f;
    SpriteBatches b = collectSprites(*sim);
    ASSERT_EQ(b.floorIcons.size(), 3u);
    const SpriteGPU& r = b.floorIcons[2];
    const float a = 0.3f, seed = item.icon.seed, t = 2.5f;
    SpriteGPU want;
    want.center = item.icon.pos + Vec2(std::sin(33 * t + seed), std::cos(29 * t + 2 * seed)) * (1.6f * a * a);
    want.half_ = { 32, 32 };
    want.intake = sim->intake();
    want.angle = 0.2f + 0.13f * a * std::sin(t * (17 + std::fmod(seed, 7.0f)) + seed);
    want.scale = (1 + 0.05f * a) * (1 + 0.12f * 0.5f * std::sin(6 * 0.5f));
    want.alpha = 1;
    want.slice = 2;
    want.pull = 0;
    want.agit = a;
    want.tint = { 0.45f, 0.95f, 1.0f, 0.55f * 0.4f };
    want.shadowOffset = { 2 + 5 * a, 3 + 9 * a };
    want.shadowAlpha = 0.34f * a;
    EXPECT_EQ(r, want);
    EXPECT_EQ(b.floorIconsShadowed.size(), 1u);

    // The label hangs 52 points below its icon, turned with it, at 0.6 of its agitation.
    const SpriteGPU& l = b.floorLabels[2];
    EXPECT_EQ(l.center, item.icon.pos + Vec2(-52 * std::sin(0.2f), 52 * std::cos(0.2f)));
    EXPECT_EQ(l.half_, Vec2(62, 17));
    EXPECT_EQ(l.agit, 0.6f * a);
    EXPECT_EQ(l.tint, Vec4(0.55f, 0.97f, 1.0f, 0.7f * 0.4f));
    EXPECT_EQ(l.shadowAlpha, 0);
}

TEST(SpriteBatches, AttachedLabelOfAFlyingItemHangsScaledBelowIt)
{
    auto sim = makeSim(1);
    Item& item = sim->items[0];
    item.flight = Flight::toTidy;
    item.flightScale = 0.5f;
    item.flightT = 0.5f;
    item.icon.agit = 0.7f;
    SpriteBatches b = collectSprites(*sim);
    ASSERT_EQ(b.movingLabels.size(), 1u);
    EXPECT_EQ(b.movingLabels[0].center, item.icon.pos + Vec2(0, 26));
    EXPECT_EQ(b.movingLabels[0].scale, 0.5f);
    EXPECT_EQ(b.movingLabels[0].agit, 0);
    ASSERT_EQ(b.movingIcons.size(), 1u);
    EXPECT_FLOAT_EQ(b.movingIcons[0].shadowAlpha, 0.34f); // sin(π/2): the top of the arc
    EXPECT_EQ(b.movingIcons[0].agit, 0);
}

TEST(SpriteBatches, BendingStopsAt202Point4FromTheIntake)
{
    auto sim = makeSim(2);
    const Vec2 I = sim->intake();
    for (int i = 0; i < 2; ++i) {
        Body& body = sim->items[std::size_t(i)].icon;
        body.ingesting = true;
        body.pull = 0.5f;
        body.agit = 0.2f;
    }
    sim->items[0].icon.pos = I + Vec2(202.3f, 0);
    sim->items[1].icon.pos = I + Vec2(202.4f, 0);
    SpriteBatches b = collectSprites(*sim);
    ASSERT_EQ(b.movingIcons.size(), 2u);
    EXPECT_EQ(b.movingIcons[0].pull, 0.5f);
    EXPECT_FLOAT_EQ(b.movingIcons[0].scale, 1.01f);
    EXPECT_EQ(b.movingIcons[1].pull, 0);
    EXPECT_FLOAT_EQ(b.movingIcons[1].scale, (1 + 0.05f * 0.2f) * (1 - 0.55f * 0.5f));
    EXPECT_EQ(b.movingIcons[1].agit, 0);
}

TEST(SpriteBatches, ShadowThresholdSplitsTheFloorIcons)
{
    auto sim = makeSim(2);
    sim->items[0].icon.agit = 0.04f; // 0.0136: no second draw
    sim->items[1].icon.agit = 0.05f; // 0.017
    SpriteBatches b = collectSprites(*sim);
    EXPECT_EQ(slices(b.floorIconsFlat), (std::vector<std::uint32_t> { 0 }));
    EXPECT_EQ(slices(b.floorIconsShadowed), (std::vector<std::uint32_t> { 1 }));
}

TEST_F(Encoding, DrawOrderOfAFullFrame)
{
    auto sim = makeSim(4);
    renderer->setSprites(solidSprites(4));
    sim->scanActive = 0.5f;
    sim->items[0].icon.agit = 0.5f;          // shadowed floor icon
    sim->items[1].flight = Flight::toHome;   // moving icon and label
    sim->items[2].flight = Flight::toBag;    // bag-bound icon
    Particle p;
    p.life = p.maxLife = 1;
    p.size = 3;
    sim->particles.push_back(p);
    RecordingCommandBuffer cb = frame(*sim);
    ASSERT_EQ(cb.passes.size(), 2u);
    EXPECT_EQ(cb.passes[0].target, renderer->track.get());
    EXPECT_EQ(cb.passes[0].load, gpu::LoadAction::load);
    const Pass& main = cb.passes[1];
    EXPECT_EQ(main.target, target.get());
    EXPECT_EQ(main.load, gpu::LoadAction::dontCare);
    EXPECT_TRUE(main.ended);
    std::vector<std::string> want { "pBg",
                                    "pSprite",                        // floor labels
                                    "pSprite",                        // floor icons without shadow
                                    "pShadowSprite", "pSprite",       // floor icons with shadow
                                    "pSprite",                        // moving labels
                                    "pShadowSprite", "pSprite",       // moving icons
                                    "pLidar",
                                    "pShadow", "pDock",
                                    "pPart",
                                    "pShadow", "pShadow", "pBrush", "pBrush", "pRobot",
                                    "pSprite" };                      // bag-bound icons
    EXPECT_EQ(pipelineOrder(main), want);
    EXPECT_FALSE(cb.committed); // the caller commits

    // Every sprite draw: the grid, the instances at their offset, Globals at vertex index 2.
    const Globals g { kSize, sim->t, 0 };
    int expectedOffset = 0;
    for (const Draw& d : main.draws) {
        if (d.pipeline != "pSprite" && d.pipeline != "pShadowSprite")
            continue;
        EXPECT_EQ(d.vertexCount, 1176);
        EXPECT_EQ(d.vertexBuffers[0].first, renderer->gridBuf.get());
        EXPECT_EQ(d.vertexRecord<Globals>(2), g);
        if (d.pipeline == "pSprite") {
            EXPECT_EQ(d.vertexBuffers[1].second, std::size_t(expectedOffset) * 80);
            expectedOffset += d.instanceCount;
        }
    }
    // Floor labels 0 and 3, flat icon 3, shadowed icon 0, moving label and icon 1, bag icon 2.
    EXPECT_EQ(expectedOffset, 7);
    const Draw& floor = main.draws[0];
    EXPECT_EQ(floor.vertexCount, 6);
    EXPECT_EQ(floor.fragmentTextures[0], renderer->wall.get());
    EXPECT_EQ(floor.fragmentTextures[1], renderer->track.get());
}

TEST_F(Encoding, EmptyDesktopStillDrawsFloorDockAndRobot)
{
    auto sim = makeSim(0);
    RecordingCommandBuffer cb = frame(*sim);
    EXPECT_EQ(pipelineOrder(cb.passes[1]),
              (std::vector<std::string> { "pBg", "pShadow", "pDock", "pShadow", "pShadow", "pBrush", "pBrush", "pRobot" }));
}

TEST_F(Encoding, BatchesPast4096InstancesAreSkippedWhole)
{
    auto sim = makeSim(2500);
    renderer->setSprites(solidSprites(2500, 16));
    auto spriteInstances = [](const Pass& p, const TextureSet& set, const std::string& pipeline) {
        int n = 0;
        for (const Draw& d : p.draws)
            for (const auto& c : set.chunks)
                if (d.pipeline == pipeline && d.fragmentTextures[0] == c.get())
                    n += d.instanceCount;
        return n;
    };
    RecordingCommandBuffer cb = frame(*sim);
    // 2500 labels fit; 2500 icons more would make 5000, so the floor icons are not drawn at all.
    EXPECT_EQ(spriteInstances(cb.passes[1], renderer->labelTex, "pSprite"), 2500);
    EXPECT_EQ(spriteInstances(cb.passes[1], renderer->iconTex, "pSprite"), 0);

    // A hundred wobbling icons get a batch of their own, small enough to follow the labels.
    for (int i = 0; i < 100; ++i)
        sim->items[std::size_t(i * 25)].icon.agit = 0.5f;
    cb = frame(*sim);
    EXPECT_EQ(spriteInstances(cb.passes[1], renderer->iconTex, "pShadowSprite"), 100);
    EXPECT_EQ(spriteInstances(cb.passes[1], renderer->iconTex, "pSprite"), 100);
}

TEST_F(Encoding, ArraysSplitAtTheLayerLimitKeepEverySprite)
{
    // 2500 labels on Mesa's 2048 layers, or here a limit of 4 over 10 items: each run of sprites
    // of one chunk is drawn with that chunk bound, and the instances keep their item index.
    Renderer::Setup setup = Renderer::Setup::standard();
    setup.maxArrayLayers = 4;
    renderer = makeRenderer(kSize, setup);
    renderer->setSprites(solidSprites(10));
    ASSERT_EQ(renderer->iconTex.chunks.size(), 3u);
    EXPECT_EQ(renderer->iconTex.chunks[2]->layers(), 2);
    EXPECT_EQ(renderer->iconTex.chunks[2]->firstSlice(), 8);
    auto sim = makeSim(10);
    RecordingCommandBuffer cb = frame(*sim);
    std::vector<const gpu::Texture*> bound;
    std::vector<std::uint32_t> seen;
    for (const Draw& d : cb.passes[1].draws)
        if (d.pipeline == "pSprite" && d.vertexBytes[2].size() && d.fragmentTextures[0]->layers() <= 4 &&
            d.sprites.size() && d.sprites[0].half_ == Vec2(32, 32)) {
            bound.push_back(d.fragmentTextures[0]);
            for (const auto& s : d.sprites) {
                seen.push_back(s.slice);
                EXPECT_EQ(d.fragmentTextures[0], renderer->iconTex.chunkFor(s.slice));
            }
        }
    EXPECT_EQ(bound.size(), 3u);
    EXPECT_EQ(seen, (std::vector<std::uint32_t> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST_F(Encoding, MissingTexturesSkipTheirBatches)
{
    auto sim = makeSim(3);
    RecordingCommandBuffer cb = frame(*sim); // no setSprites: no icon or label arrays
    for (const Draw& d : cb.passes[1].draws)
        EXPECT_NE(d.pipeline, "pSprite");
}

} // namespace
