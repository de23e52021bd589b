/*
 * Passes the folder after the flag to the file operations' self test and returns the verdict as an
 * exit status.
 */
#include "Korvel/app/FileOpsCheckRun.h"

#include "Korvel/app/Modes.h"
#include "Korvel/fileops/FileOpsCheck.h"

namespace korvel::FileOpsCheckRun {

std::optional<int> mode(const CommandLine& args)
{
    auto dir = args.value("--fileops-test");
    if (!dir)
        return std::nullopt;
    return modes::verdict(FileOps::selfTest(*dir));
}

} // namespace korvel::FileOpsCheckRun
