#include "Korvel/core/SafeMove.h"

#include "Korvel/core/Fd.h"
#include "Korvel/core/TempName.h"
#include "Korvel/core/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 256 * 1024;
constexpr const char* kTempMark = ".move-";

int openDirAt(int dir, const std::string& name)
{
    return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Names of an open folder's entries, "." and ".." left out; raw bytes.
int listFolder(int folder, std::vector<std::string>& names)
{
    int copy = ::dup(folder);
    if (copy < 0)
        return errno;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        int e = errno;
        ::close(copy);
        return e;
    }
    ::rewinddir(dir);
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    int e = errno;
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return e;
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What an entry was when it was copied. Reading an entry changes none of these, any write does.
bool unchanged(const struct stat& was, const struct stat& now)
{
    return was.st_dev == now.st_dev && was.st_ino == now.st_ino && was.st_mode == now.st_mode &&
           was.st_size == now.st_size && sameTime(was.st_mtim, now.st_mtim) && sameTime(was.st_ctim, now.st_ctim);
}

// One copied entry and, for a folder, everything copied from inside it (by name, sorted).
struct Copied {
    std::string name;
    struct stat identity {};
    std::vector<Copied> children;
};

Error changed() { return Error::withMessage("changed", changedDuringMove); }

// Only files, folders and links can be copied faithfully; anything else is refused before writing.
Result<void> checkCopyable(int dir, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromSyscall("lstat", errno);
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return {};
    if (!S_ISDIR(st.st_mode))
        return Error::withCode("copy", EOPNOTSUPP, "not a file, folder or link: " + name);
    Fd folder(openDirAt(dir, name));
    if (!folder)
        return Error::fromSyscall("opendir", errno);
    std::vector<std::string> names;
    if (int e = listFolder(folder.get(), names))
        return Error::fromSyscall("opendir", e);
    for (const auto& child : names)
        KORVEL_TRY(checkCopyable(folder.get(), child));
    return {};
}

// Removes a file, a link or a whole folder; returns the first errno that stopped it, 0 when done.
int removeTree(int dir, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
    {
        Fd folder(openDirAt(dir, name));
        if (!folder)
            return errno;
        std::vector<std::string> names;
        if (int e = listFolder(folder.get(), names))
            return e;
        for (const auto& child : names)
            if (int e = removeTree(folder.get(), child))
                return e;
    }
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Extended attributes (user tags, origin URLs) and POSIX ACLs, which are attributes too. A file system
// that has no attributes of some kind, or that keeps a namespace for privileged processes, only
// costs those attributes; any other failure fails the copy.
int copyAttributes(int in, int out)
{
    std::vector<char> names(1024);
    ssize_t n;
    for (;;) {
        n = ::flistxattr(in, names.data(), names.size());
        if (n >= 0)
            break;
        if (errno == ERANGE) {
            names.resize(names.size() * 4);
            continue;
        }
        return (errno == ENOTSUP || errno == EOPNOTSUPP) ? 0 : errno;
    }
    std::vector<char> value(4096);
    for (ssize_t at = 0; at < n;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
        ssize_t size;
        for (;;) {
            size = ::fgetxattr(in, name, value.data(), value.size());
            if (size >= 0 || errno != ERANGE)
                break;
            value.resize(value.size() * 4);
        }
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EPERM || errno == EACCES)
                continue;
            return errno;
        }
        if (::fsetxattr(out, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
            if (errno == ENOTSUP || errno == EOPNOTSUPP || errno == EPERM || errno == EACCES)
                continue;
            return errno;
        }
    }
    return 0;
}

class Copier {
public:
    explicit Copier(const SafeMoveOptions& options) : m_options(options) {}

    // Whether the top entry of the copy was created (so that a failed copy has something to remove).
    bool createdRoot() const { return m_createdRoot; }

    // Takes the top entry's descriptor, which holds the flock that marks the copy as in progress.
    Fd takeRootLock() { return std::move(m_rootLock); }

    // Copies `name` in `from` (not followed when it is a link) to `toName` in `to`, which must not
    // exist, and records what was copied.
    Result<void> copy(int from, const std::string& name, int to, const std::string& toName, Copied& record)
    {
        ++m_depth;
        record.name = name;
        Result<void> r = copyEntry(from, name, to, toName, record);
        --m_depth;
        return r;
    }

private:
    void created(int fd)
    {
        if (m_depth != 1)
            return;
        m_createdRoot = true;
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            m_rootLock.reset(::dup(fd));
        }
    }

    Result<void> copyEntry(int from, const std::string& name, int to, const std::string& toName, Copied& record)
    {
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Error::fromSyscall("lstat", errno);
        if (S_ISREG(st.st_mode))
            return copyFile(from, name, to, toName, st, record);
        if (S_ISLNK(st.st_mode))
            return copyLink(from, name, to, toName, st, record);
        if (S_ISDIR(st.st_mode))
            return copyFolder(from, name, to, toName, st, record);
        return Error::withCode("copy", EOPNOTSUPP, "not a file, folder or link: " + name);
    }

    static void keepOwner(int fd, const struct stat& st)
    {
        // Only a privileged process may give files away; for anyone else the copy is simply ours.
        if (::geteuid() == 0)
            (void)::fchown(fd, st.st_uid, st.st_gid);
    }

    // Mode, attributes and times of a finished copy, in that order: an ACL set before the mode would
    // be narrowed by it, and every change before the times would move them.
    static Result<void> finish(int in, int out, const struct stat& st)
    {
        keepOwner(out, st);
        if (::fchmod(out, st.st_mode & 07777) != 0)
            return Error::fromSyscall("fchmod", errno);
        if (int e = copyAttributes(in, out))
            return Error::fromSyscall("copy attributes", e);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0)
            return Error::fromSyscall("futimens", errno);
        return {};
    }

    Result<void> copyFile(int from, const std::string& name, int to, const std::string& toName,
                          const struct stat& listed, Copied& record)
    {
        Fd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in)
            return Error::fromSyscall("open", errno);
        struct stat st {};
        if (::fstat(in.get(), &st) != 0)
            return Error::fromSyscall("fstat", errno);
        if (st.st_ino != listed.st_ino || st.st_dev != listed.st_dev)
            return changed(); // replaced between the look and the open
        Fd out(::openat(to, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out)
            return Error::fromSyscall("create copy", errno);
        created(out.get());

        std::vector<char> buffer(kChunk);
        for (;;) {
            ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Error::fromSyscall("read", errno);
            }
            if (n == 0)
                break;
            if (int e = writeAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                return Error::fromSyscall("write", e);
            m_copied += static_cast<std::uint64_t>(n);
            if (m_options.afterChunk)
                if (int e = m_options.afterChunk(m_copied))
                    return Error::fromSyscall("write", e);
        }
        struct stat after {};
        if (::fstat(in.get(), &after) != 0)
            return Error::fromSyscall("fstat", errno);
        if (!unchanged(st, after))
            return changed(); // written to while it was being read
        KORVEL_TRY(finish(in.get(), out.get(), st));
        // The copy must be on the disk before the source may go.
        if (::fsync(out.get()) != 0)
            return Error::fromSyscall("fsync", errno);
        if (::close(out.release()) != 0 && errno != EINTR)
            return Error::fromSyscall("close", errno);
        record.identity = st;
        return {};
    }

    Result<void> copyLink(int from, const std::string& name, int to, const std::string& toName,
                          const struct stat& st, Copied& record)
    {
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        for (;;) {
            ssize_t n = ::readlinkat(from, name.c_str(), target.data(), target.size());
            if (n < 0)
                return Error::fromSyscall("readlink", errno);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2); // the link changed meanwhile
        }
        if (static_cast<off_t>(target.size()) != st.st_size)
            return changed();
        if (::symlinkat(target.c_str(), to, toName.c_str()) != 0)
            return Error::fromSyscall("symlink", errno);
        created(-1);
        if (::geteuid() == 0)
            (void)::fchownat(to, toName.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(to, toName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            return Error::fromSyscall("utimensat", errno);
        record.identity = st;
        return {};
    }

    Result<void> copyFolder(int from, const std::string& name, int to, const std::string& toName,
                            const struct stat& listed, Copied& record)
    {
        Fd in(openDirAt(from, name));
        if (!in)
            return Error::fromSyscall("opendir", errno);
        struct stat st {};
        if (::fstat(in.get(), &st) != 0)
            return Error::fromSyscall("fstat", errno);
        if (st.st_ino != listed.st_ino || st.st_dev != listed.st_dev)
            return changed();
        // Owner-writable while it fills; its own mode and times are set once its entries are in.
        if (::mkdirat(to, toName.c_str(), 0700) != 0)
            return Error::fromSyscall("mkdir", errno);
        Fd out(openDirAt(to, toName));
        if (!out)
            return Error::fromSyscall("opendir", errno);
        created(out.get());
        std::vector<std::string> names;
        if (int e = listFolder(in.get(), names))
            return Error::fromSyscall("opendir", e);
        record.children.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            KORVEL_TRY(copy(in.get(), names[i], out.get(), names[i], record.children[i]));
        KORVEL_TRY(finish(in.get(), out.get(), st));
        record.identity = st;
        return {};
    }

    const SafeMoveOptions& m_options;
    std::uint64_t m_copied = 0;
    int m_depth = 0;
    bool m_createdRoot = false;
    Fd m_rootLock;
};

