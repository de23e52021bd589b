#pragma once
// The icon alignment's mode of the command line (--alinea): none when the flag is not given, else
// the process's exit status.

#include "Korvel/app/CommandLine.h"

#include <optional>

namespace korvel::AlignRun {

// --alinea: lines the desktop icons up and waits for the result: one history-log line
// "alinea (--alinea): N iconos E", then "N iconos alineados" (status 0) or "No alineado: E" (1).
std::optional<int> mode(const CommandLine& args);

} // namespace korvel::AlignRun
