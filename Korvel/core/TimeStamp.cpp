#include "Korvel/core/TimeStamp.h"

#include <array>

namespace korvel::TimeStamp {

namespace {

std::string format(const std::tm& tm, const char* pattern)
{
    std::array<char, 32> buf {};
    std::strftime(buf.data(), buf.size(), pattern, &tm);
    return buf.data();
}

} // namespace

std::string utc(std::time_t t)
{
    std::tm tm {};
    ::gmtime_r(&t, &tm);
    return format(tm, "%Y-%m-%dT%H:%M:%SZ");
}

std::string local(std::time_t t)
{
    std::tm tm {};
    ::localtime_r(&t, &tm);
    return format(tm, "%Y-%m-%dT%H:%M:%S");
}

} // namespace korvel::TimeStamp
