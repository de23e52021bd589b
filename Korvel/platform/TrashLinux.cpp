#include "Korvel/platform/Trash.h"

#include "Korvel/core/PathEncoding.h"
#include "Korvel/core/SafeMove.h"
#include "Korvel/core/TimeStamp.h"
#include "Korvel/core/WriteAll.h"
#include "Korvel/platform/XdgDirs.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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

struct Place {
    fs::path trash;   // the Trash folder (holds files/ and info/)
    fs::path topdir;  // empty for the home Trash: its Path values are absolute
};

Result<Place> trashFor(const fs::path& item, dev_t dev)
{
    fs::path home = homeTrash();
    auto homeDev = deviceOf(home);
    if (homeDev && *homeDev == dev) {
        KORVEL_TRY(ensureTrashFolders(home));
        return Place {home, {}};
    }

    std::error_code ec;
    fs::path folder = fs::canonical(item.parent_path(), ec);
    if (ec)
        return Error::fromSyscall("realpath " + item.parent_path().string(), ec.value());
    fs::path top = topdirOf(folder, dev);
    std::string uid = std::to_string(::getuid());

    // The administrator's shared ".Trash" comes first when it is set up as it must be.
    fs::path shared = top / ".Trash";
    if (auto st = lstatOf(shared); st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
        fs::path mine = shared / uid;
        if (ensureTrashFolders(mine).ok()) {
            if (auto d = deviceOf(mine); d && *d == dev)
                return Place {mine, top};
        }
    }
    fs::path mine = top / (".Trash-" + uid);
    KORVEL_TRY(ensureTrashFolders(mine));
    if (auto d = deviceOf(mine); !d || *d != dev)
        return Error::withCode("trash", EXDEV, "no Trash on the item's own disk");
    return Place {mine, top};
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

} // namespace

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

Result<fs::path> moveToTrash(const fs::path& given)
{
    std::error_code ec;
    fs::path item = given.is_absolute() ? given : fs::absolute(given, ec);
    const std::string name = item.filename().string();
    if (name.empty() || name == "." || name == "..")
        return Error::withCode("trash", EINVAL, "not a name that can go to the Trash");
    auto st = lstatOf(item);
    if (!st)
        return Error::fromSyscall("lstat", errno);

    Place place = KORVEL_TRY(trashFor(item, st->st_dev));

    std::string recorded;
    if (place.topdir.empty()) {
        recorded = item.lexically_normal().string();
    } else {
        // Relative to the topdir, so that the volume's Trash still makes sense wherever it is mounted.
        fs::path folder = fs::canonical(item.parent_path(), ec);
        if (ec)
            return Error::fromSyscall("realpath", ec.value());
        recorded = (folder / item.filename()).lexically_relative(place.topdir).string();
    }
    const std::string info = "[Trash Info]\nPath=" + PathEncoding::encode(recorded) + "\nDeletionDate=" + TimeStamp::local(std::time(nullptr)) + "\n";

    for (int n = 1; n <= kMaxSlots; ++n) {
        const std::string slot = slotName(name, n);
        const fs::path infoFile = place.trash / "info" / (slot + ".trashinfo");
        const fs::path target = place.trash / "files" / slot;
        int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Error::fromSyscall("create trashinfo", errno);
        }
        // An orphan in files/ (its .trashinfo lost) still owns its slot.
        if (lstatOf(target)) {
            ::close(fd);
            ::unlink(infoFile.c_str());
            continue;
        }
        // No fsync: it would cost a disk flush per item (milliseconds each, seconds for a desktop),
        // and after a crash an item whose record was lost still sits in files/, where nothing is
        // deleted without being looked at.
        const int written = writeAll(fd, info);
        ::close(fd);
        if (written != 0) {
            ::unlink(infoFile.c_str());
            return Error::fromSyscall("write trashinfo", written);
        }
        auto moved = safeMove(item, target, SafeMoveOptions {CrossDevice::Refuse, {}});
        if (moved.ok())
            return target;
        ::unlink(infoFile.c_str());
        if (moved.error().code() == EEXIST && lstatOf(item))
            continue;
        return moved.error();
    }
    return Error::withCode("trash", EEXIST, "no free slot in the Trash");
}

std::optional<Info> infoFor(const fs::path& trashed)
{
    auto trash = trashOfSlot(trashed);
    if (!trash)
        return std::nullopt;
    Info info;
    info.infoFile = *trash / "info" / (trashed.filename().string() + ".trashinfo");
    std::ifstream in(info.infoFile, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    bool header = false;
    std::optional<std::string> path;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[') {
            header = line == "[Trash Info]";
            continue;
        }
        if (!header)
            continue;
        if (line.rfind("Path=", 0) == 0 && !path)
            path = PathEncoding::decode(std::string_view(line).substr(5));
        else if (line.rfind("DeletionDate=", 0) == 0 && info.deletionDate.empty())
            info.deletionDate = line.substr(13);
    }
    if (!path || path->empty())
        return std::nullopt;
    fs::path original(*path);
    if (original.is_relative()) {
        fs::path top = topdirOfTrash(*trash);
        if (top.empty())
            return std::nullopt;
        original = top / original;
    }
    info.original = original.lexically_normal();
    return info;
}

Result<void> putBack(const fs::path& trashed, const fs::path& original)
{
    auto info = infoFor(trashed);
    if (!info)
        return Error::withCode("put back", ENOENT, "the Trash has no record of this item");
    if (!namesSamePlace(info->original, original))
        return Error::withCode("put back", EINVAL, "the Trash record names another place");
    KORVEL_TRY(safeMove(trashed, original));
    ::unlink(info->infoFile.c_str());
    return {};
}

} // namespace korvel::Trash
