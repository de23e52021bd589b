#pragma once
// Shared pieces of the stage tests: the Qt application and the headless GPU device (one each per
// test process), a recording implementation of the draw interface, scenes of items, and the frame
// utility that encodes one frame of a simulation state and writes it as a PNG for looking at.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/DesktopEntry.h"
#include "Korvel/platform/gl/Gpu.h"
#include "Korvel/stage/GpuRecords.h"
#include "Korvel/stage/Renderer.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korvel {
class Sim;
}

namespace korvel::stagetest {

// A QGuiApplication for painting (offscreen when there is no display).
void ensureGui();
// The process's headless device on the EGL context.
std::shared_ptr<gpu::Device> device();

// A renderer of the view size, with the real shader source (and `setup` changes).
std::unique_ptr<Renderer> makeRenderer(Vec2 size, Renderer::Setup setup = Renderer::Setup::standard());

// n items on a grid over a 1600 × 900 screen, named "Item i".
std::vector<DesktopEntry> gridEntries(int n, Vec2 size = { 1600, 900 });
// A solid 128 × 128 icon and a 248 × 68 label of one colour per item (`shrink` divides both sizes,
// for tests that need many sprites but not their pixels).
std::vector<SpriteFactory::Sprite> solidSprites(int n, int shrink = 1);
BGRA solidColour(int i);

// What one draw of a recorded pass saw.
struct Draw {
    std::string pipeline;
    int vertexStart = 0, vertexCount = 0, instanceCount = 0;
    std::vector<std::vector<std::uint8_t>> vertexBytes;   // by index (empty when unset)
    std::vector<std::vector<std::uint8_t>> fragmentBytes;
    std::vector<const gpu::Texture*> fragmentTextures;     // by index
    std::vector<std::pair<const gpu::Buffer*, std::size_t>> vertexBuffers;
    std::vector<SpriteGPU> sprites;                        // the instances, for sprite pipelines
    std::vector<ParticleGPU> particles;                    // the instances, for the particle pipeline

    template <typename T> T vertexRecord(int index) const
    {
        T v {};
        const auto& b = vertexBytes.at(std::size_t(index));
        std::memcpy(&v, b.data(), std::min(sizeof v, b.size()));
        return v;
    }
    template <typename T> T fragmentRecord(int index) const
    {
        T v {};
        const auto& b = fragmentBytes.at(std::size_t(index));
        std::memcpy(&v, b.data(), std::min(sizeof v, b.size()));
        return v;
    }
};

struct Pass {
    const gpu::Texture* target = nullptr;
    gpu::LoadAction load = gpu::LoadAction::dontCare;
    gpu::ClearColor clear;
    std::vector<Draw> draws;
    bool ended = false;
};

// Records every pass and draw instead of drawing; reads the instance records out of the buffers at
// draw time, as the GPU would.
class RecordingCommandBuffer final : public gpu::CommandBuffer {
public:
    std::unique_ptr<gpu::RenderEncoder> renderPass(gpu::Texture& target, gpu::LoadAction load, gpu::ClearColor clear) override;
    void commit() override { committed = true; }
    void waitUntilCompleted() override {}

    std::vector<Pass> passes;
    bool committed = false;
};

// The names of the pipelines drawn, in order.
std::vector<std::string> pipelineOrder(const Pass& pass);

// Encodes one frame of `sim` into a width × height target, waits, and returns its pixels.
Bitmap renderFrame(Renderer& r, const Sim& sim, int width, int height, float dt = 1.0f / 60);
// Writes a picture as PNG; false when it cannot.
bool savePng(const Bitmap& picture, const std::filesystem::path& file);

} // namespace korvel::stagetest
