#include "Korvel/app/AlignRun.h"

#include "Korvel/app/Modes.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/fileops/Alinea.h"
#include "Korvel/fileops/ClasificaTest.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/fileops/ICloudTest.h"
#include "Korvel/platform/ScreensQt.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace korvel::AlignRun {

namespace {

// The alignment needs the screen list, which belongs to a GUI application object. Without an X
// display it uses Qt's offscreen platform.
std::unique_ptr<QGuiApplication> ensureGuiApplication(const CommandLine& args)
{
    if (QCoreApplication::instance())
        return nullptr;
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static std::string program = args.args().empty() ? std::string("plumeta") : args.args().front();
    static char* argv[] = { program.data(), nullptr };
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

std::optional<int> archiveTestMode(const CommandLine& args)
{
    auto dir = args.value("--archive-test");
    if (!dir)
        return std::nullopt;
    FileOps::historyEnabled = false;
    return modes::verdict(FileOps::clasificaTest(*dir));
}

std::optional<int> alineaMode(const CommandLine& args)
{
    if (!args.has("--alinea"))
        return std::nullopt;
    auto app = ensureGuiApplication(args);
    Screens::useGuiApplication();
    std::optional<std::pair<int, std::optional<std::string>>> result;
    FileOps::alineaEscritorio([&result](int n, std::optional<std::string> e) { result.emplace(n, std::move(e)); });
    dispatch::runMainUntil([&] { return result.has_value(); }, std::chrono::milliseconds(20));
    const auto& [count, error] = *result;
    FileOps::appendLog("alinea (--alinea): " + std::to_string(count) + " iconos " + error.value_or(""));
    if (error) {
        std::printf("No alineado: %s\n", error->c_str());
        std::fflush(stdout);
        return 1;
    }
    std::printf("%d iconos alineados\n", count);
    std::fflush(stdout);
    return 0;
}

std::optional<int> icloudTestMode(const CommandLine& args)
{
    if (!args.has("--icloud-test"))
        return std::nullopt;
    return modes::verdict(FileOps::iCloudTest());
}

} // namespace korvel::AlignRun
