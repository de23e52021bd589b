#include "Korvel/platform/FileFacts.h"

#include "Korvel/platform/CloudFiles.h"
#include "Korvel/platform/ContentTypes.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::FileFacts {

namespace fs = std::filesystem;

std::function<bool(const fs::path&)>& deniedForTests()
{
    static std::function<bool(const fs::path&)> hook;
    return hook;
}

namespace {

bool denied(const fs::path& p)
{
    const auto& hook = deniedForTests();
    return hook && hook(p);
}

Clock::time_point toTime(const statx_timestamp& t)
{
    auto d = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(d));
}

Clock::time_point toTime(const struct timespec& t)
{
    auto d = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(d));
}

// The immutable flag through the older ioctl, for file systems whose statx does not report it.
// Only regular files and folders are opened, never devices or fifos.
std::optional<bool> immutableByIoctl(const fs::path& p)
{
    int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    int flags = 0;
    std::optional<bool> out;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        out = (flags & FS_IMMUTABLE_FL) != 0;
    ::close(fd);
    return out;
}

} // namespace

FileValues read(const fs::path& path)
{
    FileValues v;
    if (denied(path))
        return v;
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0)
        return v;
    v.readable = true;
    const mode_t type = sx.stx_mode & S_IFMT;
    v.isDirectory = type == S_IFDIR;
    if (sx.stx_mask & STATX_MTIME)
        v.modified = toTime(sx.stx_mtime);
    v.ubiquitous = cloudfiles::isUbiquitous(path);
    if (type == S_IFREG) {
        v.fileSize = static_cast<std::int64_t>(sx.stx_size);
        v.totalFileSize = v.fileSize;
        v.contentType = ContentTypes::forFileName(path.filename().string());
    } else if (type == S_IFLNK) {
        v.fileSize = static_cast<std::int64_t>(sx.stx_size);
        v.contentType = ContentTypes::symlink();
    } else if (type == S_IFDIR) {
        v.contentType = ContentTypes::directory();
    } else {
        v.contentType = ContentTypes::special();
    }
    if (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE)
        v.userImmutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    else if (type == S_IFREG || type == S_IFDIR)
        v.userImmutable = immutableByIoctl(path);
    else
        v.userImmutable = false;
    return v;
}

std::optional<Clock::time_point> modified(const fs::path& path)
{
    if (denied(path))
        return std::nullopt;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return toTime(st.st_mtim);
}

bool exists(const fs::path& path)
{
    if (denied(path))
        return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::vector<std::string>> list(const fs::path& folder)
{
    if (denied(folder))
        return std::nullopt;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
    }
    bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    return names;
}

std::size_t walk(const fs::path& folder, std::size_t maxEntries,
                 const std::function<void(std::optional<Clock::time_point>)>& visit)
{
    // An explicit stack of folders still being read, so that a deep tree costs neither call-stack
    // depth nor one open descriptor per level: each folder's names are read (at most what the
    // budget still allows) and the folder is closed before its children are looked at.
    struct Level {
        fs::path dir;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::size_t seen = 0;
    auto readLevel = [&](const fs::path& dir) {
        Level level { dir, {}, 0 };
        if (denied(dir))
            return level;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string_view name = e->d_name;
                if (name == "." || name == "..")
                    continue;
                level.names.emplace_back(name);
                if (level.names.size() >= maxEntries - seen)
                    break;
            }
            ::closedir(d);
        }
        return level;
    };
    if (maxEntries == 0)
        return 0;
    std::vector<Level> stack;
    stack.push_back(readLevel(folder));
    while (!stack.empty() && seen < maxEntries) {
        Level& top = stack.back();
        if (top.next >= top.names.size()) {
            stack.pop_back();
            continue;
        }
        fs::path child = top.dir / top.names[top.next++];
        ++seen;
        struct stat st {};
        bool ok = !denied(child) && ::lstat(child.c_str(), &st) == 0;
        visit(ok ? std::optional(toTime(st.st_mtim)) : std::nullopt);
        if (ok && S_ISDIR(st.st_mode) && seen < maxEntries)
            stack.push_back(readLevel(child)); // invalidates top; not used again this turn
    }
    return seen;
}

std::optional<std::uint64_t> readRegular(const fs::path& path, std::uint64_t limit,
                                         const std::function<bool(std::string_view chunk)>& chunk)
{
    if (denied(path))
        return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    static constexpr std::uint64_t maxBuffer = 1 << 20;
    const std::size_t bufferSize = static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min(limit, maxBuffer)));
    std::string buffer(bufferSize, '\0');
    std::uint64_t total = 0;
    while (total < limit) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, limit - total));
        ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        if (!chunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return total;
}

std::optional<std::string> readText(const fs::path& path, std::uint64_t limit)
{
    std::string out;
    auto n = readRegular(path, limit + 1, [&](std::string_view c) {
        out.append(c);
        return true;
    });
    if (!n || *n > limit)
        return std::nullopt;
    return out;
}

} // namespace korvel::FileFacts
