/*
 * Measures how long a desktop read and the following sprite build take, and prints a summary of
 * the entries in between. The application and screens are set up before the first clock starts, so
 * their cost is not counted. The entries from the read feed both the summary lines and the build,
 * whose result arrives through a callback while the main queue is being run.
 */
#include "Korvel/app/ReadTiming.h"

#include "Korvel/app/HeadlessApp.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/platform/ScreensQt.h"
#include "Korvel/stage/SpriteFactory.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace korvel::ReadTiming {

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot distort an interval.
double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Flushes each line, so the read's figures are visible while the sprites are still being built.
void printLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

std::string itemsLine(std::size_t count, double seconds)
{
    return fmt::format("items {} finder {:.2f}s", count, seconds);
}

std::string kindsLine(const std::vector<DesktopEntry>& entries)
{
    std::map<std::string, int, text::Less> counts;
    for (const auto& entry : entries)
        ++counts[std::string(entry.kind.title())];
    std::string out = "[";
    for (const auto& [title, count] : counts) {
        // The opening bracket is already there, so a size above 1 means an entry precedes this
        // one; no entries at all gives "[]".
        if (out.size() > 1)
            out += ", ";
        out += fmt::format("(key: \"{}\", value: {})", title, count);
    }
    return out + "]";
}

std::string countsLine(const std::vector<DesktopEntry>& entries)
{
    // The three counts are independent: one entry can add to several of them.
    auto count = [&](auto pred) { return std::count_if(entries.begin(), entries.end(), pred); };
    return fmt::format("left alone {} not on disk {} icloud {}",
                       count([](const DesktopEntry& e) { return e.protectedReason.has_value(); }),
                       count([](const DesktopEntry& e) { return e.missing; }),
                       count([](const DesktopEntry& e) { return e.iCloud; }));
}

std::string totalLine(const std::vector<DesktopEntry>& entries)
{
    double bytes = 0;
    for (const auto& entry : entries)
        bytes += static_cast<double>(entry.bytes);
    // Decimal gigabytes: 1234000000 bytes print as 1.2.
    return fmt::format("total GB {:.1f}", bytes / 1e9);
}

std::string spritesLine(std::size_t count, double seconds)
{
    return fmt::format("sprites {} {:.2f}s", count, seconds);
}

std::optional<int> mode(const CommandLine& args)
{
    if (!args.has("--read-test"))
        return std::nullopt;
    auto app = HeadlessApp::ensure(args);
    Screens::useGuiApplication();
    auto screens = Screens::all();
    // Must come before front(), which is undefined on an empty vector.
    if (screens.empty())
        throw std::runtime_error("no hay ninguna pantalla cuyo escritorio leer");

    auto t0 = Clock::now();
    auto entries = DesktopReader::read(screens.front());
    printLine(itemsLine(entries.size(), secondsSince(t0)));
    printLine(kindsLine(entries));
    printLine(countsLine(entries));
    printLine(totalLine(entries));

    auto t1 = Clock::now();
    // Serves as both result and finished flag; being optional, it lets a build of zero sprites end
    // the wait too.
    std::optional<std::size_t> built;
    SpriteFactory::build(entries, [](int) {}, [&built](std::vector<SpriteFactory::Sprite> sprites) { built = sprites.size(); });
    // Runs main-queue work in slices of 20 ms until the callback has stored the count. The
    // callback holds a reference to a local, so the function must not return earlier.
    while (!built)
        dispatch::runMainFor(std::chrono::milliseconds(20));
    printLine(spritesLine(*built, secondsSince(t1)));
    return 0;
}

} // namespace korvel::ReadTiming
