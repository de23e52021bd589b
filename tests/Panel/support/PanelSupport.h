#pragma once
// Shared by the panel's tests: an offscreen QApplication, a model in a temporary HOME that never
// persists, the sample simulation, and the hand-filled models of each stage that the pictures show.

#include "Korvel/app/Model.h"
#include "fixtures/TempHome.h"

#include <memory>

namespace korvel {
class Sim;
}

namespace korvel::paneltest {

// The widgets need a QApplication; the panel's tests run on the offscreen platform whatever
// DISPLAY says, so they draw alike everywhere.
void ensureApp();

// A temporary HOME (its catalogue and settings) and a model kept out of the user defaults.
struct Fixture {
    Fixture();
    ~Fixture();
    TempHome home;
    std::unique_ptr<Model> model;
};

// The sample desktop at 2560 × 1440 with a simulation over it: the first 30 items seen by the
// robot, a short trail; never stepped.
std::shared_ptr<Sim> sampleSim();

// The stages, filled by hand.
void fillRunning(Model& m, const std::shared_ptr<Sim>& sim);
void fillDecisionReal(Model& m, const std::shared_ptr<Sim>& sim);
void fillResult(Model& m);

} // namespace korvel::paneltest
