#include "Korvel/app/AlignRun.h"

#include "Korvel/app/HeadlessApp.h"
#include "Korvel/app/Modes.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/fileops/Alinea.h"
#include "Korvel/fileops/ClasificaTest.h"
#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/fileops/ICloudTest.h"
#include "Korvel/platform/CloudFiles.h"
#include "Korvel/platform/ScreensQt.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace korvel::AlignRun {

std::optional<std::string> noCloudDrive(const char* cloudRoot)
{
    const std::string purpose = fmt::format(
        "{} puede nombrar una carpeta que haga de unidad en la nube para esta prueba.", cloudfiles::rootVariable);
    if (!cloudRoot || !*cloudRoot)
        return "Este equipo no tiene unidad en la nube (iCloud Drive), así que la prueba no puede hacerse. " + purpose;
    std::error_code ec;
    if (!std::filesystem::is_directory(cloudRoot, ec))
        return fmt::format("La carpeta {} no existe (o no es una carpeta): {}={} no sirve de unidad en la nube. {}",
                           cloudRoot, cloudfiles::rootVariable, cloudRoot, purpose);
    return std::nullopt;
}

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
    // The alignment needs the screen list, which belongs to a GUI application object.
    auto app = HeadlessApp::ensure(args);
    Screens::useGuiApplication();
    std::optional<std::pair<int, std::optional<std::string>>> result;
    FileOps::alineaEscritorio([&result](int n, std::optional<std::string> e) { result.emplace(n, std::move(e)); });
    dispatch::runMainUntil([&] { return result.has_value(); }, std::chrono::milliseconds(20));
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

std::optional<int> icloudTestMode(const CommandLine& args)
{
    if (!args.has("--icloud-test"))
        return std::nullopt;
    if (auto why = noCloudDrive(std::getenv(cloudfiles::rootVariable))) {
        std::fputs((*why + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    return modes::verdict(FileOps::iCloudTest());
}

} // namespace korvel::AlignRun
