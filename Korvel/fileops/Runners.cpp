/*
 * Builds an argument vector, hands it to runProcess and folds the result into a small answer
 * struct. osascript is the base of the script side: osascriptRuns calls it from several threads
 * and desktopIsFreeform reads one query through it, while tool starts a named program directly. A
 * run that fails comes back as data in the answer, so callers look at error or status.
 */
#include "Korvel/fileops/Runners.h"

#include "Korvel/core/Process.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/platform/FinderScripts.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <system_error>

namespace korvel::FileOps {

namespace fs = std::filesystem;

fs::path scriptTool()
{
    const char* chosen = std::getenv(scriptToolVariable);
    // A variable that is set but empty counts as unset.
    if (chosen && chosen[0])
        return fs::path(chosen);
    return executableFolder() / "plumeta-finder";
}

ScriptAnswer osascript(const std::string& script, const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    argv.reserve(args.size() + 2);
    argv.push_back("-e");
    argv.push_back(script);
    argv.insert(argv.end(), args.begin(), args.end());

    ProcessResult run = runProcess(scriptTool(), argv);
    ScriptAnswer answer;
    if (!run.started) {
        answer.error = run.startError.empty() ? std::string(reason::desktopDidNotRespond) : run.startError;
        return answer;
    }
    if (text::isValidUtf8(run.out))
        answer.output = std::move(run.out);
    // Output taken above stays in the answer even when the run failed, so a caller can use what a
    // batch printed before its error.
    if (!run.succeeded()) {
        std::string message = text::trim(run.err);
        answer.error = message.empty() ? std::string(reason::desktopDidNotRespond) : message;
    }
    return answer;
}

std::vector<ScriptAnswer> osascriptRuns(const std::string& script, std::vector<std::vector<std::string>> batches,
                                        std::size_t together)
{
    std::vector<ScriptAnswer> answers(batches.size());
    std::atomic<std::size_t> next {0};
    auto work = [&] {
        // The atomic counter hands out an index once, so no two threads write the same slot and
        // answers needs no lock. With 5 batches and together = 4, three helpers and the calling
        // thread share the indexes 0 to 4.
        for (std::size_t i = next++; i < batches.size(); i = next++)
            answers[i] = osascript(script, batches[i]);
    };
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < std::min(together, batches.size()); ++k)
        helpers.emplace_back(work);
    work();
    for (auto& t : helpers)
        t.join();
    return answers;
}

ToolAnswer tool(const std::string& path, const std::vector<std::string>& args)
{
    ProcessResult run = runProcess(fs::path(path), args);
    ToolAnswer answer;
    if (!run.started)
        return answer;
    answer.output = std::move(run.out);
    answer.status = run.exitStatus;
    return answer;
}

bool desktopIsFreeform()
{
    const std::string answer = text::trim(osascript(FinderScripts::arrangementQuery, {}).output);
    return answer.empty() || answer == "not arranged";
}

} // namespace korvel::FileOps
