/*
 * Answers questions about files straight from system calls. Each read asks the shared test hook
 * first, and a refused path takes the same way out as an unreadable one. read joins one statx with
 * a content type and, where statx cannot tell, an ioctl for the immutable flag. walk keeps its own
 * stack of partly visited folders and counts entries against a budget. readText collects what
 * readRegular hands out chunk by chunk.
 */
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
    // Function-local, so it is built on first use whatever the order of other static objects; the
    // reference lets ScopedDenial swap it.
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
    // tv_nsec counts forward even before 1970: half a second before the epoch is -1 s plus
    // 500000000 ns, which adds up to -0.5 s.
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
    // The flags still matter after the caller's type check, as the item may have been replaced
    // since: a link is refused and a fifo does not block. None means unknown, not "not immutable".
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
    // False for a link to a folder, since statx looked at the link.
    v.isDirectory = type == S_IFDIR;
    // stx_mask tells which values were really filled in; without the bit the date stays absent
    // instead of reading as 1970.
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
    // A clear attribute bit means something only when the mask lists it. Links and special items
    // are not opened for the ioctl and count as not immutable.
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
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
    }
    // Taken before closedir, which may change errno. A listing cut short gives none, not the names
    // read so far.
    bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    return names;
}

std::size_t walk(const fs::path& folder, std::size_t maxEntries,
                 const std::function<void(std::optional<Clock::time_point>)>& visit)
{
    // An explicit stack of folders still being read, so that a deep tree costs no call-stack depth.
    // Each level keeps its folder open and looks at its children relative to it (fstatat, openat):
    // one name to look up per entry instead of the whole path from the root, which was most of the
    // cost of a deep tree. Past maxOpenLevels levels a folder is closed once its names are read and
    // its children are reached by full path, so a tree of any depth never runs out of descriptors.
    // The names of a level are read (at most what the budget still allows) before its children.
    static constexpr std::size_t maxOpenLevels = 64;
    struct Level {
        fs::path dir;
        int fd = -1; // the open folder, or -1: children by full path
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::size_t seen = 0;
    // Asked once per walk; without a hook, entries reached through an open folder need no full
    // path built for the check.
    const bool hooked = static_cast<bool>(deniedForTests());
    auto readLevel = [&](fs::path dir, int parentFd, const std::string* name, bool keepOpen) {
        Level level { std::move(dir), -1, {}, 0 };
        if (hooked && denied(level.dir))
            return level;
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        // A child opened through its parent's descriptor must not be a link, while the starting
        // folder may be a link to a folder.
        int fd = parentFd >= 0 ? ::openat(parentFd, name->c_str(), flags) : ::open(level.dir.c_str(), flags & ~O_NOFOLLOW);
        if (fd < 0)
            return level;
        alignas(8) char buffer[32768];
        for (;;) {
            long n = ::getdents64(fd, buffer, sizeof buffer);
            // An error ends the level just as the end of the folder does, and the names read so
            // far are kept.
            if (n <= 0)
                break;
            bool full = false;
            for (long at = 0; at < n;) {
                auto* e = reinterpret_cast<struct dirent64*>(buffer + at);
                at += e->d_reclen;
                std::string_view entry = e->d_name;
                if (entry == "." || entry == "..")
                    continue;
                level.names.emplace_back(entry);
                // seen is below maxEntries whenever a level is read, so the subtraction cannot
                // wrap.
                if (level.names.size() >= maxEntries - seen) {
                    full = true;
                    break;
                }
            }
            if (full)
                break;
        }
        if (keepOpen)
            level.fd = fd;
        else
            ::close(fd);
        return level;
    };
    if (maxEntries == 0)
        return 0;
    std::vector<Level> stack;
    stack.push_back(readLevel(folder, -1, nullptr, true));
    // With a budget of 3 and a folder listing a, then b, where a is a folder holding x and y, the
    // visits are a, x and y; b is read as a name but not visited, and 3 is returned.
    while (!stack.empty() && seen < maxEntries) {
        Level& top = stack.back();
        if (top.next >= top.names.size()) {
            if (top.fd >= 0)
                ::close(top.fd);
            stack.pop_back();
            continue;
        }
        const std::string& name = top.names[top.next++];
        ++seen;
        fs::path child = hooked || top.fd < 0 ? top.dir / name : fs::path();
        struct stat st {};
        bool ok = !(hooked && denied(child)) &&
                  (top.fd >= 0 ? ::fstatat(top.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                               : ::lstat(child.c_str(), &st)) == 0;
        // An entry that is refused or has vanished is still counted and visited, without a date,
        // but not entered.
        visit(ok ? std::optional(toTime(st.st_mtim)) : std::nullopt);
        if (ok && S_ISDIR(st.st_mode) && seen < maxEntries) {
            if (child.empty())
                child = top.dir / name;
            const int parentFd = top.fd;
            // The starting folder was read with an empty stack, so at most 64 levels keep a
            // descriptor.
            const bool keepOpen = stack.size() < maxOpenLevels;
            // A copy of the name: push_back may move the level it lives in.
            const std::string childName = name;
            stack.push_back(readLevel(std::move(child), parentFd, &childName, keepOpen));
        }
    }
    // A spent budget leaves levels on the stack whose folders are still open.
    for (Level& level : stack)
        if (level.fd >= 0)
            ::close(level.fd);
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
    // Checked on the descriptor rather than the path, so the type is that of the file actually
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    static constexpr std::uint64_t maxBuffer = 1 << 20;
    // A limit of 0 still gets one byte of buffer; the loop then does not run, and the result is 0,
    // not none.
    const std::size_t bufferSize = static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min(limit, maxBuffer)));
    std::string buffer(bufferSize, '\0');
    std::uint64_t total = 0;
    while (total < limit) {
        // For a large file and a limit of 2.5 MiB, full reads ask for 1 MiB, 1 MiB and 512 KiB, so
        // total never passes the limit.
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
        // The view points into the reused buffer and holds only during the call. Chunks handed out
        // before a later failure are not taken back, so a caller must drop them when the result is
        // none.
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
    // One byte more than allowed tells a full file from a larger one: with a limit of 16, a
    // 16-byte file is returned, while a 100-byte file stops at 17 and gives none.
    auto n = readRegular(path, limit + 1, [&](std::string_view c) {
        out.append(c);
        return true;
    });
    if (!n || *n > limit)
        return std::nullopt;
    return out;
}

} // namespace korvel::FileFacts
