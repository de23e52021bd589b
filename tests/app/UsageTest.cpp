/*
 * Tests the command line at two levels: direct calls to Usage and the modes table, and runs of the
 * built program whose exit status and output are compared. Usage::check sorts a line into run,
 * help or error, and Usage::firstMode picks the mode to start. Other cases hold the help text, the
 * flag list and the table of modes to each other, so a flag added in one place and forgotten in
 * another is noticed. The process cases run in a temporary home.
 */
#include "Korvel/app/Usage.h"

#include "Korvel/app/Modes.h"
#include "app/support/AppTesting.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

using namespace korvel;

namespace {

// Puts the program name in front, as in a real argument list, so the cases list only what follows
// it.
CommandLine line(std::vector<std::string> rest)
{
    rest.insert(rest.begin(), "plumeta");
    return CommandLine(std::move(rest));
}

struct CheckCase {
    std::vector<std::string> args;
    Usage::Verdict::Kind kind;
    const char* says; // part of the message, for errors
};

class UsageCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UsageCheck, Decides)
{
    auto verdict = Usage::check(line(GetParam().args));
    EXPECT_EQ(verdict.kind, GetParam().kind);
    // Null skips the message checks. An error has to name the problem and also point to the help.
    if (GetParam().says) {
        EXPECT_NE(verdict.message.find(GetParam().says), std::string::npos) << verdict.message;
        EXPECT_NE(verdict.message.find("plumeta --help"), std::string::npos) << verdict.message;
    }
}

using K = Usage::Verdict::Kind;
// Help wins after a known flag, as in "--auto -h", but an unknown option before it is an error, as
// in "-x --help". A bare word such as "x" is let through. Flags are matched exactly, so neither
// another case nor "--dump=1" is accepted.
INSTANTIATE_TEST_SUITE_P(Cases, UsageCheck, ::testing::Values(
    CheckCase { {}, K::run, nullptr },
    CheckCase { { "--help" }, K::help, nullptr },
    CheckCase { { "-h" }, K::help, nullptr },
    CheckCase { { "--auto", "-h" }, K::help, nullptr },
    // The value of a valued flag is taken whatever it looks like.
    CheckCase { { "--out", "--help" }, K::run, nullptr },
    CheckCase { { "--out", "--video", "clip.mp4" }, K::run, nullptr },
    CheckCase { { "--mode", "-1", "--dump" }, K::run, nullptr },
    // --dump and --video may stand last without a value.
    CheckCase { { "--dump" }, K::run, nullptr },
    CheckCase { { "--video" }, K::run, nullptr },
    CheckCase { { "x", "--read-test" }, K::run, nullptr },
    CheckCase { { "--Dump" }, K::error, "opción desconocida: --Dump" },
    CheckCase { { "--dump=1" }, K::error, "opción desconocida: --dump=1" },
    CheckCase { { "-x", "--help" }, K::error, "opción desconocida: -x" },
    CheckCase { { "--panel-shot" }, K::error, "a --panel-shot le falta su valor: una carpeta" },
    CheckCase { { "--auto", "--fileops-test" }, K::error, "a --fileops-test le falta su valor: una carpeta de pruebas" },
    CheckCase { { "--cat-sounds" }, K::error, "a --cat-sounds le falta su valor: un archivo" }));

struct FirstModeCase {
    std::vector<std::string> args;
    const char* mode; // the flag of the mode that runs; null: the application
};

class FirstMode : public ::testing::TestWithParam<FirstModeCase> {};

TEST_P(FirstMode, IsTheFirstRowWhoseFlagIsGiven)
{
    const Usage::Flag* mode = Usage::firstMode(line(GetParam().args));
    // Both sides become optional strings, so the text is compared and not the pointers, and "no
    // mode" is a value of its own that matches only a null in the case.
    EXPECT_EQ(mode ? std::optional<std::string>(mode->name) : std::nullopt,
              GetParam().mode ? std::optional<std::string>(GetParam().mode) : std::nullopt);
}

