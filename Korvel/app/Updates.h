#pragma once
// The delegate of the software-update framework. It refuses background checks while a clean is
// under way and, in the update test, writes every step of the check to a log file (one line per
// event, appended, no time stamps) and ends the application when the check has come to an end.
//
// The update test gives up after a time limit (60 s) with the line "aborted: timeout" and ends the
// application all the same, so an updater that never answers cannot keep it running.
//
// Main thread only. Ending the application goes through `terminate` (the controller's normal quit).

#include "Korvel/app/Updater.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvel {

class Updates final : public Updater::Delegate {
public:
    // The updater is made here, unstarted, with this object as its delegate.
    explicit Updates(const UpdaterFactory& makeUpdater = defaultFactory());
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    static UpdaterFactory defaultFactory();

    // Whether a clean is under way; the controller replaces it at launch.
    std::function<bool()> isBusy = [] { return false; };
    // The update test's log file; none outside the update test.
    std::optional<std::string> testLog;
    // Asks the application to end; the controller installs its quit.
    std::function<void()> terminate = [] {};

    Updater* controller() const { return m_controller.get(); }

    // Starts the updater; a failure is logged and otherwise ignored.
    void start();

    // The update test: log to `log`, start, ask for one background check, and end the application
    // when the check ends or `limit` has passed.
    void runTest(std::string log, std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Updater::Delegate
    std::optional<Updater::Error> mayCheck(Updater::CheckKind kind) override;
    void foundUpdate(const Updater::Item& item) override;
    void noUpdate() override;
    void downloaded(const Updater::Item& item) override;
    void aborted(const Updater::Error& error) override;
    bool willInstallOnQuit(const Updater::Item& item, std::function<void()> installNow) override;

private:
    void log(const std::string& text);
    void endTest();

    std::unique_ptr<Updater> m_controller;
    // Shared with the time limit's delayed work, which may outlive this object.
    std::shared_ptr<bool> m_testEnded = std::make_shared<bool>(false);
};

} // namespace korvel
