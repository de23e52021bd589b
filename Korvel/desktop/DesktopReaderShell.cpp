// The read that asks the desktop shell, in a file of its own: a program that only reads a folder
// (the listing) then links none of the shell's icon stores and the libraries behind them.

#include "Korvel/desktop/DesktopReader.h"

#include "Korvel/platform/DesktopShell.h"
#include "Korvel/platform/DiskImageReport.h"

namespace korvel::DesktopReader {

std::vector<DesktopEntry> read(const Screen& screen)
{
    auto setup = DesktopShell::currentSetup();
    ShellAnswer answer = setup ? DesktopShell::run(DesktopShell::desktopQuery, *setup)
                               : DesktopShell::run(DesktopShell::desktopQuery);
    if (!setup || answer.error || !answer.value)
        return read(answer, screen, {}, {});
    return read(answer, screen, setup->folder, DiskImageReport::mounted());
}

} // namespace korvel::DesktopReader
