/*
 * Prints failures as single lines on standard error and turns exceptions into an exit status, so a
 * caller cannot tell a throw from work that returned 1.
 */
#include "Korvel/app/ErrorLine.h"

#include <cstdio>
#include <exception>

namespace korvel::ErrorLine {

void print(const std::string& what)
{
    std::string line = "plumeta: " + what;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

int runCatching(const std::function<int()>& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        print(e.what());
    } catch (...) {
        print("error desconocido");
    }
    return 1;
}

} // namespace korvel::ErrorLine
