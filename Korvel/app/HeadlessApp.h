#pragma once
// The application object of a headless mode, and the platform it runs on.
//
// Headless modes need a QGuiApplication (screens, fonts, images) but never a display: without
// DISPLAY and WAYLAND_DISPLAY they use Qt's offscreen platform, and so they do, after one warning
// line on standard error, when DISPLAY names an X server that cannot be reached. A platform chosen
// with QT_QPA_PLATFORM is left alone.
//
// Qt only ever sees the program's name, never the command line: it would take some options for
// itself and remove them. Creating the application switches the process to the user's locale;
// numbers are kept in the C locale so that nothing printed changes with it.

#include "Korvel/app/CommandLine.h"

#include <QGuiApplication>

#include <memory>
#include <optional>
#include <string>

namespace korvel::HeadlessApp {

// The platform to use for the given environment: "offscreen", or none to leave Qt's own choice.
// `warning` receives the line to print when a stale DISPLAY made the choice.
struct Choice {
    std::optional<std::string> platform;
    std::optional<std::string> warning;
};
Choice choosePlatform(const char* qtPlatform, const char* display, const char* waylandDisplay,
                      bool (*reachable)(const std::string&));

// Makes the shared application object when there is none yet (then the caller owns it), after
// choosing the platform as above; gives null when one exists already.
std::unique_ptr<QGuiApplication> ensure(const CommandLine& args);

// Applies the choice to this process's environment, printing its warning; used before any
// application object is made (the interactive start uses its own QApplication).
void choosePlatformForThisProcess();

// Keeps formatted numbers locale-free after the toolkit has set the user's locale.
void keepNumbersInCLocale();

// The program's name for the toolkit's argv: storage that lives as long as the process.
int& toolkitArgc();
char** toolkitArgv(const CommandLine& args);

} // namespace korvel::HeadlessApp
