#pragma once
// The cloud self test's mode of the command line (--icloud-test): none when the flag is not given,
// else the process's exit status.

#include "Korvel/app/CommandLine.h"

#include <optional>
#include <string>

namespace korvel::CloudCheckRun {

// --icloud-test: the cloud self test, then the verdict line. Without a cloud drive it first says so
// plainly on standard error (noCloudDrive()).
std::optional<int> mode(const CommandLine& args);

// What a user reads when there is no cloud drive to test: none, when PLUMETA_CLOUD_ROOT (the
// value given) names an existing folder; else that this machine has none, or that the folder it
// names is missing, and what the variable is for.
std::optional<std::string> noCloudDrive(const char* cloudRoot);

} // namespace korvel::CloudCheckRun
