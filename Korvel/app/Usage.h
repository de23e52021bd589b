#pragma once
// What the command line may hold, checked before any mode runs: the help text, an option nobody
// knows, a mode flag that lacks its value. The modes themselves read their flags by the rules of
// CommandLine; this only decides whether the command line makes sense at all.
//
// Walking the arguments after the program's name: an argument that is a flag taking a value takes
// the next argument with it, whatever it looks like (as CommandLine::value does); "--help" or "-h"
// anywhere else asks for the help; any other argument that starts with "-" is an unknown option;
// other arguments are ignored. A mode flag given as the last argument lacks its value.

#include "Korvel/app/CommandLine.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::Usage {

// Exit status of a command line that makes no sense (the usage error of sysexits).
inline constexpr int usageStatus = 64;

enum class ValueKind {
    none,      // a switch
    optional,  // takes the next argument when there is one (--dump, --video)
    required,  // takes the next argument; a mode flag without it is an error
};

struct Flag {
    std::string_view name;
    ValueKind value;
    bool mode;                  // selects a command-line mode
    std::string_view valueName; // what the value is, in Spanish ("una carpeta")
    std::string_view help;      // one line of the help text
};

// Every flag the program knows, modes first in the order they are tried, then the start options,
// then the options of the headless runs.
std::span<const Flag> flags();

struct Verdict {
    enum class Kind { run, help, error } kind = Kind::run;
    std::string message; // the error's lines, for standard error
};

Verdict check(const CommandLine& args);

// What main does about the verdict before any mode: prints the help on standard output, or the
// error on standard error, and gives the exit status (0, usageStatus); none when modes may run.
std::optional<int> answer(const CommandLine& args);

// The mode flag that selects the mode to run: the first of flags(), in their order, that is given
// (a switch or an optional value: present; a required value: present with a value), or null.
const Flag* firstMode(const CommandLine& args);

// The help, in Spanish: usage, the modes, the start options, the run options.
std::string helpText();

} // namespace korvel::Usage
