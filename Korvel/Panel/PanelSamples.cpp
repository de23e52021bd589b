/*
 * Fills a model with fixed figures for one stage at a time. running and decision first call
 * showRun for the fields they share, then add their own, while result sets just the result and the
 * source. Fields that are not written keep their values, so a reused model carries over what an
 * earlier sample left in it.
 */
#include "Korvel/Panel/PanelSamples.h"

#include <fmt/format.h>

#include <map>
#include <vector>

namespace korvel::PanelSamples {

void showRun(Model& m, const std::shared_ptr<Sim>& sim, const char* status, Phase phase, int total)
{
    m.stage = Model::Stage::running;
    m.sim = sim;
    m.status = status;
    m.phase = phase;
    m.total = total;
}

void running(Model& m, const std::shared_ptr<Sim>& sim)
{
    showRun(m, sim, "Limpiando", Phase::cleaning, 42);
    m.collected = 17;
    m.collectedBytes = 4'300'000'000;
    m.bin = 0.7f;
    m.battery = 0.92f;
    m.runTime = 74;
}

void decision(Model& m, const std::shared_ptr<Sim>& sim)
{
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
    static constexpr Destino::Value turn[] = {Destino::archivar, Destino::basura, Destino::guardar};
    std::vector<ReviewRow> rows;
    std::map<int, Destino> destinos;
    // j % 3 walks through `turn`, so each destination comes up four times, and j + 10 gives days
    // 10 to 21, which need no zero padding.
    for (int j = 0; j < 12; ++j) {
        rows.push_back({j, fmt::format("Captura de pantalla 2026-10-{} a las 9.14.22.png", j + 10),
                        "Capturas · Hace más de un mes que no lo tocas", false});
        destinos.insert_or_assign(j, Destino(turn[j % 3]));
    }
    m.reviewRows = std::move(rows);
    m.destinos = std::move(destinos);
}

void result(Model& m)
{
    m.result = RunResult {"277 elementos archivados", "4 respetados (protegidos, recientes o pendientes).", true, false};
    m.source = Source::real;
}

} // namespace korvel::PanelSamples
