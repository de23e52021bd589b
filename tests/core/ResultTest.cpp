/*
 * Tests the error type and the value-or-error type, together with the macro that hands a failure
 * up to the caller. Small helpers return a Result or fail on demand, and a counter they share
 * shows how many steps really ran. The tests then read back the value, or the operation, code and
 * text of the error.
 */
#include "Korvel/core/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

using korvel::Error;
using korvel::Result;

namespace {

// Only values below zero fail, so 0 counts as a success here.
Result<int> parsePositive(int v)
{
    if (v < 0)
        return Error::withMessage("parse", "negative");
    return v;
}

Result<int> doubled(int v)
{
    // KORVEL_TRY is used as an expression: it yields the value, or returns the error from
    // doubled() at once. So 5 gives 10, and -5 never reaches the multiplication.
    int x = KORVEL_TRY(parsePositive(v));
    return 2 * x;
}

// Shared by all calls of step(), so a test must set it to 0 before it counts.
int sideEffects = 0;
Result<void> step(bool fail)
{
    // Counted before the failure check, so a step that fails is counted too.
    ++sideEffects;
    if (fail)
        return Error::fromSyscall("rename", EXDEV);
    return {};
}

Result<void> twoSteps(bool failFirst)
{
    KORVEL_TRY(step(failFirst));
    KORVEL_TRY(step(false));
    return {};
}

} // namespace

TEST(Error, SyscallErrorShowsTheSystemText)
{
    Error e = Error::fromSyscall("rename", ENOENT);
    EXPECT_EQ(e.operation(), "rename");
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_EQ(e.message(), "No such file or directory");
    EXPECT_EQ(e.describe(), "rename: No such file or directory");
    EXPECT_EQ(Error::fromSyscall("open", EACCES).message(), "Permission denied");
}

TEST(Error, OwnTextWithAndWithoutErrno)
{
    Error plain = Error::withMessage("catalogue", "damaged file");
    EXPECT_EQ(plain.code(), 0);
    EXPECT_EQ(plain.message(), "damaged file");
    EXPECT_EQ(plain.describe(), "catalogue: damaged file");

    // The system text for the code is the message; the caller's own text only appears in
    // describe(), in parentheses.
    Error both = Error::withCode("copy", EOPNOTSUPP, "a socket");
    EXPECT_EQ(both.message(), "Operation not supported");
    EXPECT_EQ(both.describe(), "copy: Operation not supported (a socket)");
}

TEST(Error, UnknownErrnoStillHasAText)
{
    EXPECT_EQ(korvel::errnoText(98765), "Unknown error 98765");
}

TEST(Result, ValueOrError)
{
    Result<int> good = parsePositive(4);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 4);
    EXPECT_EQ(*good, 4);

    Result<int> bad = parsePositive(-1);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "negative");
    EXPECT_EQ(bad.valueOr(7), 7);
}

TEST(Result, TryPassesValuesOnAndErrorsUp)
{
    EXPECT_EQ(doubled(5).value(), 10);
    Result<int> failed = doubled(-5);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().operation(), "parse");
}

TEST(Result, TryStopsAtTheFirstFailure)
{
    sideEffects = 0;
    EXPECT_TRUE(twoSteps(false).ok());
    EXPECT_EQ(sideEffects, 2);

    sideEffects = 0;
    Result<void> r = twoSteps(true);
    ASSERT_TRUE(r.hasError());
    EXPECT_EQ(r.error(), Error::fromSyscall("rename", EXDEV));
    EXPECT_EQ(sideEffects, 1);
}

TEST(Result, HoldsMoveOnlyAndConvertibleValues)
{
    struct Base {
        virtual ~Base() = default;
        virtual int id() const { return 1; }
    };
    struct Derived : Base {
        int id() const override { return 2; }
    };
    // The returned pointer is to Derived, so this needs the conversion to the held type as well as
    // a move.
    auto make = []() -> Result<std::unique_ptr<Base>> { return std::make_unique<Derived>(); };
    Result<std::unique_ptr<Base>> r = make();
    ASSERT_TRUE(r.ok());
    // A unique_ptr can't be copied, so the value has to be moved out of the Result.
    std::unique_ptr<Base> p = r.release();
    EXPECT_EQ(p->id(), 2);

    auto text = []() -> Result<std::string> { return "literal"; };
    EXPECT_EQ(text()->size(), 7u);
}

TEST(ResultDeath, AskingAFailureForItsValueAborts)
{
    // The threadsafe style runs the test binary again for the dying statement instead of carrying
    // on in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Result<int> bad = Error::fromSyscall("open", ENOENT);
    EXPECT_DEATH((void)bad.value(), "value\\(\\) of a failed Result");
}
