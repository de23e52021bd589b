// The cat on the GPU: the linked cat program's block layout, the standalone cat pass over a target
// (opacity 0 leaves it untouched, opacity 1 covers the body), and the frame's cat rule (below or
// above the robot, the robot's fade as opacity).

#include "Korvel/platform/gl/Gpu.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/stage/GpuRecords.h"
#include "Korvel/stage/Renderer.h"

#include <QGuiApplication>
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace korvel;

namespace {

// One device and one 400 × 300 renderer serve all tests of the suite, so a test must not count on
// renderer state left by another. The targets are made afresh for each drawing.
class CatGpu : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to be set before the application object exists, since Qt picks its platform plugin
        // while constructing it. "offscreen" lets the tests run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt keeps references to `argc` and `argv` for as long as the application lives, so they
        // are static and not locals that end with this function.
        static int argc = 1;
        static char name[] = "cat-draw-test";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so one that already exists is used as it
        // is.
        if (!QGuiApplication::instance())
            s_app = new QGuiApplication(argc, argv);
        s_device = std::make_shared<gpu::Device>(gpu::makeHeadlessContext());
        s_renderer = std::make_unique<Renderer>(s_device, Vec2(400, 300));
    }
    static void TearDownTestSuite()
    {
        // The renderer goes first, while the device it was built on is still held here.
        s_renderer.reset();
        s_device.reset();
    }

    // A uniform, opaque background in a known colour, so that any pixel that differs was drawn.
    // Bytes are in blue, green, red, alpha order, and a row takes 1600 bytes.
    static std::unique_ptr<gpu::Texture> filledTarget(std::uint8_t b, std::uint8_t g, std::uint8_t r)
    {
        auto t = s_device->makeTexture2D(400, 300, gpu::PixelFormat::bgra8, "cat target");
        std::vector<std::uint8_t> bytes(400 * 300 * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = b;
            bytes[i + 1] = g;
            bytes[i + 2] = r;
            bytes[i + 3] = 255;
        }
        t->uploadBGRA(0, bytes.data(), 400 * 4);
        return t;
    }

    // The cat sits at the centre of the target, clear of the edges. The opacity is written over
    // the uniforms afterwards, in `flags.z`, because the pose doesn't take one here.
    static CatU sittingCat(float opacity)
    {
        CatPose p = CatPose::sitting(0);
        p.pos = {200, 150};
        p.heading = 0.4f;
        p.size = 1;
        CatU u = p.uniforms(CatCoat::ginger, 0);
        u.flags.z = opacity;
        return u;
    }

    static inline QGuiApplication* s_app = nullptr;
    static inline std::shared_ptr<gpu::Device> s_device;
    static inline std::unique_ptr<Renderer> s_renderer;
};

// Asks the driver for the size it gave a uniform block. A name that the linked program doesn't
// have yields -1, so a missing block fails the size comparison instead of passing unseen. The
// context must be current.
GLint blockSize(unsigned program, const char* name)
{
    GLuint index = glGetUniformBlockIndex(program, name);
    if (index == GL_INVALID_INDEX)
        return -1;
    GLint size = 0;
    glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    return size;
}

// Records what a pass is asked to do instead of drawing it.
class RecordingEncoder final : public gpu::RenderEncoder {
public:
    struct Draw {
        std::string pipeline;
        std::vector<std::uint8_t> vertex0, vertex1, fragment0;
        int count = 0;
    };
    void setPipeline(const gpu::Pipeline& p) override { m_pipeline = p.name(); }
    void setVertexBuffer(int, const gpu::Buffer&, std::size_t) override {}
    // Index 0 is kept as `vertex0` and any other index as `vertex1`. The bytes are copied, since
    // the caller's data may be gone by the time the test looks at them.
    void setVertexBytes(int index, const void* data, std::size_t length) override
    {
        auto* b = static_cast<const std::uint8_t*>(data);
        (index == 0 ? m_v0 : m_v1).assign(b, b + length);
    }
    void setFragmentBytes(int, const void* data, std::size_t length) override
    {
        auto* b = static_cast<const std::uint8_t*>(data);
        m_f0.assign(b, b + length);
    }
    void setFragmentTexture(int, const gpu::Texture*) override {}
    // Takes a snapshot of what is bound at this moment. Bindings are not cleared, so a second draw
    // would repeat them, as with a real encoder.
    void drawTriangles(int, int count, int) override { draws.push_back({m_pipeline, m_v0, m_v1, m_f0, count}); }
    void endEncoding() override {}

