// The record is read with GLib's own reader of the bookmark format (the library that writes it),
// so the desktop read needs no GUI toolkit.

#include "Korvel/platform/UsageSource.h"

#include "Korvel/core/ReadFile.h"
#include "Korvel/core/TimeStamp.h"
#include "Korvel/platform/XdgDirs.h"

#include <glib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korvel::UsageSource {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// Stamps before this are the record's way of saying "never" (GLib writes -1 as 1969-12-31).
constexpr std::int64_t earliestMeaningfulStamp = 86400;
// A record larger than this is not one the desktop wrote.
constexpr std::uint64_t largestRecord = 256 * 1024 * 1024;
// Stamps after this (2200-01-01) are damage: they would overflow the clock's nanoseconds.
constexpr std::int64_t latestMeaningfulStamp = 7258118400;
// Use counts are summed over programs; no real record comes near this.
constexpr long long maxCount = 1000000000;

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, Freer<GBookmarkFile, g_bookmark_file_free>>;
using DateTime = std::unique_ptr<GDateTime, Freer<GDateTime, g_date_time_unref>>;
void freeStrings(char** v) { g_strfreev(v); }
using Strings = std::unique_ptr<char*, Freer<char*, freeStrings>>;
void freeString(char* s) { g_free(s); }
using String = std::unique_ptr<char, Freer<char, freeString>>;

std::optional<Clock::time_point> instantOf(GDateTime* t)
{
    if (!t)
        return std::nullopt;
    const std::int64_t us = g_date_time_to_unix(t) * 1000000 + g_date_time_get_microsecond(t);
    if (us / 1000000 < earliestMeaningfulStamp || us / 1000000 > latestMeaningfulStamp)
        return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(us)));
}

// The local calendar day of an instant, as a day number, in the process's time zone.
long long localDay(Clock::time_point t)
{
    const std::tm tm = TimeStamp::localFields(t);
    // Days from a fixed civil date, independent of time-zone offsets.
    int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// The path bytes a URI names; none for anything but a file on this host.
std::optional<std::string> localPathOf(const char* uri)
{
    char* host = nullptr;
    String path(g_filename_from_uri(uri, &host, nullptr));
    String hostName(host);
    if (!path || (hostName && std::string_view(hostName.get()) != "localhost"))
        return std::nullopt;
    return std::string(path.get());
}

struct Bookmark {
    std::vector<Clock::time_point> stamps;
    long long count = 0;
};

UsageRecord estimate(const Bookmark& b)
{
    UsageRecord out;
    if (b.stamps.empty())
        return out;
    auto [first, last] = std::minmax_element(b.stamps.begin(), b.stamps.end());
    out.lastUsed = *last;
    std::set<long long> days;
    for (auto t : b.stamps)
        days.insert(localDay(t));
    long long span = localDay(*last) - localDay(*first) + 1;
    long long byCount = std::min(b.count, span);
    out.days = static_cast<int>(std::max<long long>(static_cast<long long>(days.size()), byCount));
    return out;
}

} // namespace

fs::path defaultFile()
{
    return XdgDirs::dataHome(XdgDirs::home().value_or("/nonexistent")) / "recently-used.xbel";
}

UsageRecord lookup(const fs::path& file) { return lookup(file, defaultFile()); }

UsageRecord lookup(const fs::path& file, const fs::path& xbel)
{
    // Only a regular file, opened without waiting (a FIFO there would hang the desktop read).
    auto text = readRegularFile(xbel, largestRecord);
    if (!text.ok())
        return {};
    return lookupIn(file, text.value());
}

UsageRecord lookupIn(const fs::path& file, std::string_view text)
{
    std::set<std::string> wanted { fs::absolute(file).lexically_normal().string() };
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(file, ec);
    if (!ec)
        wanted.insert(canonical.string());
    BookmarkFile record(g_bookmark_file_new());
    if (!g_bookmark_file_load_from_data(record.get(), text.data(), text.size(), nullptr))
        return {};
    Bookmark merged;
    bool matched = false;
    Strings uris(g_bookmark_file_get_uris(record.get(), nullptr));
    for (char** uri = uris.get(); uri && *uri; ++uri) {
        auto path = localPathOf(*uri);
        if (!path || !wanted.count(fs::path(*path).lexically_normal().string()))
            continue;
        matched = true;
        for (auto get : { g_bookmark_file_get_added_date_time, g_bookmark_file_get_modified_date_time,
                          g_bookmark_file_get_visited_date_time })
            if (auto t = instantOf(get(record.get(), *uri, nullptr)))
                merged.stamps.push_back(*t);
        Strings apps(g_bookmark_file_get_applications(record.get(), *uri, nullptr, nullptr));
        for (char** app = apps.get(); app && *app; ++app) {
            guint count = 0;
            GDateTime* stamp = nullptr;
            if (!g_bookmark_file_get_application_info(record.get(), *uri, *app, nullptr, &count, &stamp, nullptr))
                continue;
            if (auto t = instantOf(stamp))
                merged.stamps.push_back(*t);
            merged.count = std::min(maxCount, merged.count + static_cast<long long>(count));
        }
    }
    if (!matched)
        return {};
    return estimate(merged);
}

} // namespace korvel::UsageSource
