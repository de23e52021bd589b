#pragma once
// The renderer of one run: everything the GPU needs to draw it, and the drawing of each frame.
//
// Ownership and flow. The shell (or a headless tool) builds one Renderer per run for a fixed view
// size in points, sets `wall` from the captured wallpaper and calls setSprites once; then each frame
// it takes a command buffer from `queue` and calls encode, which stamps the floor track and draws
// the floor, the items, the lidar, the dock, the particles, the cat and the robot into the target.
// The renderer reads the Sim and never changes it. The same renderer serves the live window (built
// on the window's GL context), the films and the tests (built on the headless EGL context).
//
// Threads: every method runs on the thread that owns the device's context (the main thread in the
// application). Three sets of instance buffers rotate, so the caller keeps at most three frames in
// flight.
//
// Construction throws RendererError (a gpu::GpuError) with a readable message when the shader file
// cannot be read, a function does not compile or is missing, or a pipeline cannot be built.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/Vec.h"
#include "Korvel/platform/gl/Gpu.h"
#include "Korvel/stage/GpuRecords.h"
#include "Korvel/stage/SpriteFactory.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

class Sim;
struct CatU;

using RendererError = gpu::GpuError;

// A 2D array of equally sized pictures, one slice per item. GPUs cap the slices of one array
// (2048 on Mesa, at least 256 anywhere), so a larger set is kept as several arrays of consecutive
// slices; each draw binds the array that holds its sprites.
struct TextureSet {
    std::vector<std::unique_ptr<gpu::Texture>> chunks;
    int count = 0;           // slices in all
    int perChunk = 1;        // slices of every chunk but the last

    bool empty() const { return chunks.empty(); }
    const gpu::Texture* chunkFor(std::uint32_t slice) const
    {
        std::size_t c = slice / static_cast<std::uint32_t>(perChunk);
        return c < chunks.size() ? chunks[c].get() : nullptr;
    }
};

class Renderer final {
public:
    // Where the renderer finds its resources. By default the source tree's or installed
    // Resources folder, else "Resources/…" relative to the current directory.
    struct Setup {
        std::filesystem::path shaders;
        std::filesystem::path logo;
        int maxArrayLayers = 0; // 0: the device's limit; tests set a small one to see the split
        static Setup standard();
    };

    Renderer(std::shared_ptr<gpu::Device> device, Vec2 sizePts, const Setup& setup = Setup::standard());
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // ---- Textures ----
    // A bitmap to a BGRA texture (no mipmaps); the callers assign it to `wall`.
    std::unique_ptr<gpu::Texture> texture(const Bitmap& image);
    // Pictures to array textures of the first picture's size (others are scaled to it), split at the
    // layer limit; with mipmaps the full chain is generated before returning.
    TextureSet arrayTexture(const std::vector<Bitmap>& images, bool mipmapped);
    // Icons and labels of the run, in item order (slice = item index).
    void setSprites(const std::vector<SpriteFactory::Sprite>& sprites);

    // The product word styled to fit `ancho` pixels: bold system font from `maximo` down by 2 while
    // wider, never below 30.
    struct Rotulo {
        std::string text;
        float pixelSize = 0;
        float width = 0, height = 0;
    };
    static Rotulo rotulo(float ancho, float maximo);
    std::unique_ptr<gpu::Texture> makeLogo();
    std::unique_ptr<gpu::Texture> makeLogoApilado();
    // The two logo pictures as bitmaps (what makeLogo and makeLogoApilado upload).
    static Bitmap logoBitmap();
    Bitmap logoApiladoBitmap() const;

    // ---- Frames ----
    // One whole frame: the track pass, then the main pass into `target` (BGRA, any size: the scene
    // is scaled to it). dt is the frame time in seconds (only the track fade uses it). Neither
    // commits nor waits.
    void encode(const Sim& sim, gpu::Texture& target, gpu::CommandBuffer& cb, float dt);
    // The robot body (robot true) or the dock with its shadow alone, over a cleared target; waits.
    void renderPart(bool robot, const Sim& sim, gpu::Texture& target, gpu::ClearColor clear);
    // Resets the floor track to its starting colour (committed, not waited for).
    void clearTrack();
    // One cat drawing block over the target's contents, in a command buffer of its own; waits.
    void drawCat(const CatU& u, gpu::Texture& target);

    void stampTrack(const Sim& sim, gpu::CommandBuffer& cb, float dt);
    void drawDock(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g);
    void drawParticles(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g);
    void drawRobot(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g);
    void drawLidar(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g);
    // The cat in its place of the frame: below the robot (aboveRobot false) or above it; the rule
    // for which place is the cat's. No cat: nothing.
    void encodeCat(const Sim& sim, gpu::RenderEncoder& enc, const Globals& g, bool aboveRobot);

    // ---- Fields ----
    std::shared_ptr<gpu::Device> device;
    std::unique_ptr<gpu::CommandQueue> queue;
    Vec2 sizePts;
    gpu::PixelFormat pixelFormat = gpu::PixelFormat::bgra8;
    std::unique_ptr<gpu::Pipeline> pBg, pSprite, pShadowSprite, pPart, pRobot, pBrush, pShadow, pDock, pLidar, pStamp,
        pFade, pCat;
    std::unique_ptr<gpu::Buffer> gridBuf;
    int gridCount = 0;
    std::unique_ptr<gpu::Texture> wall;
    std::unique_ptr<gpu::Texture> track;
    TextureSet iconTex;
    TextureSet labelTex;
    std::unique_ptr<gpu::Texture> logoTex;
    std::unique_ptr<gpu::Texture> logoApiladoTex;
    std::array<std::unique_ptr<gpu::Buffer>, 3> spriteBufs;
    std::array<std::unique_ptr<gpu::Buffer>, 3> partBufs;
    int frameIdx = 0;
    float fadeAcc = 0;
    std::optional<Vec2> lastStamp;

    static constexpr int maxSprites = 4096;
    static constexpr int maxParticles = 2600;

private:
    void drawSpriteBatch(gpu::RenderEncoder& enc, const std::vector<SpriteGPU>& batch, const TextureSet& tex,
                         bool shadowed, int& offset, const Globals& g);

    Setup m_setup;
};

// The sprite grid: the unit square in 14 × 14 cells, two triangles a cell, rows outer (1176 vertices).
std::vector<Vec2> spriteGrid();

} // namespace korvel
