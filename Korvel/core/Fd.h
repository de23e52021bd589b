/*
 * Holds one descriptor, or -1 for none; release() hands it over unclosed, while reset() closes it
 * before taking another.
 */
#pragma once
// A file descriptor closed when it goes out of scope. Move-only.

#include <unistd.h>

namespace korvel {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        // On self-move release() has already left -1 here, so reset() closes nothing and puts the
        // same descriptor back.
        reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace korvel
