#pragma once
// A path as the user reads it, with the home folder written as "~".

#include <string>
#include <string_view>

namespace korvel {

// `path` with `home` written as "~", only where `home` is a leading prefix that ends at a folder
// boundary ("/home/al" never turns "/home/alice/x" into "~ice/x"); otherwise unchanged. Trailing
// slashes of both are dropped first; an empty home or "/" changes nothing.
std::string abbreviateHome(std::string_view path, std::string_view home);

// The same with the HOME of the environment.
std::string abbreviateHome(std::string_view path);

} // namespace korvel
