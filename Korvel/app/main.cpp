// The entry of plumeta-app, the application with every mode, which plumeta hands every start but
// the listing and the help to: the arguments are copied before the toolkit sees them (it would take
// some for itself), then the entry point runs the first mode whose flag is given, or the application.

#include "Korvel/app/AppController.h"
#include "Korvel/app/CommandLine.h"
#include "Korvel/app/Entry.h"
#include "Korvel/platform/IconDesktop.h"

int main(int argc, char** argv)
{
    const korvel::CommandLine args(argc, argv);
    // Icon positions go to the store of whatever draws the desktop's icons; the X server says who.
    korvel::IconDesktops::useDesktopWindowFinder(&korvel::IconDesktops::desktopWindowOwner);
    return korvel::Entry::run(args, &korvel::runInteractive);
}
