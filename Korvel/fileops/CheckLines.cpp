/*
 * Prints self-test results to stdout and folds them into the caller's running verdict.
 */
#include "Korvel/fileops/CheckLines.h"

#include "Korvel/core/TempName.h"

#include <cstdio>

namespace korvel::FileOps::Checks {

void line(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool check(bool& all, bool passed, const std::string& name)
{
    line(std::string(passed ? "PASS " : "FAIL ") + name);
    // Once false, it stays false, whatever passes later.
    all = all && passed;
    return passed;
}

std::string shortId() { return randomName(8, "0123456789ABCDEF"); }

} // namespace korvel::FileOps::Checks
