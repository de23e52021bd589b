#include "Korvel/core/SafeMove.h"

#include "Korvel/core/TempName.h"
#include "Korvel/core/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 256 * 1024;

int renameNoReplace(const fs::path& from, const fs::path& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Names of a folder's entries, "." and ".." left out; raw bytes.
int listFolder(const fs::path& folder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return errno;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    int e = errno;
    ::closedir(dir);
    return e;
}

// Only files, folders and links can be copied faithfully; anything else is refused before writing.
Result<void> checkCopyable(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return Error::fromSyscall("lstat", errno);
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return {};
    if (!S_ISDIR(st.st_mode))
        return Error::withCode("copy", EOPNOTSUPP, "not a file, folder or link: " + p.string());
    std::vector<std::string> names;
    if (int e = listFolder(p, names))
        return Error::fromSyscall("opendir", e);
    for (const auto& name : names)
        KORVEL_TRY(checkCopyable(p / name));
    return {};
}

// Removes a file, a link or a whole folder; returns the first errno that stopped it, 0 when done.
int removeTree(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(p.c_str()) == 0 ? 0 : errno;
    std::vector<std::string> names;
    if (int e = listFolder(p, names))
        return e;
    for (const auto& name : names)
        if (int e = removeTree(p / name))
            return e;
    return ::rmdir(p.c_str()) == 0 ? 0 : errno;
}

class Copier {
public:
    explicit Copier(const SafeMoveOptions& options) : m_options(options) {}

    // Whether the top entry of the copy was created (so that a failed copy has something to remove).
    bool createdRoot() const { return m_createdRoot; }

    // Copies `from` (not followed when it is a link) to `to`, which must not exist.
    Result<void> copy(const fs::path& from, const fs::path& to)
    {
        ++m_depth;
        Result<void> r = copyEntry(from, to);
        --m_depth;
        return r;
    }

private:
    void created()
    {
        if (m_depth == 1)
            m_createdRoot = true;
    }

    Result<void> copyEntry(const fs::path& from, const fs::path& to)
    {
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0)
            return Error::fromSyscall("lstat", errno);
        if (S_ISREG(st.st_mode))
            return copyFile(from, to, st);
        if (S_ISLNK(st.st_mode))
            return copyLink(from, to, st);
        if (S_ISDIR(st.st_mode))
            return copyFolder(from, to, st);
        return Error::withCode("copy", EOPNOTSUPP, "not a file, folder or link: " + from.string());
    }

    static void keepOwner(int fd, const fs::path& to, const struct stat& st, bool link)
    {
        // Only a privileged process may give files away; for anyone else the copy is simply ours.
        if (::geteuid() != 0)
            return;
        if (fd >= 0)
            (void)::fchown(fd, st.st_uid, st.st_gid);
        else if (link)
            (void)::lchown(to.c_str(), st.st_uid, st.st_gid);
        else
            (void)::chown(to.c_str(), st.st_uid, st.st_gid);
    }

    Result<void> copyFile(const fs::path& from, const fs::path& to, const struct stat& st)
    {
        int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0)
            return Error::fromSyscall("open", errno);
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            int e = errno;
            ::close(in);
            return Error::fromSyscall("create copy", e);
        }
        created();
        auto fail = [&](const char* operation, int code) -> Result<void> {
            ::close(in);
            ::close(out);
            return Error::fromSyscall(operation, code);
        };

        std::vector<char> buffer(kChunk);
        for (;;) {
            ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail("read", errno);
            }
            if (n == 0)
                break;
            if (int e = writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                return fail("write", e);
            m_copied += static_cast<std::uint64_t>(n);
            if (m_options.afterChunk)
                if (int e = m_options.afterChunk(m_copied))
                    return fail("write", e);
        }

        keepOwner(out, to, st, false);
        if (::fchmod(out, st.st_mode & 07777) != 0)
            return fail("fchmod", errno);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0)
            return fail("futimens", errno);
        // The copy must be on the disk before the source may go.
        if (::fsync(out) != 0)
            return fail("fsync", errno);
        ::close(in);
        if (::close(out) != 0 && errno != EINTR)
            return Error::fromSyscall("close", errno);
        return {};
    }

    Result<void> copyLink(const fs::path& from, const fs::path& to, const struct stat& st)
    {
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        for (;;) {
            ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
            if (n < 0)
                return Error::fromSyscall("readlink", errno);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2); // the link changed meanwhile
        }
        if (::symlink(target.c_str(), to.c_str()) != 0)
            return Error::fromSyscall("symlink", errno);
        created();
        keepOwner(-1, to, st, true);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return Error::fromSyscall("utimensat", errno);
        return {};
    }

    Result<void> copyFolder(const fs::path& from, const fs::path& to, const struct stat& st)
    {
        // Owner-writable while it fills; its own mode and times are set once its entries are in.
        if (::mkdir(to.c_str(), 0700) != 0)
            return Error::fromSyscall("mkdir", errno);
        created();
        std::vector<std::string> names;
        if (int e = listFolder(from, names))
            return Error::fromSyscall("opendir", e);
        for (const auto& name : names)
            KORVEL_TRY(copy(from / name, to / name));
        keepOwner(-1, to, st, false);
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0)
            return Error::fromSyscall("chmod", errno);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
            return Error::fromSyscall("utimensat", errno);
        return {};
    }

    const SafeMoveOptions& m_options;
    std::uint64_t m_copied = 0;
    int m_depth = 0;
    bool m_createdRoot = false;
};

