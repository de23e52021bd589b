// The process entry: store the arguments, then run the first command-line mode whose flag is given.

#include "Korvel/app/CommandLine.h"
#include "Korvel/app/Modes.h"
#include "Korvel/platform/IconDesktop.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    const korvel::CommandLine args(argc, argv);
    // Icon positions go to the store of whatever draws the desktop's icons; the X server says who.
    korvel::IconDesktops::useDesktopWindowFinder(&korvel::IconDesktops::desktopWindowOwner);
    try {
        for (const auto& row : korvel::modes::table()) {
            if (auto status = row.run(args))
                return *status;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plumeta: %s\n", e.what());
        return 70;
    }
    std::fputs("plumeta: la aplicación interactiva aún no está disponible; usa uno de los modos de la línea de órdenes.\n", stderr);
    return 64;
}
