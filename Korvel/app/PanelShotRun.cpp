#include "Korvel/app/PanelShotRun.h"

#include "Korvel/app/HeadlessApp.h"
#include "Korvel/offline/PanelShot.h"

#include <QApplication>

namespace korvel::PanelShotRun {

// The panel is made of widgets, so its snapshots need a QApplication of their own, on the platform
// every headless mode chooses (offscreen without a display).
std::optional<int> mode(const CommandLine& args)
{
    auto folder = args.value("--panel-shot");
    if (!folder)
        return std::nullopt;
    std::optional<QApplication> app;
    if (!QCoreApplication::instance()) {
        HeadlessApp::choosePlatformForThisProcess();
        app.emplace(HeadlessApp::toolkitArgc(), HeadlessApp::toolkitArgv(args));
        HeadlessApp::keepNumbersInCLocale();
    }
    return PanelShot::render(*folder) ? 0 : 1;
}

} // namespace korvel::PanelShotRun
