// The process entry: store the arguments, then run the first command-line mode whose flag is given.

#include "Korvel/app/CommandLine.h"
#include "Korvel/app/Modes.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    const korvel::CommandLine args(argc, argv);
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
