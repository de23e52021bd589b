/*
 * Takes the folder given after the flag, runs the archive self test on it and returns the verdict
 * as an exit status.
 */
#include "Korvel/app/ArchiveCheckRun.h"

#include "Korvel/app/Modes.h"
#include "Korvel/fileops/ArchiveCheck.h"
#include "Korvel/fileops/HistoryLog.h"

namespace korvel::ArchiveCheckRun {

std::optional<int> mode(const CommandLine& args)
{
    auto dir = args.value("--archive-test");
    if (!dir)
        return std::nullopt;
    // Must be cleared before the test starts; nothing here sets it back.
    FileOps::historyEnabled = false;
    return modes::verdict(FileOps::clasificaTest(*dir));
}

} // namespace korvel::ArchiveCheckRun
