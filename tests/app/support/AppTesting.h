#pragma once
// What the shell's tests share: the built plumeta run as a real child process in a temporary home,
// without the user's display, and a display number that no X server answers.

#include "Korvel/core/Process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::testing {

std::filesystem::path builtPlumeta();

// Runs plumeta with `args` in `home` (HOME and the XDG folders), headless unless `environment` says
// otherwise; `environment` is applied last.
ProcessResult runPlumeta(const std::filesystem::path& home, const std::vector<std::string>& args,
                         std::vector<std::pair<std::string, std::optional<std::string>>> environment = {});

// The same for another copy of the program (an installed one), started in `home` as well.
ProcessResult runProgram(const std::filesystem::path& program, const std::filesystem::path& home,
                         const std::vector<std::string>& args,
                         std::vector<std::pair<std::string, std::optional<std::string>>> environment = {});

// `cmake --install` of this build into `prefix`, as the README tells a user to install it.
ProcessResult installBuild(const std::filesystem::path& prefix);

// ":N" for an N with no X server socket.
std::string deadDisplay();

} // namespace korvel::testing
