/*
 * Swaps the shared denial hook for the object's lifetime; nested objects must end in reverse order
 * to restore it.
 */
#include "Korvel/platform/FileFactsFake.h"

namespace korvel::FileFacts {

ScopedDenial::ScopedDenial(std::function<bool(const std::filesystem::path&)> deny)
    : m_previous(deniedForTests())
{
    deniedForTests() = std::move(deny);
}

ScopedDenial::~ScopedDenial() { deniedForTests() = std::move(m_previous); }

} // namespace korvel::FileFacts
