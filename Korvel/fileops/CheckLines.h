#pragma once
// The output of the built-in self tests: one line per step, flushed at once so that whoever watches
// the output sees how far a run got even when a later step hangs.

#include <string>

namespace korvel::FileOps::Checks {

// `text` on a line of its own.
void line(const std::string& text);

// "PASS <name>" or "FAIL <name>"; a failure turns `all` false. Returns `passed`.
bool check(bool& all, bool passed, const std::string& name);

// Eight random upper-case hexadecimal digits, for names of a run's own files.
std::string shortId();

} // namespace korvel::FileOps::Checks
