#include "Korvel/platform/Trash.h"

#include "Korvel/core/Fd.h"
#include "Korvel/core/PathEncoding.h"
#include "Korvel/core/SafeMove.h"
#include "Korvel/core/TimeStamp.h"
#include "Korvel/core/WriteAll.h"
#include "Korvel/platform/XdgDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <variant>

namespace korvel::Trash {

namespace fs = std::filesystem;

namespace {

// A slot name and its ".trashinfo" must both fit in one directory entry.
constexpr std::size_t kMaxSlot = 255 - 10;
constexpr int kMaxSlots = 100000;

fs::path dataHome() { return XdgDirs::dataHome(XdgDirs::home().value_or("/")); }

std::optional<struct stat> lstatOf(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

std::optional<struct stat> statOf(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// The device a folder that may not exist yet would live on: that of its nearest existing ancestor.
std::optional<dev_t> deviceOf(fs::path p)
{
    for (;;) {
        if (auto st = statOf(p))
            return st->st_dev;
        if (!p.has_relative_path())
            return std::nullopt;
        p = p.parent_path();
    }
}

// A folder of ours with mode 0700: made when missing; refused when it is a link, not a folder, or
// someone else's.
Result<void> ensureOwnFolder(const fs::path& p)
{
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        return Error::fromSyscall("mkdir " + p.string(), errno);
    auto st = lstatOf(p);
    if (!st)
        return Error::fromSyscall("lstat " + p.string(), errno);
    if (!S_ISDIR(st->st_mode))
        return Error::withCode("trash folder", ENOTDIR, p.string() + " is not a folder");
    if (st->st_uid != ::getuid())
        return Error::withCode("trash folder", EPERM, p.string() + " belongs to someone else");
    return {};
}

Result<void> ensureTrashFolders(const fs::path& trash)
{
    std::error_code ec;
    if (!fs::exists(trash.parent_path(), ec))
        fs::create_directories(trash.parent_path(), ec);
    KORVEL_TRY(ensureOwnFolder(trash));
    KORVEL_TRY(ensureOwnFolder(trash / "files"));
    KORVEL_TRY(ensureOwnFolder(trash / "info"));
    return {};
}

// The mount point of the file system that holds `folder` (an existing folder, links resolved).
fs::path topdirOf(const fs::path& folder, dev_t dev)
{
    fs::path top = folder;
    while (top.has_relative_path()) {
        auto up = statOf(top.parent_path());
        if (!up || up->st_dev != dev)
            break;
        top = top.parent_path();
    }
    return top;
}

// The Trash folder that holds a slot, from the slot's path (<trash>/files/<slot>).
std::optional<fs::path> trashOfSlot(const fs::path& trashed)
{
    fs::path files = trashed.parent_path();
    if (files.filename() != "files" || trashed.filename().empty())
        return std::nullopt;
    return files.parent_path();
}

// The topdir a volume Trash's relative Path values start from.
fs::path topdirOfTrash(const fs::path& trash)
{
    const std::string name = trash.filename().string();
    if (name.rfind(".Trash-", 0) == 0)
        return trash.parent_path();
    if (trash.parent_path().filename() == ".Trash")
        return trash.parent_path().parent_path();
    return {};
}

bool sameFolder(const fs::path& a, const fs::path& b)
{
    auto sa = statOf(a);
    auto sb = statOf(b);
    if (sa && sb)
        return sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
    return a.lexically_normal() == b.lexically_normal();
}

bool namesSamePlace(const fs::path& recorded, const fs::path& original)
{
    fs::path r = recorded.lexically_normal();
    fs::path o = original.lexically_normal();
    if (r == o)
        return true;
    return r.filename() == o.filename() && sameFolder(r.parent_path(), o.parent_path());
}

// A folder of a Trash (the Trash itself, its files/ or info/), opened without following a link in
// its own place, and checked to be a folder of ours: so nothing swapped in after the checks above can
// redirect a move or a record.
Fd openOwnFolderAt(int at, const char* name)
{
    Fd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd && (::fstat(fd.get(), &st) != 0 || st.st_uid != ::getuid()))
        return Fd();
    return fd;
}

// A small regular file inside an open folder (a .trashinfo), read without following a link and
// without waiting on a FIFO.
std::optional<std::string> readRecordAt(int folder, const std::string& name)
{
    Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        if (got == text.size())
            text.resize(text.size() * 2);
    }
    text.resize(got);
    return text;
}

std::optional<Info> parseInfo(std::string_view text, const fs::path& trash, fs::path infoFile)
{
    Info info;
    info.infoFile = std::move(infoFile);
    bool header = false;
    std::optional<std::string> path;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            header = line == "[Trash Info]";
            continue;
        }
        if (!header)
            continue;
        if (line.starts_with("Path=") && !path)
            path = PathEncoding::decode(line.substr(5));
        else if (line.starts_with("DeletionDate=") && info.deletionDate.empty())
            info.deletionDate = std::string(line.substr(13));
    }
    if (!path || path->empty())
        return std::nullopt;
    fs::path original(*path);
    if (original.is_relative()) {
        fs::path top = topdirOfTrash(trash);
        if (top.empty())
            return std::nullopt;
        original = top / original;
    }
    info.original = original.lexically_normal();
    return info;
}