// Whether `inner` would lie inside the folder `outer` (another file system mounted inside it).
bool isInside(const fs::path& inner, const fs::path& outer)
{
    std::error_code ec;
    const fs::path o = fs::canonical(outer, ec);
    if (ec)
        return false;
    const fs::path i = fs::weakly_canonical(inner.has_parent_path() ? inner.parent_path() : fs::path("."), ec);
    if (ec)
        return false;
    return std::mismatch(o.begin(), o.end(), i.begin(), i.end()).first == o.end();
}

void syncFolder(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Result<void> moveAcrossDevices(const fs::path& from, const fs::path& to, const SafeMoveOptions& options)
{
    struct stat source {};
    if (::lstat(from.c_str(), &source) != 0)
        return Error::fromSyscall("lstat", errno);
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0)
        return Error::fromSyscall("rename", EEXIST);
    KORVEL_TRY(checkCopyable(from));
    if (S_ISDIR(source.st_mode) && isInside(to, from))
        return Error::fromSyscall("rename", EINVAL); // a folder cannot go inside itself

    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    // At most 200 bytes of the name, so that the temporary name stays within NAME_MAX (255).
    const std::string name = to.filename().string().substr(0, 200);

    // A hidden name of our own in the destination folder. A clash on that name (someone else's file)
    // means another name; anything the failed copy did create under our name is removed again.
    Result<void> copied = Error::fromSyscall("create copy", EEXIST);
    fs::path temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder / ("." + name + ".move-" + tempNameSuffix());
        Copier copier(options);
        copied = copier.copy(from, temp);
        if (copied.ok())
            break;
        if (copier.createdRoot()) {
            removeTree(temp);
            return copied;
        }
        if (copied.error().code() != EEXIST)
            return copied;
    }
    if (!copied.ok())
        return copied;

    if (int e = renameNoReplace(temp, to)) {
        removeTree(temp);
        return Error::fromSyscall("rename", e);
    }
    syncFolder(folder);

    if (int e = removeTree(from)) {
        // A file whose unlink failed is still whole at the source: take the copy back so only one is
        // left. A folder may already be partly gone: the complete copy stays.
        if (!S_ISDIR(source.st_mode))
            ::unlink(to.c_str());
        return Error::fromSyscall("remove source", e);
    }
    if (from.has_parent_path())
        syncFolder(from.parent_path());
    return {};
}

} // namespace

Result<void> safeMove(const fs::path& from, const fs::path& to, const SafeMoveOptions& options)
{
    int e = renameNoReplace(from, to);
    if (e == 0)
        return {};
    if (e != EXDEV)
        return Error::fromSyscall("rename", e);
    if (options.crossDevice == CrossDevice::Refuse)
        return Error::fromSyscall("copy", EXDEV);
    return moveAcrossDevices(from, to, options);
}

} // namespace korvel
