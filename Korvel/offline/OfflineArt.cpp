// Still pictures of the robot and its dock, drawn by the renderer that draws a run.

#include "Korvel/offline/Offline.h"

#include "Korvel/offline/Headless.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>

namespace korvel::Offline {

namespace {

constexpr int cell = 300;        // pixels of one robot on the sheet
constexpr int robotTarget = 326; // the robot's picture, cut to its middle 300 × 300
// 13 pixels are cut from each side of the 326-pixel picture.
constexpr int cellInset = (robotTarget - cell) / 2;
constexpr int sheetCells = 8;
constexpr float sheetGrey = 0.55f;

// Rethrows a RendererError as OfflineError, the error type callers expect from a headless mode.
std::unique_ptr<Renderer> rendererFor(Vec2 size)
{
    try {
        return std::make_unique<Renderer>(Headless::device(), size);
    } catch (const RendererError& e) {
        throw OfflineError(e.what());
    }
}

std::string vec(Vec2 v) { return fmt::format("({}, {})", v.x, v.y); }

} // namespace

// Works in two passes with a renderer each, as the two scenes differ in size. The first pass has
// its own block, so its renderer and target are released before the dock's are made.
void exportArt(const std::string& folder)
{
    // The robot at 64 headings, eight to a row, the first at the top left.
    {
        const Vec2 size { 200, 200 };
        auto r = rendererFor(size);
        Sim sim(size, { 0, 0 }, size, {});
        sim.pos = { 100, 100 };
        sim.dockDrop = 1;
        auto target = Headless::renderTarget(robotTarget, robotTarget);

        constexpr int side = cell * sheetCells;
        // 0.55 × 255 + 0.5 is 140.75, cut to 140.
        const auto grey = static_cast<std::uint8_t>(sheetGrey * 255.0f + 0.5f);
        std::vector<std::uint8_t> sheet(std::size_t(side) * side * 4);
        for (std::size_t i = 0; i < sheet.size(); i += 4) {
            sheet[i] = sheet[i + 1] = sheet[i + 2] = grey;
            sheet[i + 3] = 255;
        }
        for (int i = 0; i < sheetCells * sheetCells; ++i) {
            // 0.015625 is 1/64, so each step turns by 5.625 degrees; i = 16 gives a quarter turn.
            sim.heading = static_cast<float>(i) * 0.015625f * 2.0f * 3.1415925f;
            // Cleared to the sheet's own grey, so no seams show between neighbouring cells.
            r->renderPart(true, sim, *target, { sheetGrey, sheetGrey, sheetGrey, 1 });
            const std::vector<std::uint8_t> pixels = target->readBGRA();
            // Cell 9 lies in column 1 of row 1, at pixel (300, 300).
            const int x0 = (i % sheetCells) * cell, y0 = (i / sheetCells) * cell;
            // Rows are copied one at a time because the strides differ: 326 pixels in the picture,
            // 2400 on the sheet.
            for (int row = 0; row < cell; ++row)
                std::memcpy(sheet.data() + (std::size_t(y0 + row) * side + std::size_t(x0)) * 4,
                            pixels.data() + (std::size_t(cellInset + row) * robotTarget + cellInset) * 4,
                            std::size_t(cell) * 4);
        }
        Headless::writeImage(Bitmap(side, side, std::move(sheet)), std::filesystem::path(folder) / "robot-sheet.jpg",
                             Headless::ImageFormat::jpeg, 82);
    }

    // The dock, empty and full, on a transparent background.
    const Vec2 size { 330, 480 };
    auto r = rendererFor(size);
    Sim sim(size, { 0, 0 }, { 330, 440 }, {});
    sim.dockDrop = 1;
    sim.led = { 0.35f, 1.0f, 0.5f };
    // Two pixels per point of the 330 × 480 scene.
    auto target = Headless::renderTarget(660, 960);
    const std::pair<const char*, float> docks[] = { { "dock-empty", 0.0f }, { "dock-full", 1.0f } };
    // One simulation serves both pictures; only the bag's fill changes between them.
    for (const auto& [name, fill] : docks) {
        sim.bagFill = fill;
        // Colour is zero along with alpha, as premultiplied pixels need.
        r->renderPart(false, sim, *target, { 0, 0, 0, 0 });
        Headless::writeImage(Headless::readBack(*target), std::filesystem::path(folder) / (std::string(name) + ".png"),
                             Headless::ImageFormat::png);
    }
    std::fputs(fmt::format("dock centre in points: {} of {} robot radius: {}\n", vec(sim.dockPos), vec(size), 92).c_str(),
               stdout);
    std::fflush(stdout);
}

} // namespace korvel::Offline
