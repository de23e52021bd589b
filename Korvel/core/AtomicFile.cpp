#include "Korvel/core/AtomicFile.h"

#include "Korvel/core/TempName.h"
#include "Korvel/core/WriteAll.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

namespace fs = std::filesystem;

int closeOnce(int fd)
{
    // Linux closes the descriptor even when close reports EINTR; never close twice.
    return ::close(fd);
}

} // namespace

Result<void> writeFileAtomically(const fs::path& path, std::string_view bytes)
{
    if (path.empty() || !path.has_filename())
        return Error::withCode("write file", EINVAL, "no file name");
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");

    // Keep the permission bits of the file being replaced; a new file gets 0666 less the umask.
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        keepMode = true;
    }

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // At most 200 bytes of the name, so that the temporary name stays within NAME_MAX (255).
        temp = folder / ("." + path.filename().string().substr(0, 200) + ".tmp-" + tempNameSuffix());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return Error::fromSyscall("open temp file", errno);
    }
    if (fd < 0)
        return Error::fromSyscall("open temp file", EEXIST);

    auto fail = [&](const char* operation, int code) -> Result<void> {
        if (fd >= 0)
            closeOnce(fd);
        ::unlink(temp.c_str());
        return Error::fromSyscall(operation, code);
    };

    if (keepMode && ::fchmod(fd, mode) != 0) // O_CREAT's mode passed through the umask
        return fail("fchmod", errno);

    if (int e = writeAll(fd, bytes))
        return fail("write", e);
    if (::fsync(fd) != 0)
        return fail("fsync", errno);
    int closing = closeOnce(fd);
    fd = -1;
    if (closing != 0 && errno != EINTR)
        return fail("close", errno);

    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("rename", errno);

    // Make the rename itself durable. The new content is in place whatever happens now, so a folder
    // that cannot be synced (some file systems refuse fsync on a directory) is not a failure.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Result<void> writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace korvel
