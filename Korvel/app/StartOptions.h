#pragma once
// The start options of the interactive application, read from the command line after the model has
// restored the user's settings, so that they override them. They apply in a fixed order that
// decides what is stored: "--cat" stores the cat setting unless "--no-save" came before it, while
// the mode and the final-click setting set under "--test-root" are never stored, because
// persistence is already off when they are set.

#include "Korvel/app/CommandLine.h"
#include "Korvel/app/Model.h"
#include "Korvel/simulation/cat/CatActor.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korvel {

// The controller's fields that the start options set.
struct StartOptions {
    bool autoDemo = false;                          // start a run right after launching
    std::optional<std::string> updateTestLog;       // run only the update test, logging here
    bool autoPutBack = false;                       // put everything back 2 s after the robot is done
    std::optional<std::string> telemetryPath;       // telemetry file of the runs
    std::optional<std::filesystem::path> testRoot;  // a folder read instead of the desktop
    std::optional<CatActor::Mood> forcedCatMood;    // the cat's mood chosen on the command line
};

// Applies the start options to the model, the process-wide switches (Model::persists,
// FileOps::historyEnabled, FileOps::mountHidden) and `options`.
void applyStartOptions(const CommandLine& args, Model& model, StartOptions& options);

} // namespace korvel
