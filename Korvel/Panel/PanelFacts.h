#pragma once
// The model's values gathered for PanelText's functions: what the run controls and the decision
// read. A review row whose item has no destination in `destinos` is shown as, and counted as,
// staying on the desktop ("dejar"), so the list, the share line, the question and the apply button
// agree about it.

#include "Korvel/Panel/PanelText.h"
#include "Korvel/app/Model.h"

#include <set>
#include <string>

namespace korvel::PanelFacts {

PanelText::RunState runState(const Model& model);

// A row's destination as the panel shows it.
Destino destinoOf(const Model& model, int index);
// The items marked to stay: the model's `excluded` and the rows without a destination.
std::set<int> excluded(const Model& model);
// Disk images that will be ejected.
int selectedDisks(const Model& model);
PanelText::Shares shares(const Model& model);

std::string question(const Model& model);
std::string decisionBody(const Model& model);
bool applyEnabled(const Model& model);
// The countdown's item count: the run's items less the ones marked to stay.
int countdownItems(const Model& model);

} // namespace korvel::PanelFacts
