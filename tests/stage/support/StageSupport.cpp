/*
 * Gives the stage's tests a renderer on a headless context, made-up desktop entries and sprites,
 * and two ways to look at a frame. For the recorded way, Renderer::encode asks
 * RecordingCommandBuffer for passes, and the encoder it gets back stores each draw with the state
 * bound at that moment. For the drawn way, renderFrame runs the real queue and reads the pixels
 * back. The application object and the device are made on first use and shared by all tests of a
 * process.
 */
#include "StageSupport.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Wallpaper.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <cstring>

namespace korvel::stagetest {

// Qt allows one application object per process, so an existing one is kept. Without a DISPLAY the
// offscreen platform is chosen, which must happen before the object is made.
void ensureGui()
{
    if (QCoreApplication::instance())
        return;
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives, and
    // it is never deleted.
    static int argc = 1;
    static char name[] = "stage-tests";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// Makes the context current on every call, not only the first, since another one may have become
// current in between.
std::shared_ptr<gpu::Device> device()
{
    static std::shared_ptr<gpu::Device> d = std::make_shared<gpu::Device>(gpu::makeHeadlessContext());
    d->makeCurrent();
    return d;
}

// The wall gets the fallback gradient, so tests need no picture file.
std::unique_ptr<Renderer> makeRenderer(Vec2 size, Renderer::Setup setup)
{
    ensureGui();
    auto r = std::make_unique<Renderer>(device(), size, setup);
    r->wall = r->texture(Wallpaper::fallback(size));
    return r;
}

// Places entries row by row, 110 points apart and 100 down. At a width of 1600 there are 12
// columns, so entry 13 is at (210, 180). After 7 rows the places repeat: entry 84 lies on entry 0.
std::vector<DesktopEntry> gridEntries(int n, Vec2 size)
{
    std::vector<DesktopEntry> es;
    // At least one column, or a narrow size would make the remainder below divide by zero.
    int cols = std::max(1, int((size.x - 200) / 110));
    for (int i = 0; i < n; ++i) {
        DesktopEntry e;
        e.name = "Item " + std::to_string(i);
        e.center = { 100 + float(i % cols) * 110, 80 + float((i / cols) % 7) * 100 };
        e.bytes = 1000 + i;
        es.push_back(e);
    }
    return es;
}

// The values are in the order blue, green, red, alpha, so the first is a red. Colours repeat after
// 8, and i must not be negative.
BGRA solidColour(int i)
{
    static const BGRA palette[] = { { 40, 40, 220, 255 }, { 40, 200, 40, 255 }, { 220, 60, 40, 255 },
                                    { 30, 200, 230, 255 }, { 200, 40, 200, 255 }, { 230, 230, 40, 255 },
                                    { 120, 120, 120, 255 }, { 255, 255, 255, 255 } };
    return palette[i % 8];
}

// The second bitmap takes the colour three places on, so the two of one sprite always differ.
// shrink divides the sizes: 2 gives 64 by 64 and 124 by 34.
std::vector<SpriteFactory::Sprite> solidSprites(int n, int shrink)
{
    std::vector<SpriteFactory::Sprite> s;
    for (int i = 0; i < n; ++i)
        s.push_back({ Bitmap::filled(128 / shrink, 128 / shrink, solidColour(i)),
                      Bitmap::filled(248 / shrink, 68 / shrink, solidColour(i + 3)), { 0.5f, 0.5f, 0.5f } });
    return s;
}

namespace {

// m_draw holds what is bound now, and each draw call stores a copy of it. Bindings stay until
// replaced, so a record may show bytes or textures set for an earlier draw.
class RecordingEncoder final : public gpu::RenderEncoder {
public:
    explicit RecordingEncoder(Pass& pass) : m_pass(pass)
    {
        // Four slots of each kind; at() throws on a higher index instead of writing past the end.
        m_draw.vertexBytes.resize(4);
        m_draw.fragmentBytes.resize(4);
        m_draw.fragmentTextures.resize(4);
        m_draw.vertexBuffers.resize(4);
    }
    void setPipeline(const gpu::Pipeline& p) override { m_draw.pipeline = p.name(); }
    void setVertexBuffer(int index, const gpu::Buffer& b, std::size_t offset) override
    {
        m_draw.vertexBuffers.at(std::size_t(index)) = { &b, offset };
    }
    void setVertexBytes(int index, const void* data, std::size_t length) override
    {
        auto* p = static_cast<const std::uint8_t*>(data);
        // Copied, because the caller's record may be gone once the call returns.
        m_draw.vertexBytes.at(std::size_t(index)).assign(p, p + length);
    }
    void setFragmentBytes(int index, const void* data, std::size_t length) override
    {
        auto* p = static_cast<const std::uint8_t*>(data);
        m_draw.fragmentBytes.at(std::size_t(index)).assign(p, p + length);
    }
    void setFragmentTexture(int index, const gpu::Texture* t) override { m_draw.fragmentTextures.at(std::size_t(index)) = t; }
    void drawTriangles(int start, int count, int instances) override
    {
        Draw d = m_draw;
        d.vertexStart = start;
        d.vertexCount = count;
        d.instanceCount = instances;
        d.sprites.clear();
        d.particles.clear();
        // Sprite instances are read from vertex buffer 1, particles from buffer 0. They are copied
        // at the draw, so a test still sees this draw's values if the buffer is written again
        // later.
        if (d.pipeline == "pSprite" || d.pipeline == "pShadowSprite") {
            auto [buf, off] = d.vertexBuffers[1];
            if (buf)
                for (int i = 0; i < instances; ++i) {
                    SpriteGPU s;
                    std::memcpy(&s, buf->contents() + off + std::size_t(i) * sizeof s, sizeof s);
                    d.sprites.push_back(s);
                }
        }
        if (d.pipeline == "pPart") {
            auto [buf, off] = d.vertexBuffers[0];
            if (buf)
                for (int i = 0; i < instances; ++i) {
                    ParticleGPU s;
                    std::memcpy(&s, buf->contents() + off + std::size_t(i) * sizeof s, sizeof s);
                    d.particles.push_back(s);
                }
        }
        m_pass.draws.push_back(std::move(d));
    }
    void endEncoding() override { m_pass.ended = true; }

private:
    Pass& m_pass;
    Draw m_draw;
};

} // namespace

std::unique_ptr<gpu::RenderEncoder> RecordingCommandBuffer::renderPass(gpu::Texture& target, gpu::LoadAction load,
                                                                       gpu::ClearColor clear)
{
    // The encoder keeps a reference to this element, so it must stay in place while the encoder is
    // in use.
    passes.push_back(Pass { &target, load, clear, {}, false });
    return std::make_unique<RecordingEncoder>(passes.back());
}

std::vector<std::string> pipelineOrder(const Pass& pass)
{
    std::vector<std::string> names;
    for (const Draw& d : pass.draws)
        names.push_back(d.pipeline);
    return names;
}

Bitmap renderFrame(Renderer& r, const Sim& sim, int width, int height, float dt)
{
    r.device->makeCurrent();
    auto target = r.device->makeTexture2D(width, height, gpu::PixelFormat::bgra8, "frame");
    auto cb = r.queue->commandBuffer();
    r.encode(sim, *target, *cb, dt);
    cb->commit();
    // The pixels are read only after the commands have finished, or the picture could be
    // incomplete.
    cb->waitUntilCompleted();
    return Bitmap(width, height, target->readBGRA());
}

bool savePng(const Bitmap& picture, const std::filesystem::path& file)
{
    std::error_code ec;
    // An error here is not reported by itself: if the folder is missing, the save fails and
    // returns false.
    std::filesystem::create_directories(file.parent_path(), ec);
    // The image uses the bitmap's memory without copying it, so picture must stay alive until the
    // save is done.
    QImage img(picture.data(), picture.width(), picture.height(), picture.bytesPerRow(), QImage::Format_ARGB32_Premultiplied);
    return img.save(QString::fromStdString(file.string()), "PNG");
}

} // namespace korvel::stagetest
