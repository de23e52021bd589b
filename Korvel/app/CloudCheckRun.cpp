/*
 * Runs the cloud self test when its flag is present, after looking at the environment variable
 * that names the cloud folder. That look only produces a text: a missing folder is reported on
 * standard error, but the test still runs and its verdict alone gives the exit status.
 */
#include "Korvel/app/CloudCheckRun.h"

#include "Korvel/app/Modes.h"
#include "Korvel/fileops/CloudCheck.h"
#include "Korvel/platform/CloudFiles.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace korvel::CloudCheckRun {

std::optional<std::string> noCloudDrive(const char* cloudRoot)
{
    const std::string purpose = fmt::format(
        "{} puede nombrar una carpeta que haga de unidad en la nube para esta prueba.", cloudfiles::rootVariable);
    if (!cloudRoot || !*cloudRoot)
        return "Este equipo no tiene unidad en la nube (iCloud Drive), así que la prueba no puede hacerse. " + purpose;
    // With an error_code a path that cannot be examined does not throw; it simply counts as not
    // being a folder.
    std::error_code ec;
    if (!std::filesystem::is_directory(cloudRoot, ec))
        return fmt::format("La carpeta {} no existe (o no es una carpeta): {}={} no sirve de unidad en la nube. {}",
                           cloudRoot, cloudfiles::rootVariable, cloudRoot, purpose);
    return std::nullopt;
}

std::optional<int> mode(const CommandLine& args)
{
    if (!args.has("--icloud-test"))
        return std::nullopt;
    if (auto why = noCloudDrive(std::getenv(cloudfiles::rootVariable))) {
        std::fputs((*why + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    return modes::verdict(FileOps::iCloudTest());
}

} // namespace korvel::CloudCheckRun
