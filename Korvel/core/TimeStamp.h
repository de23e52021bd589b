#pragma once
// ISO 8601 time stamps to the second, as logs and Trash info files write them.

#include <ctime>
#include <string>

namespace korvel::TimeStamp {

// "2026-12-19T04:05:20Z": the instant in UTC.
std::string utc(std::time_t t);
// "2026-12-19T05:05:20": the instant in the process's local time zone, no zone written.
std::string local(std::time_t t);

} // namespace korvel::TimeStamp
