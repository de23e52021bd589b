/*
 * Fills panel models with fixed sample states, draws each to an image and saves it as a PNG.
 * render() builds the models one after another in scopes of their own and hands them to a single
 * Writer, which turns an OfflineError into a line on standard error and carries on. The fixtures
 * that show a run share one simulation, made before the first of them and held by a shared
 * pointer. The Writer's flag gathers the outcomes and becomes the return value.
 */
#include "Korvel/offline/PanelShot.h"

#include "Korvel/Panel/PanelSamples.h"
#include "Korvel/Panel/PanelView.h"
#include "Korvel/app/Model.h"
#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/offline/Headless.h"
#include "Korvel/offline/Offline.h"
#include "Korvel/platform/QtBitmap.h"
#include "Korvel/simulation/Sim.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace korvel::PanelShot {

namespace {

constexpr float pixelsPerPoint = 2.0f;

// The desktop of the fixtures that show a run, with the dots the live map shows.
std::shared_ptr<Sim> sampleSim()
{
    constexpr float width = 2560, height = 1440;
    auto sim = std::make_shared<Sim>(Vec2 { width, height }, Vec2 { 0, 38 }, Vec2 { width, 1376 },
                                     DesktopReader::sample(width, height));
    // The size is tested along with the limit of 30, so a smaller sample desktop just has all its
    // items marked.
    for (std::size_t i = 0; i < sim->items.size() && i < 30; ++i)
        sim->items[i].seen = true;
    return sim;
}

// Draws one fixture and writes it; a failure is reported and remembered, never thrown.
class Writer {
public:
    explicit Writer(std::string folder) : m_folder(std::move(folder)) {}

    void shoot(Model& model, const char* name)
    {
        const std::string file = m_folder + name;
        try {
            const QImage image = renderPanel(model, pixelsPerPoint);
            // A null image becomes an OfflineError too, so a failed drawing ends in the same
            // handler as a failed write.
            if (image.isNull())
                throw OfflineError(fmt::format("no se pudo dibujar el panel de {}", file));
            Headless::writeImage(QtBitmap::fromImage(image), file, Headless::ImageFormat::png);
        } catch (const OfflineError& e) {
            // The format ends in a newline, so the line is never empty and end() - 1 below spares
            // that last character while breaks inside the message become spaces.
            std::string line = fmt::format("plumeta: {}\n", e.what());
            // One line per picture, whatever the folder's name holds.
            std::replace(line.begin(), line.end() - 1, '\n', ' ');
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
            m_allWritten = false;
        }
    }

    bool allWritten() const { return m_allWritten; }

private:
    std::string m_folder;
    // Starts true and is only ever cleared, so a later success can't hide an earlier failure.
    bool m_allWritten = true;
};

} // namespace

bool render(const std::string& folder)
{
    Model::persists = false;
    Writer out(folder);

    {
        Model m;
        m.mode = CleanMode::delete_;
        m.skipFinalClick = true;
        out.shoot(m, "/panel_ready.png");
    }

    const auto sim = sampleSim();
    {
        Model m;
        PanelSamples::running(m, sim);
        out.shoot(m, "/panel_running.png");
    }
    {
        Model m;
        PanelSamples::showRun(m, sim, "Todo limpio", Phase::done, 42);
        m.collected = 42;
        // The collected bytes equal the total, so the picture shows nothing left over.
        m.totalBytes = 15'000'000'000;
        m.collectedBytes = 15'000'000'000;
        m.battery = 0.9f;
        m.runTime = 63;
        m.mode = CleanMode::delete_;
        m.skipFinalClick = false;
        out.shoot(m, "/panel_done.png");
    }
    {
        Model m;
        PanelSamples::decision(m, sim);
        out.shoot(m, "/panel_real.png");

        // The same decision with two of its rows mounted disk images.
        m.diskIndices = std::set<int> { 10, 11 };
        // The index set and the row edits name the same two positions, 10 and 11; change them
        // together.
        m.reviewRows[10].name = "Figma Installer (imagen de disco)";
        m.reviewRows[10].disco = true;
        m.reviewRows[11].name = "Xcode 27 beta (imagen de disco)";
        m.reviewRows[11].disco = true;
        out.shoot(m, "/panel_disks.png");
    }
    {
        Model m;
        PanelSamples::result(m);
        out.shoot(m, "/panel_result.png");
        m.supportCard = SupportCard::asking;
        out.shoot(m, "/panel_support.png");
        m.supportCard = SupportCard::thanked;
        out.shoot(m, "/panel_thanks.png");
    }
    {
        Model m;
        PanelSamples::showRun(m, sim, "Todo limpio", Phase::done, 42);
        m.realRun = true;
        m.mode = CleanMode::delete_;
        m.skipFinalClick = true;
        m.deleteCountdown = 7;
        m.battery = 0.9f;
        out.shoot(m, "/panel_countdown.png");
    }
    return out.allWritten();
}

} // namespace korvel::PanelShot
