#include "Korvel/fileops/Positions.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/platform/FinderScripts.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace korvel::FileOps {

namespace {

std::optional<long long> whole(float v)
{
    // Whole points are 32-bit in the layout store; anything beyond is no desktop position.
    constexpr float limit = 2147483520.0f; // the largest float below 2^31
    if (!std::isfinite(v) || v > limit || v < -limit)
        return std::nullopt;
    return std::llround(v);
}

} // namespace

std::vector<std::vector<std::string>> positionBatches(const std::vector<IconPosition>& positions, std::size_t perRun)
{
    // However many icons a run may take, its arguments stay far below the system's limit for the
    // arguments of one program.
    constexpr std::size_t maxRunBytes = 512 * 1024;
    std::vector<std::vector<std::string>> batches;
    std::vector<std::string> args;
    std::size_t pairs = 0; // of this run, those left out included
    std::size_t bytes = 0;
    auto endRun = [&] {
        if (!args.empty())
            batches.push_back(std::move(args));
        args.clear();
        pairs = 0;
        bytes = 0;
    };
    for (const auto& [path, point] : positions) {
        std::string item = path.string();
        const std::size_t size = item.size() + 26;
        if (pairs == perRun || (!args.empty() && bytes + size > maxRunBytes))
            endRun();
        ++pairs;
        auto x = whole(point.x);
        auto y = whole(point.y);
        if (!x || !y)
            continue;
        args.push_back(std::move(item));
        args.push_back(std::to_string(*x));
        args.push_back(std::to_string(*y));
        bytes += size;
    }
    endRun();
    return batches;
}

void setPositions(std::vector<IconPosition> positions, std::function<void(std::optional<std::string>)> done)
{
    setPositions(std::move(positions), FinderScripts::positionBatch, std::move(done));
}

void setPositions(std::vector<IconPosition> positions, std::size_t perRun,
                  std::function<void(std::optional<std::string>)> done)
{
    dispatch::global([positions = std::move(positions), perRun, done = std::move(done)] {
        std::optional<std::string> lastError;
        for (const auto& args : positionBatches(positions, perRun)) {
            ScriptAnswer answer = osascript(FinderScripts::positionScript, args);
            if (answer.error)
                lastError = answer.error;
        }
        dispatch::main([done, lastError] { done(lastError); });
    });
}

} // namespace korvel::FileOps
