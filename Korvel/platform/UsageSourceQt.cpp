/*
 * Works out when a file was last used, and on how many days, in one streaming pass over the
 * recent-files XML. lookup collects the spellings of the path that count as the file; each
 * bookmark whose href decodes to one of them adds its stamps and its programs' counts to a single
 * Bookmark. Once the stream has ended without error, estimate turns that into a UsageRecord. No
 * result is kept between calls.
 */
#include "Korvel/platform/UsageSource.h"
#include "Korvel/platform/QtFiles.h"

#include "Korvel/platform/XdgDirs.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

namespace korvel::UsageSource {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// Stamps before this are the record's way of saying "never" (GLib writes -1 as 1969-12-31).
constexpr std::int64_t earliestMeaningfulStamp = 86400;

std::optional<Clock::time_point> parseStamp(const QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.toString(), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    std::int64_t ms = t.toMSecsSinceEpoch();
    // Whole seconds are compared: 1969-12-31T23:59:59Z is -1000 ms, so -1 s, and reads as no
    // stamp.
    if (ms / 1000 < earliestMeaningfulStamp)
        return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)));
}

// The local calendar day of an instant, as a day number, in the process's time zone.
long long localDay(Clock::time_point t)
{
    std::time_t secs = Clock::to_time_t(t);
    std::tm tm {};
    localtime_r(&secs, &tm);
    // Days from a fixed civil date, independent of time-zone offsets.
    int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    // The year is made to start in March, so a leap day comes last and needs no special case.
    // 2024-02-29 counts as year 2023 with doy 365 and gives 739250; 2024-03-01 has doy 0 and gives
    // 739251, so neighbouring days differ by one.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// The path bytes an href names; none for anything but a local file URI.
std::optional<std::string> localPathOf(const QStringView href)
{
    QByteArray raw = href.toUtf8();
    static const QByteArray prefix = "file://";
    if (!raw.startsWith(prefix))
        return std::nullopt;
    QByteArray rest = raw.mid(prefix.size());
    if (!rest.startsWith('/')) {
        // file://host/path: only the local host.
        int slash = rest.indexOf('/');
        if (slash < 0 || (rest.left(slash) != "localhost"))
            return std::nullopt;
        rest = rest.mid(slash);
    }
    // Decoding waits until the host is split off, so an escaped slash cannot be taken for the end
    // of the host.
    QByteArray decoded = QByteArray::fromPercentEncoding(rest);
    return std::string(decoded.constData(), static_cast<std::size_t>(decoded.size()));
}

struct Bookmark {
    std::vector<Clock::time_point> stamps;
    long long count = 0;
};

UsageRecord estimate(const Bookmark& b)
{
    UsageRecord out;
    // Without a stamp there is no span to bound the use count, so the count is ignored.
    if (b.stamps.empty())
        return out;
    auto [first, last] = std::minmax_element(b.stamps.begin(), b.stamps.end());
    out.lastUsed = *last;
    std::set<long long> days;
    for (auto t : b.stamps)
        days.insert(localDay(t));
    // Stamps on 1 and 3 May with a count of 5 give 2 distinct days, a span of 3 and byCount min(5,
    // 3) = 3, so days is 3; with a count of 1 it is 2.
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
    std::set<std::string> wanted { fs::absolute(file).lexically_normal().string() };
    std::error_code ec;
    // Resolves links in the file asked for; recorded paths are only normalised as text. If this
    // fails, the absolute path alone is matched.
    fs::path canonical = fs::weakly_canonical(file, ec);
    if (!ec)
        wanted.insert(canonical.string());

    auto in = QtFiles::openForReading(xbel);
    if (!in)
        return {};
    QXmlStreamReader xml(in.get());
    Bookmark merged;
    bool matched = false;
    bool inMatch = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            const auto attrs = xml.attributes();
            if (name == u"bookmark") {
                auto path = localPathOf(attrs.value(QLatin1StringView("href")));
                inMatch = path && wanted.count(fs::path(*path).lexically_normal().string());
                if (inMatch) {
                    matched = true;
                    for (const char* key : { "added", "modified", "visited" })
                        if (auto t = parseStamp(attrs.value(QLatin1StringView(key))))
                            merged.stamps.push_back(*t);
                }
            } else if (inMatch && name == u"application") {
                if (auto t = parseStamp(attrs.value(QLatin1StringView("modified"))))
                    merged.stamps.push_back(*t);
                bool ok = false;
                long long count = attrs.value(QLatin1StringView("count")).toLongLong(&ok);
                if (ok && count > 0)
                    merged.count += count;
            }
        } else if (xml.isEndElement() && xml.name() == u"bookmark") {
            inMatch = false;
        }
    }
    // Checked after the loop, so a break in the XML behind a match still discards everything
    // gathered.
    if (xml.hasError() || !matched)
        return {};
    return estimate(merged);
}

} // namespace korvel::UsageSource
