#pragma once
// The one child-process runner. A child gets an argv, never a shell: nothing in an argument (blanks,
// quotes, "$(…)", ";") is ever interpreted. Standard input is /dev/null; standard output and standard
// error are read together until both close, so a child that writes a lot on either cannot stall.
//
// `executable` containing a '/' is run as given; a bare name is looked up in PATH (that of the child's
// environment, the overrides included). argv[0] is `executable` as given, followed by `args`.
// The child starts in its own process group, so a timeout kills it with everything it started.
// Once the child has exited, output still coming from processes it left running (which inherited the
// pipes) is read for at most half a second more; then the runner returns without them.
//
// A child that cannot be started (no such file, not executable, a bad working folder) is reported as
// not started, with the system's text and errno; it is never mistaken for a child that exited 127.
//
// Blocking; call it off the main thread when the child may take a while. Thread-safe.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

struct ProcessOptions {
    // Changes to the inherited environment, in order: a value sets the variable, nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // The child's working folder; empty: ours.
    std::filesystem::path workingDirectory;
    // After this long the child's process group is killed (SIGKILL) and `timedOut` is set.
    std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessResult {
    bool started = false;
    std::string startError; // the system's text when not started ("No such file or directory")
    int startErrno = 0;

    int exitStatus = -1;  // the exit code when the child exited normally, else -1
    int termSignal = 0;   // the signal that ended the child, else 0
    bool timedOut = false;

    std::string out; // everything the child wrote on standard output
    std::string err; // everything it wrote on standard error

    // Started, exited by itself with status 0.
    bool succeeded() const { return started && !timedOut && termSignal == 0 && exitStatus == 0; }
};

ProcessResult runProcess(const std::filesystem::path& executable, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// The folder of the running program's executable (where its helper programs are built and
// installed beside it); empty when the system does not say.
std::filesystem::path executableFolder();

} // namespace korvel
