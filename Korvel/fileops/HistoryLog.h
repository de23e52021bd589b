#pragma once
// The history log: one append-only plain-text account of what the file operations did, in
// $XDG_DATA_HOME/Korvel/history.log ($HOME/.local/share when XDG_DATA_HOME is unset or relative).
//
// Each entry is "[" + UTC time as 2026-01-01T03:00:00Z + "] " + text + line feed; a text may go on
// over further lines, which the operations indent by two spaces. Entries are appended with O_APPEND
// in one write under an exclusive lock on the file, so writers of any thread or process never
// interleave or clobber one another. In item lines, the paths and reasons are escaped: control
// characters, backslashes and bytes that are not UTF-8 become \n, \t, \r, \\ or \xNN, so that no name
// can forge a line of its own.
//
// While historyEnabled (FileOpsTypes.h) is false nothing is written and no folder is made. Writing
// never fails visibly: an entry that cannot be written is lost.

#include "Korvel/core/FileOpsTypes.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::FileOps {

// The log's file; makes its folder (with its parents), ignoring failures.
std::filesystem::path historyURL();

// Appends one entry.
void appendLog(const std::string& text);

// Appends the summary and item lines of one operation: "<word>: N done, M left alone", then
// "  done <path>" per done index and "  left <path> (<reason>)" per failure; an index that belongs
// to no target is counted but gets no line.
void log(const std::string& word, const Outcome& outcome, const std::vector<Target>& targets);

// A path or reason made safe for one line of the log.
std::string escapeForLog(std::string_view text);

} // namespace korvel::FileOps
