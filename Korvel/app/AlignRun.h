#pragma once
// Three headless modes of the command line: the icon alignment run (--alinea) and the archive and
// cloud self tests (--archive-test DIR, --icloud-test). Each returns none when its flag is not
// given (a valued flag without a value counts as not given), else the process's exit status.

#include "Korvel/app/CommandLine.h"

#include <optional>
#include <string>

namespace korvel::AlignRun {

// --archive-test DIR: history log off, the archive self test on DIR, then the verdict line.
std::optional<int> archiveTestMode(const CommandLine& args);

// --alinea: lines the desktop icons up and waits for the result: one history-log line
// "alinea (--alinea): N iconos E", then "N iconos alineados" (status 0) or "No alineado: E" (1).
std::optional<int> alineaMode(const CommandLine& args);

// --icloud-test: the cloud self test, then the verdict line. Without a cloud drive it first says so
// plainly on standard error (noCloudDrive()).
std::optional<int> icloudTestMode(const CommandLine& args);

// What a user reads when there is no cloud drive to test: none, when PLUMETA_CLOUD_ROOT (the
// value given) names an existing folder; else that this machine has none, or that the folder it
// names is missing, and what the variable is for.
std::optional<std::string> noCloudDrive(const char* cloudRoot);

} // namespace korvel::AlignRun
