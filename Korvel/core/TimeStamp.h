#pragma once
// ISO 8601 time stamps to the second, as logs and Trash info files write them.

#include <chrono>
#include <ctime>
#include <string>

namespace korvel::TimeStamp {

// The calendar fields of an instant in the process's local time zone.
std::tm localFields(std::chrono::system_clock::time_point t);

// "2026-12-19T04:05:20Z": the instant in UTC.
std::string utc(std::time_t t);
// "2026-12-19T05:05:20": the instant in the process's local time zone, no zone written.
std::string local(std::time_t t);

} // namespace korvel::TimeStamp
