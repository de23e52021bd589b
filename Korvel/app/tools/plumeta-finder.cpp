// The desktop shell's script tool: plumeta-finder -e SCRIPT [ARG…]. Runs one of the shell's fixed
// scripts (FinderScripts.h) with its arguments, each item an argument of its own; prints the
// script's result on standard output and exits 0, or prints a message on standard error and exits
// with a non-zero status.
//
// A clean starts it once per batch of items, so it is lean: it answers the scripts that move items
// (the Trash, the move back) itself and hands every other script, with the same arguments, to
// plumeta-finder-desktop beside it, which carries what the desktop's icon stores need.

#include "Korvel/core/Result.h"
#include "Korvel/platform/FinderScripts.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int answerWith(const korvel::FinderScripts::Answer& answer)
{
    std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
    std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return answer.status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != "-e") {
        std::fputs("usage: plumeta-finder -e SCRIPT [ARG...]\n", stderr);
        return 2;
    }
    const std::string script = argv[2];
    std::vector<std::string> args(argv + 3, argv + argc);
    if (auto moved = korvel::FinderScripts::runMoves(script, args))
        return answerWith(*moved);

    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path desktop = (ec ? std::filesystem::path(".") : self.parent_path()) / "plumeta-finder-desktop";
    argv[0] = const_cast<char*>(desktop.c_str());
    ::execv(desktop.c_str(), argv);
    const int e = errno;
    return answerWith({"", "plumeta-finder: " + desktop.string() + ": " + korvel::errnoText(e) + "\n", 1});
}
