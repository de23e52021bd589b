/*
 * Prepares files and folders with fixed modification dates, switches the immutable flag through
 * the Linux inode flag calls, and records which paths are asked for reading. The spy hooks in when
 * it is constructed, so it must exist before the code it watches runs.
 */
#include "DeskFiles.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::desktoptest {

namespace fs = std::filesystem;

void makeFile(const fs::path& p, const std::string& content, Clock::time_point modified)
{
    writeTestFile(p, content);
    // The date is set last because writing the content renews it.
    setModified(p, modified);
}

void makeFolder(const fs::path& p, Clock::time_point modified)
{
    fs::create_directories(p);
    setModified(p, modified);
}

namespace {

bool setImmutable(const fs::path& p, bool on)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer.
    int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that changing the immutable bit leaves the others as
    // they are.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

Immutable::Immutable(const fs::path& p) : m_path(p), m_ok(setImmutable(p, true)) {}

Immutable::~Immutable()
{
    // Always try, even when setting seemed to fail: a flag left on would keep the test folder.
    setImmutable(m_path, false);
}

ReadSpy::ReadSpy(std::set<fs::path> deny)
    : m_deny(std::move(deny))
    , m_hook([this](const fs::path& p) {
        std::lock_guard lock(m_mutex);
        m_asked.insert(p);
        // A refused path is recorded as well, so asked() tells of the attempt and not of its
        // success.
        return m_deny.count(p) > 0;
    })
{
}

bool ReadSpy::asked(const fs::path& p) const
{
    std::lock_guard lock(m_mutex);
    return m_asked.count(p) > 0;
}

bool ReadSpy::askedBelow(const fs::path& folder) const
{
    std::lock_guard lock(m_mutex);
    // The closing slash keeps "/d/foobar" from counting as something below "/d/foo".
    const std::string prefix = folder.string() + "/";
    for (const auto& p : m_asked)
        if (p == folder || p.string().starts_with(prefix))
            return true;
    return false;
}

} // namespace korvel::desktoptest
