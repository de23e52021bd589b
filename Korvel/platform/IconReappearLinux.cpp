#include "Korvel/platform/IconPositions.h"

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

int renameNoReplace(int dir, const std::string& from, const std::string& to)
{
    int rc;
    do
        rc = ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

struct Folder {
    explicit Folder(const std::filesystem::path& p)
        : fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd;
};

} // namespace

std::optional<std::string> hiddenName(const std::string& name)
{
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
    Folder dir(folder);
    if (dir.fd < 0 || renameNoReplace(dir.fd, name, *hidden) != 0)
        return false;
    // Straight back: the file manager sees the item go and come again, and places the newcomer where
    // its metadata says. Something that took the name meanwhile is never replaced.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (renameNoReplace(dir.fd, *hidden, name) == 0)
            return true;
        ::usleep(20000);
    }
    return false;
}

void recoverHidden(const std::filesystem::path& folder)
{
    Folder dir(folder);
    if (dir.fd < 0)
        return;
    int listFd = ::dup(dir.fd);
    if (listFd < 0)
        return;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> left;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n.size() > suffix.size() + 1 && n.front() == '.' && n.ends_with(suffix))
            left.emplace_back(n);
    }
    ::closedir(d);
    for (const std::string& hidden : left) {
        const std::string name = hidden.substr(1, hidden.size() - 1 - suffix.size());
        if (name.empty() || name.front() == '.')
            continue;
        (void)renameNoReplace(dir.fd, hidden, name);
    }
}

} // namespace korvel::IconReappear
