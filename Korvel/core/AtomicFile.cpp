#include "Korvel/core/AtomicFile.h"

#include <cerrno>

namespace korvel {
Result<void> writeFileAtomically(const std::filesystem::path&, std::string_view)
{
    return Error::fromSyscall("write", ENOSYS);
}
Result<void> writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
} // namespace korvel
