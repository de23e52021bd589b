#pragma once
// Writing a whole buffer to a descriptor: write(2) may take less than it was given, or be interrupted
// by a signal before it took anything.

#include <string_view>

namespace korvel {

// Writes every byte of `bytes` to `fd`, again after a short or interrupted write. 0 when all was
// written, else the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

} // namespace korvel
