/*
 * Decides whether an item may be touched by running a series of checks and returning at the first
 * that fails. The path comparison serves two of them, the folder check and the mounted-image
 * check, and follows links, while the checks on the item itself read the link and not what it
 * points to. The answer describes the moment of the call, as nothing is locked or held open
 * afterwards.
 */
#include "Korvel/fileops/Refusal.h"

#include "Korvel/core/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace korvel::FileOps {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& p)
{
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    // When links cannot be resolved, the path is only made absolute and tidied as text, so a
    // comparison still has something to work on.
    if (ec)
        return fs::absolute(p, ec).lexically_normal();
    return r.lexically_normal();
}

std::chrono::system_clock::time_point modificationTime(const struct stat& st)
{
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                           nanoseconds(st.st_mtim.tv_nsec)));
}

} // namespace

bool samePath(const fs::path& a, const fs::path& b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat sa {};
    struct stat sb {};
    // If either path cannot be read, the comparison falls through to the text of the resolved
    // paths.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;

    const std::string ra = resolved(a).string();
    const std::string rb = resolved(b).string();
    if (ra == rb)
        return true;
    // Text equality up to canonical equivalence, but only between real UTF-8: two different
    // invalid byte sequences must not become equal through replacement characters.
    auto ascii = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(ra) && ascii(rb))
        return false; // plain ASCII is its own normal form
    return text::isValidUtf8(ra) && text::isValidUtf8(rb) && text::equal(ra, rb);
}

bool entryExists(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::optional<std::string> refusal(const Target& target, const fs::path& root, const std::vector<DiskImage>& mounted)
{
    const fs::path name = target.url.filename();
    // A trailing slash leaves the last component empty, so "/desk/a/" is refused while "/desk/a"
    // goes on to the next check.
    if (name.empty() || name == "." || name == "..")
        return reason::unsafeName;

    if (root.empty() || !samePath(target.url.parent_path(), root))
        return reason::notOnDesktop;

    struct stat st {};
    if (::lstat(target.url.c_str(), &st) != 0)
        return reason::noLongerThere;

    if (target.modified) {
        using namespace std::chrono;
        const auto now = modificationTime(st);
        const auto diff = duration_cast<nanoseconds>(now - *target.modified).count();
        // The difference counts in both directions, and exactly one second still passes:
        // 1,000,000,000 ns is accepted, 1,000,000,001 ns is refused.
        if (std::llabs(diff) > 1'000'000'000LL)
            return reason::changed;
    }

    for (const DiskImage& image : mounted) {
        // Since samePath follows links, a desktop link that leads to a mounted image's file is
        // refused as well.
        if (samePath(image.image, target.url))
            return reason::imageMounted;
    }
    return std::nullopt;
}

} // namespace korvel::FileOps
