#pragma once
// The archive self test's mode of the command line (--archive-test DIR): none when the flag is not
// given (a flag without a value counts as not given), else the process's exit status.

#include "Korvel/app/CommandLine.h"

#include <optional>

namespace korvel::ArchiveCheckRun {

// --archive-test DIR: history log off, the archive self test on DIR, then the verdict line.
std::optional<int> mode(const CommandLine& args);

} // namespace korvel::ArchiveCheckRun
