#pragma once
// Percent-encoding of path bytes: every byte but A-Z a-z 0-9 - _ . ~ / becomes %XX (upper-case hex).
// It is the form of a file URL's path and of the Path= line of a Trash info file, so that no name
// (blanks, "%", "#", "?", line ends, invalid UTF-8) changes what the text says.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::PathEncoding {

std::string encode(std::string_view path);
// The inverse; none when an escape is malformed.
std::optional<std::string> decode(std::string_view encoded);

} // namespace korvel::PathEncoding
