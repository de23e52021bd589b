#pragma once
// Made-up models of the panel's stages, filled through the model's ordinary setters: the
// pictures of the panel (plumeta's panel snapshots) and the panel's tests draw the same states.

#include "Korvel/app/Model.h"

#include <memory>

namespace korvel {
class Sim;
}

namespace korvel::PanelSamples {

// The running stage over `sim` with its status line, phase and item count; the rest as it was.
void showRun(Model& m, const std::shared_ptr<Sim>& sim, const char* status, Phase phase, int total);
// A clean of 42 items under way over `sim`: 17 collected (4,3 GB), the bin at 70 %.
void running(Model& m, const std::shared_ptr<Sim>& sim);
// A real run of 281 items done and waiting for the decision, its review open on twelve screenshots
// whose destinations are in turn archivar, basura, guardar.
void decision(Model& m, const std::shared_ptr<Sim>& sim);
// The result of a real run: 277 archived, 4 left alone.
void result(Model& m);

} // namespace korvel::PanelSamples
