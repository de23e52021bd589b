/*
 * Reads a whole regular file into a string under a size cap, and measures JSON nesting in one pass
 * with a counter instead of recursion. Type and size are taken from the opened descriptor, so they
 * describe the very file that is then read. That size only sets the first buffer: the loop goes on
 * until end of file or one byte past the limit.
 */
#include "Korvel/core/ReadFile.h"

#include "Korvel/core/Fd.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

Result<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t limit)
{
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return Error::fromSyscall("open", errno);
    auto fail = [](int code) -> Result<std::string> { return Error::fromSyscall("read", code); };
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return fail(EFBIG);
    std::string out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    for (;;) {
        // With limit 10 and a 10-byte file the buffer grows to 11: a read of 0 ends the loop,
        // while an eleventh byte makes have 11 and gives EFBIG below.
        if (have == out.size()) {
            if (out.size() >= limit + 1)
                break;
            out.resize(std::min<std::uint64_t>(limit + 1, out.size() + 65536)); // it grew meanwhile
        }
        ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have > limit)
        return Error::fromSyscall("read", EFBIG);
    out.resize(have);
    return out;
}

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

} // namespace korvel
