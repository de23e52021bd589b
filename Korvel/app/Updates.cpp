/*
 * Runs update checks through callbacks: the updater asks `mayCheck`, then reports back, and each
 * report passes through `log`, which writes only when `testLog` is set. In the update test,
 * whichever comes first, a final report or the time limit, calls `terminate` through `endTest`;
 * `m_testEnded` makes that happen once.
 */
#include "Korvel/app/Updates.h"

#include "Korvel/core/AppendFile.h"
#include "Korvel/core/Dispatch.h"

namespace korvel {

std::optional<std::string> NoFeedUpdater::start()
{
    m_started = true;
    return std::nullopt;
}

void NoFeedUpdater::checkInBackground()
{
    // Answered on a later turn of the main queue, as a framework answers after its request.
    dispatch::main([this] {
        if (auto refusal = m_delegate.mayCheck(CheckKind::background)) {
            m_delegate.aborted(*refusal);
            return;
        }
        m_delegate.noUpdate();
    });
}

UpdaterFactory Updates::defaultFactory()
{
    return [](Updater::Delegate& delegate) { return std::make_unique<NoFeedUpdater>(delegate); };
}

// The updater receives this object while it is still being built: `m_testEnded` is declared after
// `m_controller` and doesn't exist yet, so a factory may keep the reference but must not call back
// through it. An empty factory leaves no updater.
Updates::Updates(const UpdaterFactory& makeUpdater)
    : m_controller(makeUpdater ? makeUpdater(*this) : nullptr)
{
}

void Updates::start()
{
    if (!m_controller)
        return;
    if (auto error = m_controller->start())
        log("updater failed to start: " + *error);
}

void Updates::runTest(std::string logPath, std::chrono::milliseconds limit)
{
    // Set before `start`, so that a failed start is logged too.
    testLog = std::move(logPath);
    start();
    if (m_controller)
        m_controller->checkInBackground();
    // Expired once this object is gone, so the delayed work checks it before touching `this`.
    std::weak_ptr<bool> ended = m_testEnded;
    dispatch::mainAfter(limit, [this, ended] {
        auto flag = ended.lock();
        if (!flag || *flag)
            return;
        log("aborted: timeout");
        endTest();
    });
}

std::optional<Updater::Error> Updates::mayCheck(Updater::CheckKind kind)
{
    // Checks the user asks for go through even during a clean.
    if (kind != Updater::CheckKind::userInitiated && isBusy())
        return Updater::Error { "Korvel", 1, "A clean is running" };
    return std::nullopt;
}

void Updates::foundUpdate(const Updater::Item& item)
{
    log("found " + item.displayVersion);
}

void Updates::noUpdate()
{
    log("no update");
    if (testLog)
        endTest();
}

void Updates::downloaded(const Updater::Item& item)
{
    log("downloaded " + item.displayVersion);
}

void Updates::aborted(const Updater::Error& error)
{
    log("aborted: " + error.description);
    if (testLog)
        endTest();
}

bool Updates::willInstallOnQuit(const Updater::Item& item, std::function<void()>)
{
    log("ready to install " + item.displayVersion + " on quit");
    // Ended on a later turn, so the updater gets its `false` first.
    if (testLog) {
        std::weak_ptr<bool> ended = m_testEnded;
        dispatch::main([this, ended] {
            if (auto flag = ended.lock(); flag && !*flag)
                endTest();
        });
    }
    return false;
}

void Updates::log(const std::string& text)
{
    if (!testLog)
        return;
    // A line that cannot be written is lost; the test goes on.
    (void)appendLocked(*testLog, text + "\n");
}

void Updates::endTest()
{
    if (*m_testEnded)
        return;
    *m_testEnded = true;
    terminate();
}

} // namespace korvel
