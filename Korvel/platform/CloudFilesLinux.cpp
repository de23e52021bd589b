/*
 * Answers whether an item lies in the simulated cloud drive and whether its content is marked as a
 * stub. values() and evict() build on two separate tests: isUbiquitous compares the item's
 * resolved place with root(), while isDataless looks only at the attribute on the inode. Links in
 * the holding folder are resolved, but a final link is not.
 */
#include "Korvel/platform/CloudFiles.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace korvel::cloudfiles {

namespace fs = std::filesystem;

namespace {

// The stub mark. A user-namespace attribute, so no privilege is needed to set it.
constexpr const char* markName = "user.plumeta.dataless";
constexpr char markValue[] = "1";

// The folder that holds the item, links resolved, joined with the item's own name: the place of
// the item itself, whatever a final link points to.
std::optional<fs::path> placeOf(const fs::path& item)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(item, ec);
    if (ec)
        return std::nullopt;
    absolute = absolute.lexically_normal();
    // A trailing slash leaves an empty name: /c/a/ is cut to /c/a, so that parent_path() below
    // gives the holding folder.
    if (!absolute.has_filename())
        absolute = absolute.parent_path();
    fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec)
        return std::nullopt;
    return folder / absolute.filename();
}

// Compares whole components, so /c/drive2 is not taken to be inside /c/drive.
bool isWithin(const fs::path& place, const fs::path& folder)
{
    auto p = place.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == place.end() || *p != *f)
            return false;
    }
    return true;
}

} // namespace

std::optional<fs::path> root()
{
    const char* chosen = std::getenv(rootVariable);
    if (!chosen || !*chosen)
        return std::nullopt;
    std::error_code ec;
    fs::path resolved = fs::canonical(chosen, ec);
    if (ec || !fs::is_directory(resolved, ec))
        return std::nullopt;
    return resolved;
}

bool isDataless(const fs::path& item)
{
    char value[8];
    ssize_t n = ::lgetxattr(item.c_str(), markName, value, sizeof value);
    // The length is tested first, which also keeps a failure's -1 away from memcmp. A value longer
    // than the buffer fails with ERANGE and counts as unmarked.
    return n == static_cast<ssize_t>(sizeof markValue - 1) && std::memcmp(value, markValue, n) == 0;
}

bool isUbiquitous(const fs::path& item)
{
    auto drive = root();
    if (!drive)
        return false;
    auto place = placeOf(item);
    return place && isWithin(*place, *drive);
}

std::optional<Values> values(const fs::path& item)
{
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0)
        return std::nullopt;
    Values v;
    v.isDirectory = S_ISDIR(st.st_mode);
    v.ubiquitous = isUbiquitous(item);
    if (v.ubiquitous && !v.isDirectory)
        v.downloading = isDataless(item) ? Downloading::notDownloaded : Downloading::current;
    return v;
}

std::optional<std::string> evict(const fs::path& item)
{
    if (!root())
        return "No cloud drive";
    if (!isUbiquitous(item))
        return "Not in the cloud drive";
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "Not a regular file";
    // Flags of 0 create the mark or replace it, so evicting a stub again succeeds.
    if (::lsetxattr(item.c_str(), markName, markValue, sizeof markValue - 1, 0) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

} // namespace korvel::cloudfiles
