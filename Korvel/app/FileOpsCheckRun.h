#pragma once
// The file operations' self test's mode of the command line (--fileops-test DIR): none when the
// flag is not given (a flag without a value counts as not given), else the process's exit status.

#include "Korvel/app/CommandLine.h"

#include <optional>

namespace korvel::FileOpsCheckRun {

// --fileops-test DIR: the file operations' self test on DIR, then the verdict line.
std::optional<int> mode(const CommandLine& args);

} // namespace korvel::FileOpsCheckRun
