// The script tool's desktop half: plumeta-finder-desktop -e SCRIPT [ARG…], which plumeta-finder
// hands every script to that is not one of its moves (icon positions, the arrangement and the
// desktop queries). Runs the script (FinderScripts.h) with its arguments; prints the script's
// result on standard output and exits 0, or prints a message on standard error and exits with a
// non-zero status.
// links: korvel_platform_x11

#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/IconDesktop.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != "-e") {
        std::fputs("usage: plumeta-finder-desktop -e SCRIPT [ARG...]\n", stderr);
        return 2;
    }
    // The positions go to the store of the program that draws the desktop's icons.
    korvel::IconDesktops::useDesktopWindowFinder(&korvel::IconDesktops::desktopWindowOwner);
    const std::string script = argv[2];
    std::vector<std::string> args(argv + 3, argv + argc);
    const korvel::FinderScripts::Answer answer = korvel::FinderScripts::run(script, args);
    std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
    std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return answer.status;
}
