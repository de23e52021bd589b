/*
 * Breaks an instant into calendar fields, in UTC or the local zone, and prints them through one
 * shared strftime helper.
 */
#include "Korvel/core/TimeStamp.h"

#include <array>

namespace korvel::TimeStamp {

namespace {

std::string format(const std::tm& tm, const char* pattern)
{
    // A four-digit year needs 19 characters, 20 with the Z, plus the terminator, so 32 bytes
    // suffice.
    std::array<char, 32> buf {};
    std::strftime(buf.data(), buf.size(), pattern, &tm);
    return buf.data();
}

} // namespace

std::tm localFields(std::chrono::system_clock::time_point t)
{
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm {};
    ::localtime_r(&secs, &tm);
    return tm;
}

std::string utc(std::time_t t)
{
    std::tm tm {};
    ::gmtime_r(&t, &tm);
    return format(tm, "%Y-%m-%dT%H:%M:%SZ");
}

std::string local(std::time_t t)
{
    return format(localFields(std::chrono::system_clock::from_time_t(t)), "%Y-%m-%dT%H:%M:%S");
}

} // namespace korvel::TimeStamp
