/*
 * Shortens paths by comparing text alone, without resolving links or dots.
 */
#include "Korvel/core/HomePath.h"

#include <cstdlib>

namespace korvel {

static std::string_view withoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string abbreviateHome(std::string_view path, std::string_view home)
{
    path = withoutTrailingSlashes(path);
    home = withoutTrailingSlashes(home);
    if (home.empty() || home == "/")
        return std::string(path);
    // With home "/home/al", "/home/alice" passes the prefix test but has 'i' at index 8, so it
    // stays whole; "/home/al" itself becomes "~".
    if (path.substr(0, home.size()) != home || (path.size() > home.size() && path[home.size()] != '/'))
        return std::string(path);
    return "~" + std::string(path.substr(home.size()));
}

std::string abbreviateHome(std::string_view path)
{
    const char* home = std::getenv("HOME");
    // An unset HOME counts as empty, so nothing is abbreviated.
    return abbreviateHome(path, home ? home : "");
}

} // namespace korvel
