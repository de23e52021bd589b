#pragma once
// Reading a settings or data file whole, whatever the user (or a fault) put at its path. The file is
// opened without blocking (a FIFO would otherwise hang the reader until someone writes to it) and
// read only when it is a regular file of at most `limit` bytes; a link to a regular file is read.
//
// Errors: ("open", ENOENT) when nothing is there, ("read", EISDIR) for a folder, ("read", EINVAL)
// for any other kind of entry, ("read", EFBIG) beyond the limit, else the failing call's errno.

#include "Korvel/core/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel {

Result<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t limit = 1ull << 30);

// Whether the JSON text nests arrays and objects at most `maxDepth` deep (strings are skipped, the
// text is not otherwise checked). Parsers that build a tree recurse once per level; a file nested
// a hundred thousand deep must be refused before it reaches them.
bool jsonDepthWithin(std::string_view text, int maxDepth);

} // namespace korvel
