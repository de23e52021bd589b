/*
 * Prepares the process for a toolkit application object and makes one if none exists. ensure()
 * fixes the order: the environment is settled first because Qt reads QT_QPA_PLATFORM while the
 * application is constructed, and the numeric locale is reset afterwards because that construction
 * sets the user's locale.
 */
#include "Korvel/app/HeadlessApp.h"

#include "Korvel/platform/DisplayProbe.h"

#include <fmt/core.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace korvel::HeadlessApp {

Choice choosePlatform(const char* qtPlatform, const char* display, const char* waylandDisplay,
                      bool (*reachable)(const std::string&))
{
    auto set = [](const char* v) { return v && *v; };
    // An empty variable counts as unset. With a Wayland display set, DISPLAY is not even probed,
    // so a dead X server gives no warning then.
    if (set(qtPlatform) || set(waylandDisplay))
        return {};
    if (!set(display))
        return { "offscreen", std::nullopt };
    if (reachable(display))
        return {};
    return { "offscreen",
             fmt::format("plumeta: aviso: no se puede abrir la pantalla X «{}» (DISPLAY); se sigue sin pantalla.",
                         display) };
}

void choosePlatformForThisProcess()
{
    auto choice = choosePlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                 std::getenv("WAYLAND_DISPLAY"), &DisplayProbe::x11Reachable);
    if (choice.warning) {
        std::fputs((*choice.warning + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    if (choice.platform)
        ::setenv("QT_QPA_PLATFORM", choice.platform->c_str(), 1);
}

void keepNumbersInCLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

int& toolkitArgc()
{
    // Qt keeps a reference to argc and uses argv for as long as the application exists, so neither
    // may be a local.
    static int argc = 1;
    return argc;
}

char** toolkitArgv(const CommandLine& args)
{
    // Initialised by the first call; the args of later calls are ignored.
    static std::string program = args.args().empty() ? std::string("plumeta") : args.args().front();
    static char* argv[] = { program.data(), nullptr };
    return argv;
}

std::unique_ptr<QGuiApplication> ensure(const CommandLine& args)
{
    if (QCoreApplication::instance())
        return nullptr;
    choosePlatformForThisProcess();
    auto app = std::make_unique<QGuiApplication>(toolkitArgc(), toolkitArgv(args));
    keepNumbersInCLocale();
    return app;
}

} // namespace korvel::HeadlessApp