    std::vector<Draw> draws;

private:
    std::string m_pipeline;
    std::vector<std::uint8_t> m_v0, m_v1, m_f0;
};

} // namespace

TEST_F(CatGpu, TheLinkedProgramsBlockIs464Bytes)
{
    ASSERT_TRUE(s_renderer->pCat);
    // The block queries that follow are plain GL calls and need this device's context to be
    // current.
    s_device->makeCurrent();
    unsigned program = s_renderer->pCat->glProgram();
    EXPECT_EQ(blockSize(program, "VB0"), 464);
    EXPECT_EQ(blockSize(program, "FB0"), 464);
    // The second vertex block holds 16 bytes, the same size that the frame test finds passed at
    // buffer index 1.
    EXPECT_EQ(blockSize(program, "VB1"), 16);
}

TEST_F(CatGpu, OpacityZeroDrawsNothing)
{
    auto target = filledTarget(200, 120, 40);
    std::vector<std::uint8_t> before = target->readBGRA();
    s_renderer->drawCat(sittingCat(0), *target);
    // Compares all bytes for equality, so even a rounding change of one level from blending would
    // fail.
    EXPECT_EQ(target->readBGRA(), before);
}

TEST_F(CatGpu, OpacityOneCoversTheSpineAndStaysInsideItsQuad)
{
    auto target = filledTarget(200, 120, 40);
    CatU u = sittingCat(1);
    s_renderer->drawCat(u, *target);
    std::vector<std::uint8_t> px = target->readBGRA();
    // Gives the first byte of a pixel; with 400 pixels of four bytes to a row, (200, 150) lies at
    // byte 240800.
    auto at = [&](int x, int y) { return &px[(static_cast<std::size_t>(y) * 400 + static_cast<std::size_t>(x)) * 4]; };

    int changed = 0;
    for (const Vec4& c : u.spine) {
        // A spine entry is read as a circle, centre in x and y and radius in z. Half the radius is
        // sampled, which stays well inside the body and off its soft edge.
        int r = static_cast<int>(c.z * 0.5f);
        for (int dy = -r; dy <= r; dy += 3)
            for (int dx = -r; dx <= r; dx += 3) {
                // Drops the corners of the sampled square, leaving a disc.
                if (dx * dx + dy * dy > r * r)
                    continue;
                const std::uint8_t* p = at(static_cast<int>(c.x) + dx, static_cast<int>(c.y) + dy);
                EXPECT_EQ(p[3], 255);
                // The ginger coat is warm: far from the blue background, red above blue.
                EXPECT_GT(p[2], p[0]) << "at " << c.x + float(dx) << ", " << c.y + float(dy);
                ++changed;
            }
    }
    // Guards against a hollow pass: with tiny or missing circles the loops above would check next
    // to nothing.
    EXPECT_GT(changed, 100);

    // Outside the bounding quad nothing changes.
    const Vec4 q = u.quad;
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 7) {
            if (std::fabs(float(x) - q.x) < q.z + 1 && std::fabs(float(y) - q.y) < q.w + 1)
                continue;
            const std::uint8_t* p = at(x, y);
            // These assertions end the test at the first stray pixel; a misplaced quad would
            // otherwise report hundreds.
            ASSERT_EQ(p[0], 200);
            ASSERT_EQ(p[1], 120);
            ASSERT_EQ(p[2], 40);
        }
}