// Whether the source is still exactly what was copied: every entry unchanged, every folder holding
// the same names.
bool stillAsCopied(int dir, const Copied& record)
{
    struct stat now {};
    if (::fstatat(dir, record.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !unchanged(record.identity, now))
        return false;
    if (!S_ISDIR(now.st_mode))
        return true;
    Fd folder(openDirAt(dir, record.name));
    if (!folder)
        return false;
    std::vector<std::string> names;
    if (listFolder(folder.get(), names) != 0 || names.size() != record.children.size())
        return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != record.children[i].name || !stillAsCopied(folder.get(), record.children[i]))
            return false;
    }
    return true;
}

// What a removal left behind: paths relative to the moved item, and the first errno (0 when only
// changed entries were kept).
struct Leftovers {
    std::vector<std::string> paths;
    int code = 0;
    void add(const std::string& path, int e)
    {
        paths.push_back(path);
        if (!code)
            code = e;
    }
};

// Removes a copied file or link that was just found unchanged. Removing it by its name would
// remove whatever holds that name at that moment: a program that saves by writing a new file and
// renaming it over the old one could land its save between the check and the removal, and lose it.
// So the entry is first renamed to a name of our own in the same folder; a save landing later keeps
// the real name. The entry taken aside is then checked to be the one found unchanged (its change
// time moved with the rename itself) and removed; anything else is put back under its name, or,
// when that name has been taken again meanwhile, left where it is and reported.
bool removeByTakingAside(int dir, const Copied& record, const std::string& path, Leftovers& left,
                         const std::function<void()>& beforeRemove)
{
    if (beforeRemove)
        beforeRemove();
    std::string aside;
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = ".plumeta-removing-" + tempNameSuffix();
        if (::renameat2(dir, record.name.c_str(), dir, aside.c_str(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == ENOENT)
            return true;
        if (errno == EINVAL) {
            // A file system that cannot rename without replacing: removed by its name, as it was
            // checked a moment ago.
            if (::unlinkat(dir, record.name.c_str(), 0) == 0)
                return true;
            left.add(path, errno);
            return false;
        }
        if (errno != EEXIST) {
            left.add(path, errno);
            return false;
        }
        aside.clear();
    }
    if (aside.empty()) {
        left.add(path, EEXIST);
        return false;
    }
    struct stat taken {};
    const bool same = ::fstatat(dir, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0 &&
                      taken.st_dev == record.identity.st_dev && taken.st_ino == record.identity.st_ino &&
                      taken.st_mode == record.identity.st_mode && taken.st_size == record.identity.st_size &&
                      sameTime(taken.st_mtim, record.identity.st_mtim);
    if (same && ::unlinkat(dir, aside.c_str(), 0) == 0)
        return true;
    const int error = same ? errno : 0;
    if (::renameat2(dir, aside.c_str(), dir, record.name.c_str(), RENAME_NOREPLACE) == 0)
        left.add(path, error);
    else
        left.add(path.substr(0, path.rfind('/') + 1) + aside, 0);
    return false;
}

// Removes what was copied and is unchanged, children before their folder. Returns whether the entry
// is gone.
bool removeCopied(int dir, const Copied& record, const std::string& path, Leftovers& left,
                  const std::function<void()>& beforeRemove = {})
{
    struct stat now {};
    if (::fstatat(dir, record.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        left.add(path, errno);
        return false;
    }
    if (!S_ISDIR(record.identity.st_mode)) {
        if (!unchanged(record.identity, now)) {
            left.add(path, 0);
            return false;
        }
        return removeByTakingAside(dir, record, path, left, beforeRemove);
    }
    if (now.st_ino != record.identity.st_ino || now.st_dev != record.identity.st_dev) {
        left.add(path, 0);
        return false;
    }
    bool allGone = true;
    {
        Fd folder(openDirAt(dir, record.name));
        if (!folder) {
            left.add(path, errno);
            return false;
        }
        for (const Copied& child : record.children)
            allGone = removeCopied(folder.get(), child, path + "/" + child.name, left, beforeRemove) && allGone;
    }
    if (::unlinkat(dir, record.name.c_str(), AT_REMOVEDIR) != 0) {
        // A folder that still holds something already reported is not news of its own.
        if (allGone)
            left.add(path, errno == ENOTEMPTY || errno == EEXIST ? 0 : errno);
        return false;
    }
    return true;
}

std::string describeLeftovers(const Leftovers& left)
{
    std::string text;
    const std::size_t shown = std::min<std::size_t>(left.paths.size(), 3);
    for (std::size_t i = 0; i < shown; ++i)
        text += (i ? ", " : "") + left.paths[i];
    if (left.paths.size() > shown)
        text += " and " + std::to_string(left.paths.size() - shown) + " more";
    return text;
}

// The path of an open folder, as the kernel knows it.
std::optional<fs::path> pathOf(int dir)
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(dir), ec);
    if (ec)
        return std::nullopt;
    return p;
}

// Whether the folder `inner` is `outer` or lies inside it.
bool isInside(int inner, int outer)
{
    auto i = pathOf(inner);
    auto o = pathOf(outer);
    if (!i || !o)
        return false;
    return std::mismatch(o->begin(), o->end(), i->begin(), i->end()).first == o->end();
}

void syncFolder(int folder) { ::fsync(folder); }

Result<void> moveAcrossDevices(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                               const SafeMoveOptions& options)
{
    struct stat source {};
    if (::fstatat(fromDir, fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromSyscall("lstat", errno);
    struct stat existing {};
    if (::fstatat(toDir, toName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Error::fromSyscall("rename", EEXIST);
    KORVEL_TRY(checkCopyable(fromDir, fromName));
    if (S_ISDIR(source.st_mode)) {
        Fd folder(openDirAt(fromDir, fromName));
        if (folder && isInside(toDir, folder.get()))
            return Error::fromSyscall("rename", EINVAL); // a folder cannot go inside itself
    }

    // At most 200 bytes of the name, so that the temporary name stays within NAME_MAX (255).
    const std::string name = toName.substr(0, 200);

    // A hidden name of our own in the destination folder. A clash on that name (someone else's file)
    // means another name; anything the failed copy did create under our name is removed again.
    Result<void> copied = Error::fromSyscall("create copy", EEXIST);
    std::string temp;
    Copied record;
    Fd lock;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = "." + name + kTempMark + tempNameSuffix();
        record = Copied {};
        Copier copier(options);
        copied = copier.copy(fromDir, fromName, toDir, temp, record);
        lock = copier.takeRootLock();
        if (copied.ok())
            break;
        if (copier.createdRoot()) {
            removeTree(toDir, temp);
            return copied;
        }
        if (copied.error().code() != EEXIST)
            return copied;
    }
    if (!copied.ok())
        return copied;

    if (options.beforeCheck)
        options.beforeCheck();
    if (!stillAsCopied(fromDir, record)) {
        removeTree(toDir, temp);
        return changed();
    }
    if (::renameat2(toDir, temp.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) != 0) {
        int e = errno;
        removeTree(toDir, temp);
        return Error::fromSyscall("rename", e);
    }
    lock.reset();
    syncFolder(toDir);

    Leftovers left;
    if (!removeCopied(fromDir, record, fromName, left, options.beforeRemove)) {
        // A file that stayed is still whole at the source: take the copy back so only one is left.
        // A folder may already be partly gone: the complete copy stays.
        if (!S_ISDIR(source.st_mode)) {
            ::unlinkat(toDir, toName.c_str(), 0);
            return left.code ? Error::fromSyscall("remove source", left.code) : changed();
        }
        return Error::withCode("remove source", left.code, describeLeftovers(left));
    }
    syncFolder(fromDir);
    return {};
}

// A relative link made again at the destination, pointing where it pointed from the source folder.
Result<void> moveLinkAbsolute(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                              const std::string& target, const struct stat& was)
{
    auto folder = pathOf(fromDir);
    if (!folder)
        return Error::fromSyscall("readlink", ENOENT);
    const std::string absolute = (*folder / target).string();
    if (::symlinkat(absolute.c_str(), toDir, toName.c_str()) != 0)
        return Error::fromSyscall("rename", errno);
    struct stat now {};
    if (::fstatat(fromDir, fromName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !unchanged(was, now)) {
        ::unlinkat(toDir, toName.c_str(), 0);
        return changed();
    }
    if (::unlinkat(fromDir, fromName.c_str(), 0) != 0) {
        int e = errno;
        ::unlinkat(toDir, toName.c_str(), 0);
        return Error::fromSyscall("remove source", e);
    }
    return {};
}

// The relative target of a link, none for anything else (or a link with an absolute target).
std::optional<std::string> relativeLinkTarget(int dir, const std::string& name, struct stat& st)
{
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] == '/')
        return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

// The folder that holds `path` (the current folder for a bare name), opened.
Fd openParent(const fs::path& path)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool isSingleName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

} // namespace

Result<void> safeMoveAt(int fromDir, std::string_view fromNameView, int toDir, std::string_view toNameView,
                        const SafeMoveOptions& options)
{
    if (!isSingleName(fromNameView) || !isSingleName(toNameView))
        return Error::fromSyscall("rename", EINVAL);
    const std::string fromName(fromNameView);
    const std::string toName(toNameView);
    if (options.absoluteLinks) {
        struct stat st {};
        if (auto target = relativeLinkTarget(fromDir, fromName, st)) {
            struct stat folderFrom {}, folderTo {};
            bool sameDisk = ::fstat(fromDir, &folderFrom) == 0 && ::fstat(toDir, &folderTo) == 0 &&
                            folderFrom.st_dev == folderTo.st_dev;
            if (!sameDisk && options.crossDevice == CrossDevice::Refuse)
                return Error::fromSyscall("copy", EXDEV);
            return moveLinkAbsolute(fromDir, fromName, toDir, toName, *target, st);
        }
    }
    if (::renameat2(fromDir, fromName.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    int e = errno;
    if (e != EXDEV)
        return Error::fromSyscall("rename", e);
    if (options.crossDevice == CrossDevice::Refuse)
        return Error::fromSyscall("copy", EXDEV);
    return moveAcrossDevices(fromDir, fromName, toDir, toName, options);
}

Result<void> safeMove(const fs::path& fromIn, const fs::path& toIn, const SafeMoveOptions& options)
{
    const fs::path from = fromIn.has_filename() ? fromIn : fromIn.parent_path();
    const fs::path to = toIn.has_filename() ? toIn : toIn.parent_path();
    Fd fromDir = openParent(from);
    if (!fromDir)
        return Error::fromSyscall("rename", errno);
    Fd toDir = openParent(to);
    if (!toDir)
        return Error::fromSyscall("rename", errno);
    return safeMoveAt(fromDir.get(), from.filename().native(), toDir.get(), to.filename().native(), options);
}

namespace {

bool sameBytes(int a, int b)
{
    std::vector<char> x(kChunk), y(kChunk);
    for (;;) {
        ssize_t n = ::read(a, x.data(), x.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(n)) {
            ssize_t m = ::read(b, y.data() + got, static_cast<std::size_t>(n) - got);
            if (m < 0 && errno == EINTR)
                continue;
            if (m <= 0)
                return false;
            got += static_cast<std::size_t>(m);
        }
        if (n == 0) {
            char extra;
            return ::read(b, &extra, 1) == 0;
        }
        if (std::memcmp(x.data(), y.data(), got) != 0)
            return false;
    }
}

std::optional<std::string> linkTarget(int dir, const std::string& name)
{
    std::string target(4096, '\0');
    ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

// Whether every entry of the source has an identical counterpart in the copy; records the source.
bool heldByCopy(int fromDir, const std::string& name, int toDir, const std::string& toName, Copied& record)
{
    record.name = name;
    struct stat from {}, to {};
    if (::fstatat(fromDir, name.c_str(), &from, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(toDir, toName.c_str(), &to, AT_SYMLINK_NOFOLLOW) != 0 ||
        (from.st_mode & S_IFMT) != (to.st_mode & S_IFMT))
        return false;
    record.identity = from;
    if (S_ISLNK(from.st_mode)) {
        auto a = linkTarget(fromDir, name);
        return a && a == linkTarget(toDir, toName);
    }
    if (S_ISREG(from.st_mode)) {
        if (from.st_size != to.st_size)
            return false;
        Fd a(::openat(fromDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        Fd b(::openat(toDir, toName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return a && b && sameBytes(a.get(), b.get());
    }
    if (!S_ISDIR(from.st_mode))
        return false;
    Fd a(openDirAt(fromDir, name));
    Fd b(openDirAt(toDir, toName));
    if (!a || !b)
        return false;
    std::vector<std::string> names;
    if (listFolder(a.get(), names) != 0)
        return false;
    record.children.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!heldByCopy(a.get(), names[i], b.get(), names[i], record.children[i]))
            return false;
    return true;
}

} // namespace

Result<void> finishMoveAt(int fromDir, std::string_view fromNameView, int toDir, std::string_view toNameView)
{
    if (!isSingleName(fromNameView) || !isSingleName(toNameView))
        return Error::fromSyscall("rename", EINVAL);
    const std::string fromName(fromNameView);
    Copied record;
    if (!heldByCopy(fromDir, fromName, toDir, std::string(toNameView), record))
        return Error::withMessage("differs", "not the same as its copy");
    Leftovers left;
    if (!removeCopied(fromDir, record, fromName, left))
        return Error::withCode("remove source", left.code, describeLeftovers(left));
    syncFolder(fromDir);
    return {};
}

Result<void> finishMove(const fs::path& from, const fs::path& to)
{
    Fd fromDir = openParent(from);
    Fd toDir = openParent(to);
    if (!fromDir || !toDir)
        return Error::fromSyscall("rename", errno);
    return finishMoveAt(fromDir.get(), from.filename().native(), toDir.get(), to.filename().native());
}

bool isTemporaryCopyName(std::string_view name)
{
    // "." + at least one byte of the name + ".move-" + six characters
    const std::size_t mark = std::char_traits<char>::length(kTempMark);
    if (name.size() < 1 + 1 + mark + 6 || name.front() != '.')
        return false;
    const std::string_view tail = name.substr(name.size() - 6 - mark);
    if (tail.substr(0, mark) != kTempMark)
        return false;
    return std::all_of(tail.begin() + static_cast<std::ptrdiff_t>(mark), tail.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

std::size_t removeAbandonedCopies(int folder)
{
    std::vector<std::string> names;
    if (listFolder(folder, names) != 0)
        return 0;
    std::size_t removed = 0;
    for (const auto& name : names) {
        if (!isTemporaryCopyName(name))
            continue;
        Fd entry(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!entry)
            continue; // a link: made whole in one step, never a partial copy
        // The copying process holds this lock until its copy has its real name: taking it means
        // that process is gone.
        if (::flock(entry.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat st {}, there {};
        if (::fstat(entry.get(), &st) != 0 ||
            ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || st.st_ino != there.st_ino)
            continue;
        if (removeTree(folder, name) == 0)
            ++removed;
    }
    return removed;
}

} // namespace korvel
