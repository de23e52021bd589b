#pragma once
// Errors of the application's own domain, the module word "Korvel" with a code: 1 an update check
// refused during a clean, 2 and 3 the thank-you film's video writer failing or not completing, 4 a
// sound-track copy that did not complete.

#include <stdexcept>
#include <string>

namespace korvel {

class KorvelError : public std::runtime_error {
public:
    explicit KorvelError(int code) : std::runtime_error("Korvel error " + std::to_string(code)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace korvel
