/*
 * Reads the model and hands PanelText the plain values it works on, changing nothing. The
 * question, the apply button and the countdown all subtract the set that excluded returns, so they
 * agree on what stays behind. That set is built again on each call, so the answers follow the
 * model as it is at that moment.
 */
#include "Korvel/Panel/PanelFacts.h"

namespace korvel::PanelFacts {

PanelText::RunState runState(const Model& m)
{
    PanelText::RunState r;
    r.deleteCountdown = m.deleteCountdown.get();
    r.applying = m.applying;
    r.realRun = m.realRun;
    r.phase = m.phase;
    r.outcome = m.outcome.get();
    r.mode = m.mode;
    r.skipFinalClick = m.skipFinalClick;
    return r;
}

Destino destinoOf(const Model& m, int index)
{
    const auto& destinos = m.destinos.get();
    auto found = destinos.find(index);
    return found == destinos.end() ? Destino(Destino::dejar) : found->second;
}

// Being a set, it counts an index once even if the model excludes it and its row has no
// destination as well.
std::set<int> excluded(const Model& m)
{
    std::set<int> out = m.excluded();
    const auto& destinos = m.destinos.get();
    for (const auto& row : m.reviewRows)
        if (!destinos.contains(row.index))
            out.insert(row.index);
    return out;
}

int selectedDisks(const Model& m)
{
    auto left = excluded(m);
    int n = 0;
    for (int index : m.diskIndices.get())
        if (!left.contains(index))
            ++n;
    return n;
}

PanelText::Shares shares(const Model& m)
{
    PanelText::Shares out {};
    // Disk rows are left out. The destination's numeric value is the slot, and PanelText::reparto
    // reads the counts back the same way.
    for (const auto& row : m.reviewRows)
        if (!row.disco)
            ++out[static_cast<std::size_t>(destinoOf(m, row.index))];
    return out;
}

std::string question(const Model& m)
{
    int disks = selectedDisks(m);
    // Disks are asked about separately, so they come off the items: a total of 20 with 5 excluded
    // and 2 selected disks gives 13 items.
    int items = m.total - static_cast<int>(excluded(m).size()) - disks;
    return PanelText::question(m.mode, items, disks);
}

std::string decisionBody(const Model& m)
{
    PanelText::BodyFacts f;
    f.realRun = m.realRun;
    f.mode = m.mode;
    f.reparto = PanelText::reparto(shares(m));
    f.sizeLine = PanelText::sizeLine(m.fileBytes, m.folderCount);
    f.selectedDisks = selectedDisks(m);
    f.leftAlone = m.leftAlone;
    return PanelText::decisionBody(f);
}

bool applyEnabled(const Model& m)
{
    return PanelText::applyEnabled(m.total, static_cast<int>(excluded(m).size()));
}

int countdownItems(const Model& m)
{
    return m.total - static_cast<int>(excluded(m).size());
}

} // namespace korvel::PanelFacts
