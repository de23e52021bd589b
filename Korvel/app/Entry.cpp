#include "Korvel/app/Entry.h"

#include "Korvel/app/Modes.h"
#include "Korvel/app/Usage.h"

#include <fmt/core.h>

#include <cstdio>
#include <exception>
#include <string>

namespace korvel::Entry {

static void printError(const std::string& what)
{
    std::string line = "plumeta: " + what;
    // One line: a description with line breaks of its own would read as several messages.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

int run(const CommandLine& args, const std::function<int(const CommandLine&)>& interactive)
{
    auto verdict = Usage::check(args);
    if (verdict.kind == Usage::Verdict::Kind::help) {
        std::fputs(Usage::helpText().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (verdict.kind == Usage::Verdict::Kind::error) {
        std::fputs(verdict.message.c_str(), stderr);
        std::fflush(stderr);
        return Usage::usageStatus;
    }
    try {
        for (const auto& row : modes::table()) {
            if (auto status = row.run(args))
                return *status;
        }
    } catch (const std::exception& e) {
        printError(e.what());
        return 1;
    } catch (...) {
        printError("error desconocido");
        return 1;
    }
    // A mode the program knows but whose row is not part of this build must not start the
    // application in its place.
    for (const auto& flag : Usage::flags())
        if (flag.mode && args.has(flag.name)) {
            printError(fmt::format("el modo {} aún no está disponible en esta versión.", flag.name));
            return unavailableStatus;
        }
    return interactive(args);
}

} // namespace korvel::Entry