// Shows how the lookup differs from Usage::check: "--panel-shot" without a value is an error there
// but simply no mode here. In "--out --cat-test --clasificaria" the flag --cat-test still counts
// although it stands where the value of --out would be, and it has --clasificaria as its own
// value.
INSTANTIATE_TEST_SUITE_P(Cases, FirstMode, ::testing::Values(
    FirstModeCase { {}, nullptr },
    FirstModeCase { { "--auto", "--no-hide", "--cat", "3" }, nullptr },
    FirstModeCase { { "--clasificaria" }, "--clasificaria" },
    FirstModeCase { { "--respetaria", "--alinea" }, "--respetaria" },
    // The order of the rows, not that of the arguments.
    FirstModeCase { { "--read-test", "--clasificaria" }, "--clasificaria" },
    FirstModeCase { { "--clasificaria", "--dump" }, "--dump" },
    FirstModeCase { { "--clasificaria", "--video" }, "--video" },
    // A valued mode flag counts only with its value, which it takes whatever it looks like.
    FirstModeCase { { "--clasificaria", "--archive-test" }, "--clasificaria" },
    FirstModeCase { { "--out", "--cat-test", "--clasificaria" }, "--cat-test" },
    FirstModeCase { { "--export-art", "d", "--respetaria" }, "--export-art" },
    FirstModeCase { { "--panel-shot" }, nullptr },
    FirstModeCase { { "--Clasificaria" }, nullptr }));

TEST(CommandLineUsage, HelpNamesEveryFlag)
{
    auto help = Usage::helpText();
    for (const auto& flag : Usage::flags())
        EXPECT_NE(help.find(std::string(flag.name)), std::string::npos) << flag.name;
    EXPECT_NE(help.find("--help"), std::string::npos);
}

TEST(CommandLineUsage, ModeRowsComeInTheOrderTheyAreTried)
{
    // Every row of the table is a mode flag of the help, and the rows keep the help's order.
    std::vector<std::string> order;
    // Rows are named without the leading dashes, so "--dump" has to become "dump" before the two
    // can be compared. The position in this list is the help's order.
    for (const auto& flag : Usage::flags())
        if (flag.mode)
            order.emplace_back(flag.name.substr(2));
    // Position of the latest matched row, which may stay equal but not fall: 0, 2, 2, 5 passes,
    // while 0, 3, 1 fails at the 1.
    std::size_t last = 0;
    for (const auto& row : modes::table()) {
        auto at = std::find(order.begin(), order.end(), row.name);
        if (at == order.end())
            continue; // a row named otherwise (several flags of one mode)
        auto index = static_cast<std::size_t>(at - order.begin());
        EXPECT_GE(index, last) << row.name;
        last = index;
    }
}

struct ProcessCase {
    std::vector<std::string> args;
    int status;
    const char* out; // standard output starts with it
    const char* err; // standard error holds it
};

class CommandLineProcess : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(CommandLineProcess, ExitsAndSays)
{
    TempHome home;
    auto r = korvel::testing::runPlumeta(home.home(), GetParam().args);
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, GetParam().status) << r.err;
    // Searching backwards from position 0 can match only at the very start, so the result is 0 for
    // a prefix and npos otherwise.
    EXPECT_EQ(r.out.rfind(GetParam().out, 0), 0u) << r.out;
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineProcess, ::testing::Values(
    ProcessCase { { "--help" }, 0, "Uso: plumeta", "" },
    ProcessCase { { "-h" }, 0, "Uso: plumeta", "" },
    ProcessCase { { "--bogus" }, 64, "", "plumeta: opción desconocida: --bogus\nUsa «plumeta --help»" },
    ProcessCase { { "--archive-test" }, 64, "", "a --archive-test le falta su valor" }));

} // namespace

namespace {

// A mode that this build has no row for says so instead of starting the application.
TEST(CommandLineUsage, AModeNotBuiltYetSaysSo)
{
    std::set<std::string> rows;
    for (const auto& row : modes::table())
        rows.insert(row.name);
    // Modes that have no row of their own name but are served by another row; without this list
    // they would be taken for missing ones. A new mode flag sharing a row belongs here too.
    const std::set<std::string> servedByOtherRows { "dump", "video", "respetaria" };
    std::optional<std::string> missing;
    for (const auto& flag : Usage::flags()) {
        std::string name(flag.name.substr(2));
        if (flag.mode && !rows.count(name) && !servedByOtherRows.count(name)) {
            missing = std::string(flag.name);
            break;
        }
    }
    // Once each mode flag has its row there is nothing left to run, so the case is skipped and not
    // failed.
    if (!missing)
        GTEST_SKIP() << "every mode is built";
    TempHome home;
    // The path serves as the value if the missing mode needs one; without it, the program would
    // report the missing value with status 64 and not reach the 69 expected here. For a flag that
    // takes none it is just a bare word.
    auto r = korvel::testing::runPlumeta(home.home(), { *missing, (home.home() / "salida").string() });
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.exitStatus, 69);
    EXPECT_EQ(r.err, "plumeta: el modo " + *missing + " aún no está disponible en esta versión.\n");
}

} // namespace
