#include "Korvel/core/WriteAll.h"

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace korvel {

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // nothing taken and no error: trying again would never end
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

} // namespace korvel
