/*
 * Builds Error values and turns them into text: the factories fill in operation, code and detail,
 * message() picks the main text, and describe() joins it with the rest.
 */
#include "Korvel/core/Result.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace korvel {

Error Error::fromSyscall(std::string_view operation, int code)
{
    Error e;
    e.m_operation = std::string(operation);
    e.m_code = code;
    return e;
}

Error Error::withCode(std::string_view operation, int code, std::string detail)
{
    Error e = fromSyscall(operation, code);
    e.m_detail = std::move(detail);
    return e;
}

Error Error::withMessage(std::string_view operation, std::string detail)
{
    Error e;
    e.m_operation = std::string(operation);
    e.m_detail = std::move(detail);
    return e;
}

std::string Error::message() const
{
    if (m_code != 0)
        return errnoText(m_code);
    return m_detail;
}

std::string Error::describe() const
{
    std::string text = m_operation;
    std::string what = message();
    if (!what.empty()) {
        if (!text.empty())
            text += ": ";
        text += what;
    }
    // With a code of 0, message() has already returned the detail, so adding it here would print
    // it twice: withCode("remove source", 0, "a/b") gives "remove source: a/b".
    if (m_code != 0 && !m_detail.empty())
        text += " (" + m_detail + ")";
    return text;
}

std::string errnoText(int code)
{
    // strerrordesc_np is glibc's table of English descriptions: thread-safe and never translated,
    // unlike strerror, whose text follows LC_MESSAGES.
    if (const char* text = ::strerrordesc_np(code))
        return text;
    // Reached when glibc has no description for the number, so 9999 gives "Unknown error 9999".
    return "Unknown error " + std::to_string(code);
}

namespace detail {
// Must not return: the accessors of Result go straight on to read the value or error they have
// just found missing.
void badResultAccess(const char* what)
{
    std::fprintf(stderr, "korvel::Result: %s\n", what);
    std::abort();
}
} // namespace detail

} // namespace korvel
