#pragma once
// Tests only: refuse file-fact reads of chosen paths, as permission bits would for a user other
// than root. The refusal lasts as long as the object.

#include "Korvel/platform/FileFacts.h"

namespace korvel::FileFacts {

class ScopedDenial {
public:
    explicit ScopedDenial(std::function<bool(const std::filesystem::path&)> deny);
    ~ScopedDenial();
    ScopedDenial(const ScopedDenial&) = delete;
    ScopedDenial& operator=(const ScopedDenial&) = delete;

private:
    std::function<bool(const std::filesystem::path&)> m_previous;
};

} // namespace korvel::FileFacts
