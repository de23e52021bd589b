/*
 * Feeds made-up command lines to applyStartOptions and checks the Model, the returned
 * StartOptions, the process-wide switches and the stored defaults afterwards. A case fills the
 * store first if it needs to, then makes a Model and hands both arguments and Model to apply,
 * which changes that Model in place. Much of the checking is about the difference between a value
 * that holds for this run and one that is also stored.
 */
#include "Korvel/app/StartOptions.h"

#include "Korvel/core/FileOpsTypes.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

using namespace korvel;

namespace {

// The process-wide switches the options set, back to their start values after each case.
struct Switches {
    // Resetting on entry too keeps a case independent of whatever ran before it in the same
    // process.
    Switches() { reset(); }
    ~Switches() { reset(); }
    static void reset()
    {
        Model::persists = true;
        FileOps::historyEnabled = true;
        FileOps::mountHidden = false;
    }
};

class StartOptionsTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the defaults are looked up only
    // once the temporary home exists, and the home goes last.
    TempHome home;
    Switches switches;
    UserDefaults store = UserDefaults::standard();

    StartOptions apply(std::vector<std::string> args, Model& model)
    {
        args.insert(args.begin(), "plumeta");
        StartOptions options;
        applyStartOptions(CommandLine(std::move(args)), model, options);
        return options;
    }
};

TEST_F(StartOptionsTest, CatAndTestRootStoreOnlyTheCat)
{
    // The stored 0 differs from the 1 given with --test-mode, so finding 0 again below shows that
    // the mode of this run was not written back.
    store.set("afterClean", 0);
    Model model;
    auto options = apply({ "--cat", "2", "--test-root", "d", "--test-mode", "1" }, model);
    EXPECT_EQ(store.boolean("hasCat"), true);
    EXPECT_EQ(options.forcedCatMood, CatActor::Mood::rider);
    EXPECT_EQ(model.mode.get(), CleanMode::trash);
    EXPECT_TRUE(model.skipFinalClick.get());
    EXPECT_EQ(store.integer("afterClean"), 0);
    EXPECT_FALSE(store.boolean("skipFinalClick"));
    EXPECT_EQ(model.source.get(), Source::real);
    EXPECT_FALSE(Model::persists);
    EXPECT_FALSE(FileOps::historyEnabled);
    EXPECT_TRUE(FileOps::mountHidden);
    ASSERT_TRUE(options.testRoot);
    EXPECT_EQ(*options.testRoot, std::filesystem::absolute("d")); // made absolute once
}

TEST_F(StartOptionsTest, TestRootAloneKeepsTheStoredMode)
{
    // With no --test-mode given, trash has to come from this stored 1; with nothing stored the
    // mode is delete_, as LeaveModelAndSwitches expects.
    store.set("afterClean", 1);
    Model model;
    apply({ "--test-root", "d" }, model);
    EXPECT_EQ(model.mode.get(), CleanMode::trash);
    EXPECT_TRUE(model.skipFinalClick.get());
}

TEST_F(StartOptionsTest, NoSaveBeforeTheCatStoresNothing)
{
    Model model;
    apply({ "--no-save", "--cat", "0" }, model);
    EXPECT_TRUE(model.hasCat.get());
    EXPECT_FALSE(store.boolean("hasCat"));
}

struct NothingCase {
    std::vector<std::string> args;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from StartOptionsTest.
class StartOptionsThatDoNothing : public StartOptionsTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(StartOptionsThatDoNothing, LeaveModelAndSwitches)
{
    Model model;
    auto options = apply(GetParam().args, model);
    EXPECT_FALSE(model.hasCat.get());
    EXPECT_EQ(model.mode.get(), CleanMode::delete_);
    EXPECT_FALSE(model.skipFinalClick.get());
    EXPECT_EQ(model.source.get(), Source::sample);
    EXPECT_TRUE(Model::persists);
    EXPECT_TRUE(FileOps::historyEnabled);
    EXPECT_FALSE(options.forcedCatMood);
    EXPECT_FALSE(options.testRoot);
    EXPECT_FALSE(options.updateTestLog);
    EXPECT_FALSE(options.telemetryPath);
    // No case here sets a default itself, so an existing file would mean that a rejected option,
    // or making the Model, had stored something.
    EXPECT_FALSE(std::filesystem::exists(store.file()));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartOptionsThatDoNothing, ::testing::Values(
    NothingCase { { "--test-mode", "0" } }, NothingCase { { "--cat", "9" } }, NothingCase { { "--cat", "x" } },
    NothingCase { { "--cat", "-1" } }, NothingCase { { "--test-root" } }, NothingCase { { "--update-test" } },
    NothingCase { { "--telemetry" } }, NothingCase { { "--Auto" } }));

TEST_F(StartOptionsTest, SwitchesAndPaths)
{
    Model model;
    auto options = apply({ "--no-hide", "--auto", "--update-test", "u.log", "--auto-putback", "--telemetry", "t.log",
                           "--cat", "3" }, model);
    EXPECT_FALSE(model.clearWindows.get());
    EXPECT_TRUE(options.autoDemo);
    EXPECT_EQ(options.updateTestLog, "u.log");
    EXPECT_TRUE(options.autoPutBack);
    EXPECT_EQ(options.telemetryPath, "t.log");
    EXPECT_EQ(options.forcedCatMood, CatActor::Mood::swatter);
    EXPECT_TRUE(model.hasCat.get());
}

} // namespace
