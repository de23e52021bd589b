#pragma once
// Appending one record to a shared log file so that records of concurrent writers (threads or
// processes) never interleave: the file is opened with O_APPEND and the record written whole while
// an exclusive flock is held.

#include "Korvel/core/Result.h"

#include <filesystem>
#include <string_view>

namespace korvel {

// Creates the file (mode 0644 less the umask) when it is missing.
Result<void> appendLocked(const std::filesystem::path& path, std::string_view record);

} // namespace korvel
