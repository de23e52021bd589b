/*
 * Starts the built plumeta, or another copy of it, as a child process whose home, XDG folders and
 * working directory all lie in a folder given by the test. runPlumeta only fills in the program's
 * path; runProgram prepares the runtime folder and the environment for both. The other helpers
 * install the build and find a display number that is not in use.
 */
#include "app/support/AppTesting.h"

#include <fmt/core.h>

namespace korvel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path builtPlumeta()
{
    return fs::path(PLUMETA_BINARY_DIR) / "plumeta";
}

ProcessResult runPlumeta(const fs::path& home, const std::vector<std::string>& args,
                         std::vector<std::pair<std::string, std::optional<std::string>>> environment)
{
    return runProgram(builtPlumeta(), home, args, std::move(environment));
}

ProcessResult runProgram(const fs::path& program, const fs::path& home, const std::vector<std::string>& args,
                         std::vector<std::pair<std::string, std::optional<std::string>>> environment)
{
    // The session's runtime folder, private as the session manager makes it.
    auto runtime = home / ".runtime";
    std::error_code ec;
    fs::create_directories(runtime, ec);
    // Replaces the mode outright, because create_directories follows the umask and the runtime
    // folder must be open to its owner alone.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, ec);
    ProcessOptions options;
    options.timeout = 120s;
    options.environment = {
        { "HOME", home.string() },
        { "XDG_CONFIG_HOME", (home / ".config").string() },
        { "XDG_DATA_HOME", (home / ".local" / "share").string() },
        { "XDG_CACHE_HOME", (home / ".cache").string() },
        { "XDG_STATE_HOME", (home / ".local" / "state").string() },
        { "XDG_RUNTIME_DIR", runtime.string() },
        // A session bus that is not there: without one, the D-Bus library would start a bus of its
        // own for the X display, which outlives the test.
        { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime / "no-bus").string() },
        { "DISPLAY", std::nullopt },
        { "WAYLAND_DISPLAY", std::nullopt },
        { "QT_QPA_PLATFORM", std::nullopt },
        { "PLUMETA_CLOUD_ROOT", std::nullopt },
        { "LP_NUM_THREADS", "1" },
    };
    options.workingDirectory = home;
    // Appended after the defaults, so a caller's { "DISPLAY", ":187" } comes later than the empty
    // entry above and can bring the display back.
    for (auto& change : environment)
        options.environment.push_back(std::move(change));
    return runProcess(program, args, options);
}

ProcessResult installBuild(const fs::path& prefix)
{
    ProcessOptions options;
    options.timeout = 120s;
    return runProcess("cmake", { "--install", PLUMETA_BINARY_DIR, "--prefix", prefix.string() }, options);
}

std::string deadDisplay()
{
    for (int n = 187; n < 400; ++n) {
        std::error_code ec;
        // Either a socket or a lock file rules a number out: if only the lock for 187 exists and
        // nothing for 188, the answer is ":188".
        if (!fs::exists(fmt::format("/tmp/.X11-unix/X{}", n), ec) && !fs::exists(fmt::format("/tmp/.X{}-lock", n), ec))
            return fmt::format(":{}", n);
    }
    return ":399";
}

} // namespace korvel::testing
