#pragma once
// Shared by the panel's tests: an offscreen QApplication, a model in a temporary HOME that never
// persists, and the sample simulation (the stages' models are Korvel/Panel/PanelSamples).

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

} // namespace korvel::paneltest
