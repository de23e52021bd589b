#pragma once
// The panel snapshots' mode of the command line (--panel-shot DIR): none when the flag is not given
// (a flag without a value counts as not given), else the process's exit status.

#include "Korvel/app/CommandLine.h"

#include <optional>

namespace korvel::PanelShotRun {

// --panel-shot DIR: the control panel's snapshots into DIR; 0 when every one was written, else 1.
std::optional<int> mode(const CommandLine& args);

} // namespace korvel::PanelShotRun
