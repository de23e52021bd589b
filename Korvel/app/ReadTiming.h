#pragma once
// The read timing (--read-test): times the desktop read of a real run and the sprite build, and
// prints counts of what was read, in five lines:
//
//     items 42 finder 0.37s
//     [(key: "Carpetas", value: 3), (key: "Documentos", value: 2)]
//     left alone 5 not on disk 1 icloud 0
//     total GB 1.2
//     sprites 42 0.81s
//
// Every number is formatted without the locale. A failed desktop read is not caught: it ends the
// process through the entry point's error path.

#include "Korvel/app/CommandLine.h"
#include "Korvel/core/DesktopEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace korvel::ReadTiming {

std::string itemsLine(std::size_t count, double seconds);
// The kinds that occur, by their titles in text order, with their counts.
std::string kindsLine(const std::vector<DesktopEntry>& entries);
std::string countsLine(const std::vector<DesktopEntry>& entries);
std::string totalLine(const std::vector<DesktopEntry>& entries);
std::string spritesLine(std::size_t count, double seconds);

// The mode row: runs when --read-test is given.
std::optional<int> mode(const CommandLine& args);

} // namespace korvel::ReadTiming
