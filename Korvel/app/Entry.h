#pragma once
// What main does with the command line: check it (help, unknown options, a mode flag without its
// value), run the first mode whose flag is given, or start the interactive application.
//
// A headless mode whose work throws ends the process with status 1 and one line on standard error.
// A mode flag whose mode this build lacks ends it with unavailableStatus rather than starting the
// application in its place.

#include "Korvel/app/CommandLine.h"

#include <functional>

namespace korvel::Entry {

// The exit status of a mode this build does not have (the "unavailable" of sysexits).
inline constexpr int unavailableStatus = 69;

// The process's exit status. `interactive` starts the application when no mode was selected.
int run(const CommandLine& args, const std::function<int(const CommandLine&)>& interactive);

} // namespace korvel::Entry
