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

std::vector<std::vector<std::string>> positionBatches(const std::vector<IconPosition>& positions)
{
    std::vector<std::vector<std::string>> batches;
    for (std::size_t from = 0; from < positions.size(); from += FinderScripts::positionBatch) {
        const std::size_t to = std::min(positions.size(), from + FinderScripts::positionBatch);
        std::vector<std::string> args;
        for (std::size_t i = from; i < to; ++i) {
            auto x = whole(positions[i].second.x);
            auto y = whole(positions[i].second.y);
            if (!x || !y)
                continue;
            args.push_back(positions[i].first.string());
            args.push_back(std::to_string(*x));
            args.push_back(std::to_string(*y));
        }
        if (!args.empty())
            batches.push_back(std::move(args));
    }
    return batches;
}

void setPositions(std::vector<IconPosition> positions, std::function<void(std::optional<std::string>)> done)
{
    dispatch::global([positions = std::move(positions), done = std::move(done)] {
        std::optional<std::string> lastError;
        for (const auto& args : positionBatches(positions)) {
            ScriptAnswer answer = osascript(FinderScripts::positionScript, args);
            if (answer.error)
                lastError = answer.error;
        }
        dispatch::main([done, lastError] { done(lastError); });
    });
}

} // namespace korvel::FileOps
