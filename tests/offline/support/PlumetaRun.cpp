/*
 * Starts plumeta as a child process inside a test's work folder and splits its output into lines.
 * Both ways of running it build the same environment first; the limited one goes through bash,
 * which replaces itself with plumeta, so the exit status is still the program's own.
 */
#include "offline/support/PlumetaRun.h"

#include <fstream>
#include <sstream>

namespace korvel::offlinetest {

namespace {

// Can be called again for the same work folder: existing directories are kept and the screen file
// is rewritten with the new size.
ProcessOptions environmentFor(const TempDir& work, int width, int height)
{
    const auto home = work / "home";
    const auto runtime = work / "runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    // The XDG runtime folder must be accessible to its owner only.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto screen = work / "screen.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts.
    std::ofstream(screen) << "{\"screens\":[{\"name\":\"pinned\",\"x\":0,\"y\":0,\"width\":" << width
                          << ",\"height\":" << height << "}]}";
    ProcessOptions o;
    o.environment = {
        { "DISPLAY", std::nullopt },
        { "WAYLAND_DISPLAY", std::nullopt },
        { "QT_QPA_PLATFORM", "offscreen:configfile=" + screen.string() },
        { "HOME", home.string() },
        { "XDG_CONFIG_HOME", (home / ".config").string() },
        { "XDG_DATA_HOME", (home / ".local/share").string() },
        { "XDG_CACHE_HOME", (home / ".cache").string() },
        { "XDG_RUNTIME_DIR", runtime.string() },
    };
    o.workingDirectory = work.path();
    o.timeout = std::chrono::minutes(10);
    return o;
}

} // namespace

std::filesystem::path plumetaProgram() { return std::filesystem::path(PLUMETA_BINARY_DIR) / "plumeta"; }

ProcessResult runPlumeta(const TempDir& work, const std::vector<std::string>& args, int width, int height)
{
    return runProcess(plumetaProgram(), args, environmentFor(work, width, height));
}

ProcessResult runPlumetaWithFileLimit(const TempDir& work, const std::vector<std::string>& args, int limitKiB)
{
    // The shell only sets the limit and ignores the signal a write past it would raise, then
    // becomes plumeta; the arguments reach plumeta as argv, never as shell text.
    std::vector<std::string> argv = { "-c", "trap '' XFSZ; ulimit -f \"$1\"; shift; exec \"$@\"", "limit",
                                      std::to_string(limitKiB), plumetaProgram().string() };
    // After -c and the script, "limit" becomes $0 and the number $1; once shifted, "$@" is the
    // program followed by these arguments. bash counts in 1024-byte units, so 512 allows files of
    // 524288 bytes.
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess("/bin/bash", argv, environmentFor(work, screenWidth, screenHeight));
}

// A final line feed adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b". Empty text gives no lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    for (auto& l : lines(text))
        if (l.starts_with(prefix))
            out.push_back(l);
    return out;
}

} // namespace korvel::offlinetest
