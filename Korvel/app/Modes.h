#pragma once
// The command-line modes, tried in a fixed order by main: the first whose flag is given runs to its
// end on the main thread and its status ends the process. A mode row returns none when its flag is
// not given (a valued flag without a value counts as not given), so the next row is tried.

#include "Korvel/app/CommandLine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel::modes {

struct Row {
    std::string name;
    std::function<std::optional<int>(const CommandLine&)> run;
};

// The rows in their order. Each mode registers its row in its own file.
const std::vector<Row>& table();

// Prints the verdict line of a self test and gives its exit status.
int verdict(bool passed);

} // namespace korvel::modes
