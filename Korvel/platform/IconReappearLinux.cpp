/*
 * Takes a desktop item out of sight and back by renaming it within its folder, and repairs items
 * whose way back failed. hiddenName() builds the hidden form and recoverHidden() takes it apart
 * again, so the two must change together. Both renames go through one open folder descriptor and
 * refuse to overwrite.
 */
#include "Korvel/platform/IconPositions.h"

#include "Korvel/core/Fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

namespace korvel::IconReappear {

namespace {

constexpr std::string_view suffix = ".plumeta-reaparece";

// Returns 0 or the errno of the failure; a call interrupted by a signal is repeated.
int renameNoReplace(int dir, const std::string& from, const std::string& to)
{
    int rc;
    do
        rc = ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

Fd openFolder(const std::filesystem::path& p)
{
    return Fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace

std::optional<std::string> hiddenName(const std::string& name)
{
    // Dot names are refused because recoverHidden() would not restore them, and a slash would lead
    // out of the folder.
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        return std::nullopt;
    std::string hidden = "." + name + std::string(suffix);
    if (hidden.size() > NAME_MAX)
        return std::nullopt;
    return hidden;
}

bool reappear(const std::filesystem::path& folder, const std::string& name)
{
    auto hidden = hiddenName(name);
    if (!hidden)
        return false;
    const Fd dir = openFolder(folder);
    if (!dir || renameNoReplace(dir.get(), name, *hidden) != 0)
        return false;
    // Straight back: the file manager sees the item go and come again, and places the newcomer where
    // its metadata says. Something that took the name meanwhile is never replaced.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (renameNoReplace(dir.get(), *hidden, name) == 0)
            return true;
        ::usleep(20000);
    }
    return false;
}

void recoverHidden(const std::filesystem::path& folder)
{
    const Fd dir = openFolder(folder);
    if (!dir)
        return;
    // closedir() closes the descriptor it was given, so the listing gets a duplicate and dir stays
    // open for the renames.
    int listFd = ::dup(dir.get());
    if (listFd < 0)
        return;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return;
    }
    // Names are collected before any rename, as changing a folder while reading it can make
    // entries appear twice or not at all.
    std::vector<std::string> left;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        // The extra 1 is the leading dot, so at least one character of the real name must remain.
        if (n.size() > suffix.size() + 1 && n.front() == '.' && n.ends_with(suffix))
            left.emplace_back(n);
    }
    ::closedir(d);
    for (const std::string& hidden : left) {
        const std::string name = hidden.substr(1, hidden.size() - 1 - suffix.size());
        if (name.empty() || name.front() == '.')
            continue;
        (void)renameNoReplace(dir.get(), hidden, name);
    }
}

} // namespace korvel::IconReappear
