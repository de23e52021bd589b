#include "Korvel/app/Entry.h"

#include "Korvel/app/ErrorLine.h"
#include "Korvel/app/Modes.h"
#include "Korvel/app/Usage.h"

#include <fmt/core.h>

#include <optional>

namespace korvel::Entry {

int run(const CommandLine& args, const std::function<int(const CommandLine&)>& interactive)
{
    if (auto status = Usage::answer(args))
        return *status;
    std::optional<int> ran;
    const int status = ErrorLine::runCatching([&] {
        for (const auto& row : modes::table())
            if ((ran = row.run(args)))
                return *ran;
        return 0;
    });
    // A mode ran, or one threw.
    if (ran || status != 0)
        return status;
    // A mode the program knows but whose row is not part of this build must not start the
    // application in its place.
    for (const auto& flag : Usage::flags())
        if (flag.mode && args.has(flag.name)) {
            ErrorLine::print(fmt::format("el modo {} aún no está disponible en esta versión.", flag.name));
            return unavailableStatus;
        }
    return interactive(args);
}

} // namespace korvel::Entry
