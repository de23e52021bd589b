#pragma once
// The classification listing (--clasificaria, or --respetaria, which prints the same): what a clean
// would do with each item of the user's desktop folder and why, one line per item, touching no file.

#include "Korvel/app/CommandLine.h"
#include "Korvel/core/DesktopEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::Listing {

// The listing's lines for these entries, in listing order: by the raw destination word (archivar,
// basura, dejar, guardar), entries without a card last, then by name.
std::vector<std::string> lines(std::vector<DesktopEntry> entries);

// Reads the user's desktop folder as the sandbox desktop at 1600 × 1000 points and prints the
// listing. Returns the exit status.
int run();

// The mode row: runs when --clasificaria or --respetaria is given.
std::optional<int> mode(const CommandLine& args);

} // namespace korvel::Listing