TEST_F(CatGpu, EveryCoatAndPostureDraws)
{
    const CatCoat coats[] = {CatCoat::ginger, CatCoat::tuxedo, CatCoat::charcoal, CatCoat::silver};
    const CatPose poses[] = {CatPose::sitting(1), CatPose::loafing(), CatPose::crouching(1, 0.5f, 1, 0.7f, 0),
                             CatPose::walking(0.3f, 0.2f), CatPose::held(1)};
    for (const CatCoat& coat : coats)
        for (CatPose p : poses) {
            // `p` is a copy made anew for each coat, so these changes don't build up in the array.
            p.pos = {200, 150};
            p.size = 0.85f;
            p.earL = 0.6f;
            p.earR = -1;
            auto target = filledTarget(255, 255, 255);
            s_renderer->drawCat(p.uniforms(coat, 1), *target);
            std::vector<std::uint8_t> px = target->readBGRA();
            const std::uint8_t* mid = &px[(150 * 400 + 200) * 4];
            EXPECT_EQ(mid[3], 255);
            // On a white target, a change in one channel of the centre pixel is enough; this asks
            // whether something was drawn, not whether the colour is right.
            EXPECT_FALSE(mid[0] == 255 && mid[1] == 255 && mid[2] == 255);
        }
}

TEST_F(CatGpu, TheFramesCatRuleDrawsBelowOrAboveTheRobotWithItsFade)
{
    Sim sim({400, 300}, {0, 0}, {400, 300}, {});
    auto cat = std::make_shared<CatActor>(CatActor::Mood::supervisor, CatCoat::silver, CatRandom::seeded(3));
    sim.cat = cat;
    // Not 0 or 1, so the opacity found below can't be a default, and exact in binary, so it can be
    // compared with `EXPECT_EQ`.
    sim.robotAlpha = 0.25f;
    const Globals g {{400, 300}, sim.t, 0};

    // Each call uses a new encoder, so the result holds the draws of that one pass. Asking for
    // both passes in turn shows which of the two takes the cat.
    auto drawsFor = [&](bool above) {
        RecordingEncoder rec;
        s_renderer->encodeCat(sim, rec, g, above);
        return rec.draws;
    };

    // Not yet on stage, and gone: never drawn.
    EXPECT_TRUE(drawsFor(false).empty());
    EXPECT_TRUE(drawsFor(true).empty());
    // Position and state are assigned directly, which puts the cat on stage without stepping the
    // Sim.
    cat->pos = {100, 100};
    cat->state = CatActor::State::sitting;
    std::vector<RecordingEncoder::Draw> below = drawsFor(false);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_TRUE(drawsFor(true).empty());
    EXPECT_EQ(below[0].pipeline, "pCat");
    EXPECT_EQ(below[0].count, 6);
    ASSERT_EQ(below[0].vertex0.size(), 464u);
    // Both shader stages must get the same record, as each reads the cat's data from its own
    // block.
    EXPECT_EQ(below[0].fragment0, below[0].vertex0);
    ASSERT_EQ(below[0].vertex1.size(), 16u);
    float opacity = 0;
    // Byte 440 of the record is where the opacity is expected, and it must equal the robot's
    // alpha. `memcpy` reads the float from a byte buffer without alignment or aliasing trouble.
    std::memcpy(&opacity, below[0].vertex0.data() + 440, sizeof opacity);
    EXPECT_EQ(opacity, 0.25f);

    // While climbing, hopping or riding, the cat moves from the lower pass to the upper one.
    // Checking both passes shows that it is drawn once and not twice.
    for (CatActor::State s : {CatActor::State::climbFrom({100, 100}, 0), CatActor::State::hopFrom({100, 100}, {200, 200}),
                              CatActor::State(CatActor::State::riding)}) {
        cat->state = s;
        EXPECT_TRUE(drawsFor(false).empty());
        EXPECT_EQ(drawsFor(true).size(), 1u);
    }
    cat->state = CatActor::State::sitting;
    // A sitting cat is otherwise drawn below, so what moves it up here is `pickK` alone. It is
    // then reset, so that `picked` is tested by itself as well.
    cat->pickK = 0.06f;
    EXPECT_EQ(drawsFor(true).size(), 1u);
    cat->pickK = 0;
    cat->picked = true;
    EXPECT_EQ(drawsFor(true).size(), 1u);
    cat->picked = false;
    cat->state = CatActor::State::gone;
    EXPECT_TRUE(drawsFor(false).empty());
    EXPECT_TRUE(drawsFor(true).empty());
}