Error noRecord() { return Error::withCode("put back", ENOENT, "the Trash has no record of this item"); }

// Records that a process killed between creating and writing them left empty, older than this:
// no writer takes that long between the two steps.
constexpr std::time_t kAbandonedRecordAge = 60;

} // namespace

struct Batch::Impl {
    // The folder items come from or go back to, opened once per batch.
    struct Folder {
        Fd fd;
        int error = 0;
        std::optional<fs::path> canonical; // links resolved, for a volume Trash's relative paths
    };
    // A Trash with its two folders open.
    struct Place {
        fs::path trash;
        fs::path topdir; // empty for the home Trash: its Path values are absolute
        Fd files;
        Fd info;
        bool tmpFiles = true; // whether records can be written unnamed and then linked into place
    };

    fs::path home = homeTrash();
    std::optional<std::optional<dev_t>> homeDevice;
    std::map<std::string, Folder> folders;
    std::map<dev_t, std::variant<Place, Error>> places;     // by the device of the items
    std::map<std::string, std::optional<Place>> slotTrashes; // by the Trash a slot path names

    Folder& folder(const fs::path& path)
    {
        auto [it, fresh] = folders.try_emplace(path.string());
        if (fresh) {
            it->second.fd = Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!it->second.fd)
                it->second.error = errno;
        }
        return it->second;
    }

    Result<fs::path> canonicalOf(Folder& f, const fs::path& path)
    {
        if (!f.canonical) {
            std::error_code ec;
            fs::path c = fs::canonical(path, ec);
            if (ec)
                return Error::fromSyscall("realpath", ec.value());
            f.canonical = c;
        }
        return *f.canonical;
    }

    // Opens the Trash's files/ and info/ through the Trash folder, each checked to be a folder of
    // ours: 0, or the errno of the open that failed (ENOTDIR when none says).
    static int openFolders(Place& place)
    {
        Fd parent(::open(place.trash.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Fd trash = parent ? openOwnFolderAt(parent.get(), place.trash.filename().c_str()) : Fd();
        if (trash) {
            place.files = openOwnFolderAt(trash.get(), "files");
            place.info = openOwnFolderAt(trash.get(), "info");
        }
        return place.files && place.info ? 0 : (errno ? errno : ENOTDIR);
    }

    Result<void> open(Place& place)
    {
        KORVEL_TRY(ensureTrashFolders(place.trash));
        if (int e = openFolders(place))
            return Error::withCode("trash folder", e, place.trash.string() + " is not a folder of ours");
        return {};
    }

    Result<Place*> placeFor(dev_t dev, const fs::path& folderPath, Folder& from)
    {
        auto found = places.find(dev);
        if (found == places.end())
            found = places.emplace(dev, lookUp(dev, folderPath, from)).first;
        if (auto* error = std::get_if<Error>(&found->second))
            return *error;
        return &std::get<Place>(found->second);
    }

    std::variant<Place, Error> lookUp(dev_t dev, const fs::path& folderPath, Folder& from)
    {
        if (!homeDevice)
            homeDevice = deviceOf(home);
        if (*homeDevice && **homeDevice == dev) {
            Place p {home, {}, {}, {}};
            if (auto r = open(p); !r.ok())
                return r.error();
            return p;
        }
        auto folderReal = canonicalOf(from, folderPath);
        if (!folderReal.ok())
            return Error::fromSyscall("realpath " + folderPath.string(), folderReal.error().code());
        const fs::path top = topdirOf(folderReal.value(), dev);
        const std::string uid = std::to_string(::getuid());

        // The administrator's shared ".Trash" comes first when it is set up as it must be.
        const fs::path shared = top / ".Trash";
        if (auto st = lstatOf(shared); st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
            Place p {shared / uid, top, {}, {}};
            if (open(p).ok()) {
                if (auto d = deviceOf(p.trash); d && *d == dev)
                    return p;
            }
        }
        Place p {top / (".Trash-" + uid), top, {}, {}};
        if (auto r = open(p); !r.ok())
            return r.error();
        if (auto d = deviceOf(p.trash); !d || *d != dev)
            return Error::withCode("trash", EXDEV, "no Trash on the item's own disk");
        return p;
    }

    // The Trash that a slot's path (<trash>/files/<slot>) names, opened; none when it is not one.
    Place* slotTrash(const fs::path& trashed)
    {
        auto trash = trashOfSlot(trashed);
        if (!trash)
            return nullptr;
        auto [it, fresh] = slotTrashes.try_emplace(trash->string());
        if (fresh) {
            Place p {*trash, topdirOfTrash(*trash), {}, {}};
            if (openFolders(p) == 0)
                it->second = std::move(p);
        }
        return it->second ? &*it->second : nullptr;
    }

    // Writes a record under `name` in the info folder, never over an existing one: 0, or the errno
    // (EEXIST when the name is taken). Where the file system allows, the record is written unnamed
    // and then linked into place, so a process killed at any moment leaves no partial record.
    int writeRecord(Place& place, const std::string& name, const std::string& text)
    {
        if (place.tmpFiles) {
            Fd tmp(::openat(place.info.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
            if (tmp) {
                if (int e = writeAll(tmp.get(), text))
                    return e;
                const std::string proc = "/proc/self/fd/" + std::to_string(tmp.get());
                if (::linkat(AT_FDCWD, proc.c_str(), place.info.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    return 0;
                if (errno == EEXIST)
                    return EEXIST;
            }
            // No unnamed files here (or no /proc): created by name from now on.
            place.tmpFiles = false;
        }
        Fd fd(::openat(place.info.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd)
            return errno;
        // No fsync: it would cost a disk flush per item (milliseconds each, seconds for a desktop),
        // and after a crash an item whose record was lost still sits in files/, where nothing is
        // deleted without being looked at.
        if (int e = writeAll(fd.get(), text)) {
            ::unlinkat(place.info.get(), name.c_str(), 0);
            return e;
        }
        return 0;
    }
};

Batch::Batch() : d(std::make_unique<Impl>()) {}
Batch::~Batch() = default;

Result<fs::path> Batch::moveToTrash(const fs::path& given)
{
    std::error_code ec;
    const fs::path item = given.is_absolute() ? given : fs::absolute(given, ec);
    const std::string name = item.filename().string();
    if (name.empty() || name == "." || name == "..")
        return Error::withCode("trash", EINVAL, "not a name that can go to the Trash");
    const fs::path folderPath = item.parent_path();
    Impl::Folder& from = d->folder(folderPath);
    if (!from.fd)
        return Error::fromSyscall("lstat", from.error);
    struct stat st {};
    if (::fstatat(from.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromSyscall("lstat", errno);

    Impl::Place* place = KORVEL_TRY(d->placeFor(st.st_dev, folderPath, from));

    std::string recorded;
    if (place->topdir.empty()) {
        recorded = item.lexically_normal().string();
    } else {
        // Relative to the topdir, so that the volume's Trash still makes sense wherever it is mounted.
        auto real = d->canonicalOf(from, folderPath);
        if (!real.ok())
            return Error::fromSyscall("realpath", real.error().code());
        recorded = (real.value() / name).lexically_relative(place->topdir).string();
    }
    const std::string info = "[Trash Info]\nPath=" + PathEncoding::encode(recorded) + "\nDeletionDate=" + TimeStamp::local(std::time(nullptr)) + "\n";

    for (int n = 1; n <= kMaxSlots; ++n) {
        const std::string slot = slotName(name, n);
        const std::string record = slot + ".trashinfo";
        if (int e = d->writeRecord(*place, record, info)) {
            if (e == EEXIST)
                continue;
            return Error::fromSyscall("create trashinfo", e);
        }
        // An orphan in files/ (its .trashinfo lost) still owns its slot.
        struct stat taken {};
        if (::fstatat(place->files.get(), slot.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            ::unlinkat(place->info.get(), record.c_str(), 0);
            continue;
        }
        auto moved = safeMoveAt(from.fd.get(), name, place->files.get(), slot, SafeMoveOptions {CrossDevice::Refuse, {}});
        if (moved.ok())
            return place->trash / "files" / slot;
        ::unlinkat(place->info.get(), record.c_str(), 0);
        if (moved.error().code() == EEXIST && ::fstatat(from.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        return moved.error();
    }
    return Error::withCode("trash", EEXIST, "no free slot in the Trash");
}

std::optional<Info> Batch::infoFor(const fs::path& trashed)
{
    Impl::Place* trash = d->slotTrash(trashed);
    if (!trash)
        return std::nullopt;
    const std::string record = trashed.filename().string() + ".trashinfo";
    auto text = readRecordAt(trash->info.get(), record);
    if (!text)
        return std::nullopt;
    return parseInfo(*text, trash->trash, trash->trash / "info" / record);
}

bool Batch::isSlot(const fs::path& path)
{
    if (d->slotTrash(path))
        return true;
    auto trash = trashOfSlot(path);
    auto info = trash ? statOf(*trash / "info") : std::nullopt;
    return info && S_ISDIR(info->st_mode);
}

Result<void> Batch::putBack(const fs::path& trashed, const fs::path& original)
{
    Impl::Place* trash = d->slotTrash(trashed);
    if (!trash)
        return noRecord();
    const std::string slot = trashed.filename().string();
    const std::string record = slot + ".trashinfo";
    auto text = readRecordAt(trash->info.get(), record);
    auto info = text ? parseInfo(*text, trash->trash, {}) : std::nullopt;
    if (!info)
        return noRecord();
    if (!namesSamePlace(info->original, original))
        return Error::withCode("put back", EINVAL, "the Trash record names another place");
    const std::string name = original.filename().string();
    Impl::Folder& to = d->folder(original.parent_path());
    if (!to.fd)
        return Error::fromSyscall("rename", to.error);
    KORVEL_TRY(safeMoveAt(trash->files.get(), slot, to.fd.get(), name));
    ::unlinkat(trash->info.get(), record.c_str(), 0);
    return {};
}

fs::path homeTrash()
{
    return dataHome() / "Trash";
}

std::string slotName(std::string_view name, int n)
{
    std::string stem(name);
    std::string ext;
    if (n > 1) {
        auto dot = name.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
            stem = std::string(name.substr(0, dot));
            ext = std::string(name.substr(dot));
        }
    }
    std::string suffix = n > 1 ? " " + std::to_string(n) + ext : ext;
    if (stem.size() + suffix.size() > kMaxSlot) {
        std::size_t keep = kMaxSlot > suffix.size() ? kMaxSlot - suffix.size() : 0;
        // Cut at a character boundary: never in the middle of a UTF-8 sequence.
        while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep;
        stem.resize(std::min(keep, stem.size()));
        if (suffix.size() > kMaxSlot)
            suffix.resize(kMaxSlot);
    }
    return stem + suffix;
}

Result<fs::path> moveToTrash(const fs::path& item) { return Batch().moveToTrash(item); }

std::optional<Info> infoFor(const fs::path& trashed) { return Batch().infoFor(trashed); }

Result<void> putBack(const fs::path& trashed, const fs::path& original) { return Batch().putBack(trashed, original); }

std::size_t removeAbandonedRecords(const fs::path& folder)
{
    // The Trash that items of `folder` go to, only when it exists already.
    auto st = statOf(folder);
    if (!st)
        return 0;
    fs::path trash;
    const fs::path home = homeTrash();
    if (auto homeDev = deviceOf(home); homeDev && *homeDev == st->st_dev) {
        trash = home;
    } else {
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        if (ec)
            return 0;
        const fs::path top = topdirOf(real, st->st_dev);
        const std::string uid = std::to_string(::getuid());
        trash = lstatOf(top / ".Trash" / uid) ? top / ".Trash" / uid : top / (".Trash-" + uid);
    }
    Fd parent(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Fd info = parent ? openOwnFolderAt(parent.get(), "info") : Fd();
    if (!info)
        return 0;
    Fd listing(::openat(info.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing ? ::fdopendir(listing.release()) : nullptr;
    if (!dir)
        return 0;
    const std::time_t now = std::time(nullptr);
    std::size_t removed = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (!name.ends_with(".trashinfo") || (e->d_type != DT_REG && e->d_type != DT_UNKNOWN))
            continue;
        struct stat rs {};
        if (::fstatat(info.get(), e->d_name, &rs, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(rs.st_mode))
            continue;
        if (rs.st_size == 0 && now - rs.st_mtime >= kAbandonedRecordAge && ::unlinkat(info.get(), e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace korvel::Trash
