/*
 * Checks when Updates lets an update check go ahead, and how its update test logs events and ends
 * the program. The terminate callback is replaced by a counter, so a case can see how often the
 * program would have ended while it drives the main queue through dispatch. Some cases use the
 * default updater; others pass in a factory for one that stays silent and call the delegate
 * methods by hand in the order of a real update. The last case runs the built program instead.
 */
#include "Korvel/app/Updates.h"

#include "Korvel/core/Dispatch.h"
#include "app/support/AppTesting.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace std::chrono_literals;

namespace {

// An updater that never answers: the update test must end all the same.
class SilentUpdater final : public Updater {
public:
    // A returned text is the reason the start failed and ends up in the log; nullopt, the default,
    // leaves no such line.
    std::optional<std::string> start() override { return failure; }
    void checkInBackground() override {}
    std::optional<std::string> failure;
};

// Make it before the Updates object in a case: the terminate callbacks hold a reference to the
// counter, which therefore has to outlive them.
struct Fixture {
    TempDir dir;
    std::string log = (dir / "updates.log").string();
    int terminated = 0;
};

std::string contents(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? readTestFile(path) : std::string();
}

struct CheckCase {
    Updater::CheckKind kind;
    bool busy;
    bool refused;
};

class UpdatesMayCheck : public ::testing::TestWithParam<CheckCase> {};

// A busy clean refuses background and probe checks, while one the user asked for passes even then;
// when idle, all three kinds pass.
TEST_P(UpdatesMayCheck, RefusesOnlyUnaskedChecksDuringAClean)
{
    Updates updates;
    updates.isBusy = [busy = GetParam().busy] { return busy; };
    auto refusal = updates.mayCheck(GetParam().kind);
    ASSERT_EQ(refusal.has_value(), GetParam().refused);
    if (refusal) {
        EXPECT_EQ(refusal->domain, "Korvel");
        EXPECT_EQ(refusal->code, 1);
        EXPECT_EQ(refusal->description, "A clean is running");
    }
}

using CK = Updater::CheckKind;
INSTANTIATE_TEST_SUITE_P(Cases, UpdatesMayCheck, ::testing::Values(
    CheckCase { CK::background, true, true }, CheckCase { CK::probe, true, true },
    CheckCase { CK::userInitiated, true, false }, CheckCase { CK::background, false, false },
    CheckCase { CK::probe, false, false }, CheckCase { CK::userInitiated, false, false }));

TEST(Updates, TheTestLogsNoUpdateLastAndEnds)
{
    Fixture f;
    for (int run = 0; run < 2; ++run) {
        Updates updates;
        updates.terminate = [&] { ++f.terminated; };
        updates.runTest(f.log);
        // The count is shared by both runs, so the first waits for 1 and the second for 2. A wait
        // that gives up shows in the total below.
        dispatch::runMainUntil([&] { return f.terminated == run + 1; }, 10ms, 5s);
    }
    EXPECT_EQ(f.terminated, 2);
    // The second run appends to the first run's lines.
    EXPECT_EQ(contents(f.log), "no update\nno update\n");
}

TEST(Updates, OutsideTheTestNothingIsLoggedAndNothingEnds)
{
    Fixture f;
    Updates updates;
    updates.terminate = [&] { ++f.terminated; };
    updates.start();
    updates.controller()->checkInBackground();
    dispatch::runMainFor(50ms);
    updates.foundUpdate({ "2.0" });
    updates.aborted({ "x", 2, "offline" });
    // Outside the update test the answer is false as well, and the install handler must stay
    // uncalled, or it fails the case itself.
    EXPECT_FALSE(updates.willInstallOnQuit({ "2.0" }, [] { FAIL() << "installed"; }));
    dispatch::runMainFor(20ms);
    EXPECT_EQ(f.terminated, 0);
    EXPECT_FALSE(std::filesystem::exists(f.log));
}

TEST(Updates, AnUpdaterThatNeverAnswersTimesOut)
{
    Fixture f;
    Updates updates([](Updater::Delegate&) {
        auto silent = std::make_unique<SilentUpdater>();
        silent->failure = "no feed configured";
        return silent;
    });
    updates.terminate = [&] { ++f.terminated; };
    updates.runTest(f.log, 100ms);
    dispatch::runMainUntil([&] { return f.terminated > 0; }, 10ms, 5s);
    // Keeps the queue running for longer than the 100 ms timeout, so a second termination would
    // have time to arrive and be counted.
    dispatch::runMainFor(150ms);
    EXPECT_EQ(f.terminated, 1);
    EXPECT_EQ(contents(f.log), "updater failed to start: no feed configured\naborted: timeout\n");
}

TEST(Updates, AFoundUpdateEndsTheTestOnlyWhenReadyToInstall)
{
    Fixture f;
    Updates updates([](Updater::Delegate&) { return std::make_unique<SilentUpdater>(); });
    updates.terminate = [&] { ++f.terminated; };
    // The timeout is longer than the 5 s wait below, so it can't be what ends this test.
    updates.runTest(f.log, 10s);
    updates.foundUpdate({ "2.1" });
    updates.downloaded({ "2.1" });
    dispatch::runMainFor(20ms);
    EXPECT_EQ(f.terminated, 0);
    bool installed = false;
    EXPECT_FALSE(updates.willInstallOnQuit({ "2.1" }, [&] { installed = true; }));
    EXPECT_EQ(f.terminated, 0); // queued, after the callback has returned
    dispatch::runMainUntil([&] { return f.terminated > 0; }, 10ms, 5s);
    EXPECT_EQ(f.terminated, 1);
    EXPECT_FALSE(installed);
    EXPECT_EQ(contents(f.log), "found 2.1\ndownloaded 2.1\nready to install 2.1 on quit\n");
}

TEST(Updates, TheUpdateTestProgramEndsWithNoUpdate)
{
    TempHome home;
    auto log = home.home() / "update.log";
    auto r = korvel::testing::runPlumeta(home.home(), { "--update-test", log.string() });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::string text = contents(log.string());
    // "no update\n" is 10 characters long. With a shorter text, size() - 10 would wrap around and
    // substr would throw, so the case stops here first.
    ASSERT_GE(text.size(), 10u);
    EXPECT_EQ(text.substr(text.size() - 10), "no update\n");
}

} // namespace
