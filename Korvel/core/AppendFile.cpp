#include "Korvel/core/AppendFile.h"

#include "Korvel/core/WriteAll.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvel {

Result<void> appendLocked(const std::filesystem::path& path, std::string_view record)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error::fromSyscall("open", errno);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // One write per record; only a short write (a full disk) needs a second one, still under the lock.
    int err = writeAll(fd, record);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (err != 0)
        return Error::fromSyscall("write", err);
    return {};
}

} // namespace korvel
