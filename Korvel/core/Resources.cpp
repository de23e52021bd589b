/*
 * Locates resource files: folders() only composes candidate paths, and find() tests them on disk
 * in that order. Nothing is cached, so each lookup reads the environment and the disk again.
 */
#include "Korvel/core/Resources.h"

#include "Korvel/core/Process.h"

#include <cstdlib>
#include <system_error>

#ifndef PLUMETA_RESOURCES_DIR
#define PLUMETA_RESOURCES_DIR ""
#endif
#ifndef PLUMETA_INSTALL_DATA_DIR
#define PLUMETA_INSTALL_DATA_DIR ""
#endif

namespace korvel::resources {

namespace fs = std::filesystem;

std::vector<fs::path> folders(const fs::path& exe)
{
    std::vector<fs::path> out;
    if (const char* over = std::getenv("PLUMETA_RESOURCES_DIR"); over != nullptr && *over != '\0') {
        out.emplace_back(over);
        return out;
    }
    if (!exe.empty()) {
        out.push_back(exe / "Resources");
        // For /opt/x/bin this gives /opt/x/share/plumeta; the ".." is removed as text, without
        // looking at the disk.
        out.push_back((exe / ".." / "share" / "plumeta").lexically_normal());
    }
    if (std::string_view(PLUMETA_INSTALL_DATA_DIR).size() > 0)
        out.emplace_back(PLUMETA_INSTALL_DATA_DIR);
    if (std::string_view(PLUMETA_RESOURCES_DIR).size() > 0)
        out.emplace_back(PLUMETA_RESOURCES_DIR);
    return out;
}

fs::path find(std::string_view name)
{
    const std::vector<fs::path> places = folders(executableFolder());
    for (const fs::path& folder : places) {
        std::error_code ec;
        const fs::path candidate = folder / name;
        // With ec a missing or unreadable folder counts as no match instead of throwing, and the
        // search goes on.
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return places.empty() ? fs::path(name) : places.back() / name;
}

} // namespace korvel::resources
