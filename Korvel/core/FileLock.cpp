/*
 * Opens or creates the lock file, blocks in flock until the lock is exclusive, and hands the
 * descriptor to the returned FileLock.
 */
#include "Korvel/core/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvel {

Result<FileLock> FileLock::exclusive(const std::filesystem::path& lockFile)
{
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::fromSyscall("open lock", errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // close() may overwrite errno, so the flock error is saved first.
            int e = errno;
            ::close(fd);
            return Error::fromSyscall("flock", e);
        }
    }
    return FileLock(fd);
}

} // namespace korvel
