/*
 * Runs the icon alignment as a command-line mode: it starts the operation, serves the main queue
 * until the callback has delivered, then logs and prints the outcome.
 */
#include "Korvel/app/AlignRun.h"

#include "Korvel/app/HeadlessApp.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/fileops/Alinea.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/platform/ScreensQt.h"

#include <fmt/core.h>

#include <cstdio>
#include <memory>

namespace korvel::AlignRun {

std::optional<int> mode(const CommandLine& args)
{
    if (!args.has("--alinea"))
        return std::nullopt;
    // The alignment needs the screen list, which belongs to a GUI application object.
    auto app = HeadlessApp::ensure(args);
    Screens::useGuiApplication();
    std::optional<std::pair<int, std::optional<std::string>>> result;
    // The callback writes into a local of this function, which is sound only because the wait
    // below does not return before the result is there.
    FileOps::alineaEscritorio([&result](int n, std::optional<std::string> e) { result.emplace(n, std::move(e)); });
    dispatch::runMainUntil([&] { return result.has_value(); }, std::chrono::milliseconds(20));
    // Always filled here, since the wait ends on no other condition.
    const auto& [count, error] = *result;
    FileOps::appendLog(fmt::format("alinea (--alinea): {} iconos {}", count, error.value_or("")));
    if (error) {
        fmt::print("No alineado: {}\n", *error);
        std::fflush(stdout);
        return 1;
    }
    fmt::print("{} iconos alineados\n", count);
    std::fflush(stdout);
    return 0;
}

} // namespace korvel::AlignRun
