#pragma once
// The two runners through which the file operations drive child processes: the desktop shell's
// script tool, and any other command-line tool (the disk-image tool). Every item reaches a child as an
// argument of its own, never inside a script text or a shell line, so no name can change what runs.
//
// The script tool is `plumeta-finder`, found next to the running executable, or the program named
// by the environment variable PLUMETA_FINDER_TOOL. It takes "-e SCRIPT ARG…" and answers the fixed
// scripts of FinderScripts.h.
//
// Both runners block until the child has ended (no time limit), read both output streams together so
// that a chatty child never stalls, keep no state and may run on any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::FileOps {

inline constexpr const char* scriptToolVariable = "PLUMETA_FINDER_TOOL";

struct ScriptAnswer {
    std::string output;                 // standard output, untrimmed; "" when not valid UTF-8
    std::optional<std::string> error;   // none when the tool exited with 0
};

struct ToolAnswer {
    std::string output;                 // standard output, bytes
    std::int32_t status = -1;           // exit status; -1 when the tool could not be started
};

// The script tool's path, from the environment at the time of the call.
std::filesystem::path scriptTool();

// Runs the script tool with "-e", the script and the arguments. Exit 0: no error, whatever standard
// error holds. Otherwise the error is standard error trimmed, or "The desktop didn't respond" when that is
// empty. A tool that cannot be started gives "" and the system's text of the failure.
ScriptAnswer osascript(const std::string& script, const std::vector<std::string>& args);

// One script over several batches of arguments, as `osascript` runs them one after the other, with
// up to `together` runs at a time; the answers come back in batch order. For scripts whose batches
// touch different items (the Trash and move-back batches of one call), so the order of the runs
// changes nothing but the time.
std::vector<ScriptAnswer> osascriptRuns(const std::string& script, std::vector<std::vector<std::string>> batches,
                                        std::size_t together = 4);

// Runs a tool with its arguments; standard input is the null device and standard error is dropped.
ToolAnswer tool(const std::string& path, const std::vector<std::string>& args);

// Whether the desktop lets icons sit where they are put: the arrangement query answers nothing or
// "not arranged". A failed query counts as free.
bool desktopIsFreeform();

} // namespace korvel::FileOps
