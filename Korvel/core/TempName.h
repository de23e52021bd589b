#pragma once
// Random pieces of names for files and folders that must not clash with what is already there.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// `length` characters drawn at random from `alphabet` (not empty); thread-safe.
std::string randomName(std::size_t length, std::string_view alphabet);

// Six characters of [A-Za-z0-9] for a temporary name next to a file: created with O_EXCL or moved
// without replacing, a clash only costs another try.
std::string tempNameSuffix();

} // namespace korvel
