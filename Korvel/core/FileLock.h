#pragma once
// An exclusive lock shared by threads and processes: flock on a lock file of its own next to the
// data it guards. Data files that are replaced by rename cannot carry the lock themselves (each
// writer would lock another inode). The kernel drops the lock when its holder dies, even by kill -9.

#include "Korvel/core/Fd.h"
#include "Korvel/core/Result.h"

#include <filesystem>

namespace korvel {

class FileLock {
public:
    // Waits for the lock on `lockFile`, creating the file (mode 0600) when it is missing.
    static Result<FileLock> exclusive(const std::filesystem::path& lockFile);

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    Fd m_fd; // closing the last descriptor releases the flock
};

} // namespace korvel
