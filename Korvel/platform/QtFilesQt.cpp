/*
 * Opens a path by its raw bytes and passes the descriptor to a QFile.
 */
#include "Korvel/platform/QtFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace korvel::QtFiles {

std::unique_ptr<QFile> openForReading(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle makes the QFile close the descriptor; if open() fails, that is still our
    // job.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

} // namespace korvel::QtFiles
