#include "Korvel/offline/PanelShot.h"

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
            if (image.isNull())
                throw OfflineError(fmt::format("no se pudo dibujar el panel de {}", file));
            Headless::writeImage(QtBitmap::fromImage(image), file, Headless::ImageFormat::png);
        } catch (const OfflineError& e) {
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
    bool m_allWritten = true;
};

void showRun(Model& m, const std::shared_ptr<Sim>& sim, const char* status, Phase phase, int total)
{
    m.stage = Model::Stage::running;
    m.sim = sim;
    m.status = status;
    m.phase = phase;
    m.total = total;
}

// Twelve screenshots waiting for the decision, their destinations in turn archivar, basura, guardar.
void fillReview(Model& m)
{
    static constexpr Destino::Value turn[] = { Destino::archivar, Destino::basura, Destino::guardar };
    std::vector<ReviewRow> rows;
    std::map<int, Destino> destinos;
    for (int j = 0; j < 12; ++j) {
        rows.push_back({ j, fmt::format("Captura de pantalla 2026-10-{} a las 9.14.22.png", j + 10),
                         "Capturas · Hace más de un mes que no lo tocas", false });
        destinos.insert_or_assign(j, Destino(turn[j % 3]));
    }
    m.reviewRows = std::move(rows);
    m.destinos = std::move(destinos);
}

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
        showRun(m, sim, "Limpiando", Phase::cleaning, 42);
        m.collected = 17;
        m.collectedBytes = 4'300'000'000;
        m.bin = 0.7f;
        m.battery = 0.92f;
        m.runTime = 74;
        out.shoot(m, "/panel_running.png");
    }
    {
        Model m;
        showRun(m, sim, "Todo limpio", Phase::done, 42);
        m.collected = 42;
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
        showRun(m, sim, "Todo limpio", Phase::done, 281);
        m.collected = 281;
        m.fileBytes = 2'600'000'000;
        m.folderCount = 3;
        m.leftAlone = 4;
        m.realRun = true;
        m.usesICloud = true;
        m.mode = CleanMode::delete_;
        m.skipFinalClick = false;
        m.battery = 0.9f;
        m.runTime = 196;
        m.reviewOpen = true;
        fillReview(m);
        out.shoot(m, "/panel_real.png");

        // The same decision with two of its rows mounted disk images.
        m.diskIndices = std::set<int> { 10, 11 };
        m.reviewRows[10].name = "Figma Installer (imagen de disco)";
        m.reviewRows[10].disco = true;
        m.reviewRows[11].name = "Xcode 27 beta (imagen de disco)";
        m.reviewRows[11].disco = true;
        out.shoot(m, "/panel_disks.png");
    }
    {
        Model m;
        m.result = RunResult { "277 elementos archivados", "4 respetados (protegidos, recientes o pendientes).", true, false };
        m.source = Source::real;
        out.shoot(m, "/panel_result.png");
        m.supportCard = SupportCard::asking;
        out.shoot(m, "/panel_support.png");
        m.supportCard = SupportCard::thanked;
        out.shoot(m, "/panel_thanks.png");
    }
    {
        Model m;
        showRun(m, sim, "Todo limpio", Phase::done, 42);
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
