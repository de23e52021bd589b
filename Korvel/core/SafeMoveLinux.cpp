#include "Korvel/core/SafeMove.h"

#include <cerrno>

namespace korvel {
Result<void> safeMove(const std::filesystem::path&, const std::filesystem::path&, const SafeMoveOptions&)
{
    return Error::fromSyscall("rename", ENOSYS);
}
} // namespace korvel
