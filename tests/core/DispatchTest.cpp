/*
 * Checks the main queue, the worker pool and SerialQueue. The test thread is the main thread, so
 * work posted to it runs only while a test pumps with drainMain or runMainUntil. Work and waiting
 * share locals by reference, so a test has to see its work finished before it returns; the bounded
 * waits turn a hang into a failure.
 */
#include "Korvel/core/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace dispatch = korvel::dispatch;
using korvel::SerialQueue;

namespace {

// Generous bound for waits that should end almost at once; only a hang reaches it.
constexpr auto kPatience = 20s;

} // namespace

TEST(Dispatch, TheTestRunsOnTheMainThread)
{
    EXPECT_TRUE(dispatch::isMainThread());
    // Starts as true, the wrong answer, so the check fails if the thread does not write it.
    bool other = true;
    std::thread([&] { other = dispatch::isMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(Dispatch, MainWorkRunsInOrderOnlyWhenPumped)
{
    std::vector<int> seen;
    for (int i = 0; i < 50; ++i)
        dispatch::main([&seen, i] { seen.push_back(i); });
    // Posting from the main thread itself does not run the work inline.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(dispatch::drainMain(), 50u);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(seen, expected);
}

// The outer item posts the inner one during the first drain, which must leave it for the second.
// Otherwise work that reposts itself would keep a drain from ending.
TEST(Dispatch, DrainRunsOnlyWhatWasQueuedWhenItStarted)
{
    int second = 0;
    dispatch::main([&] { dispatch::main([&] { ++second; }); });
    EXPECT_EQ(dispatch::drainMain(), 1u);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(dispatch::drainMain(), 1u);
    EXPECT_EQ(second, 1);
}

TEST(Dispatch, WorkFromThePoolReachesTheMainThread)
{
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    bool poolWasMain = true;
    dispatch::global([&] {
        poolWasMain = dispatch::isMainThread();
        dispatch::main([&] {
            ranOnMain = dispatch::isMainThread();
            // Set last, so that once the wait sees it both flags have been written.
            done = true;
        });
    });
    ASSERT_TRUE(dispatch::runMainUntil([&] { return done.load(); }, 5ms, kPatience));
    EXPECT_FALSE(poolWasMain);
    EXPECT_TRUE(ranOnMain);
}

TEST(Dispatch, EachThreadsMainWorkKeepsItsOrder)
{
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                dispatch::main([&, t, i] {
                    // Needs no lock: the pushes run on the main thread, whichever thread posted
                    // them. Order is promised per posting thread, not between threads, hence one
                    // vector for each.
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    ++total;
                });
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return total == kThreads * kEach; }, 5ms, kPatience));
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kEach));
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST(Dispatch, MainSyncFromAWorkerReturnsTheMainThreadsAnswer)
{
    std::atomic<bool> done{false};
    int answer = 0;
    std::thread worker([&] {
        answer = dispatch::mainQueue().sync([] { return dispatch::isMainThread() ? 42 : -1; });
        done = true;
    });
    // Pumping has to come before join: the worker is blocked in sync until the main thread runs
    // its item, so joining first would deadlock.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return done.load(); }, 5ms, kPatience));
    worker.join();
    EXPECT_EQ(answer, 42);
    // On the main thread itself sync runs at once.
    EXPECT_EQ(dispatch::mainQueue().sync([] { return 7; }), 7);
}

TEST(Dispatch, DelayedWorkComesInTheOrderItIsDue)
{
    std::vector<char> seen;
    // Posted first but due last, so plain posting order would give b, a.
    dispatch::mainAfter(60ms, [&] { seen.push_back('b'); });
    dispatch::mainAfter(0ms, [&] { seen.push_back('a'); });
    ASSERT_TRUE(dispatch::runMainUntil([&] { return seen.size() == 2; }, 5ms, kPatience));
    EXPECT_EQ(seen, (std::vector<char>{'a', 'b'}));
}

// Two posts happen while the hook is set, one from the main thread and one from another; the third
// comes after its removal, so 2 wakeups go with 3 drained items. The hook refers to a local, so it
// must be removed before the test ends, and the drain leaves the queue empty for the next test.
TEST(Dispatch, TheWakeupHookHearsOfEveryPost)
{
    std::atomic<int> wakeups{0};
    dispatch::setMainWakeup([&] { ++wakeups; });
    dispatch::main([] {});
    std::thread([] { dispatch::main([] {}); }).join();
    dispatch::setMainWakeup(nullptr);
    dispatch::main([] {});
    EXPECT_EQ(wakeups.load(), 2);
    EXPECT_EQ(dispatch::drainMain(), 3u);
}

TEST(Dispatch, ThePoolDoesNotStarveWhenWorkBlocks)
{
    // Every item waits for all the others to have started: a fixed pool smaller than this deadlocks.
    constexpr int kItems = 24;
    std::latch allStarted(kItems);
    std::atomic<int> finished{0};
    for (int i = 0; i < kItems; ++i)
        dispatch::global([&] {
            // No item passes until all 24 have arrived, so the pool must have 24 running at the
            // same time.
            allStarted.arrive_and_wait();
            ++finished;
        });
    ASSERT_TRUE(dispatch::runMainUntil([&] { return finished == kItems; }, 5ms, kPatience));
}

TEST(SerialQueue, RunsItemsOneAtATimeInOrder)
{
    SerialQueue queue("catalogue");
    std::vector<int> seen;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            // A value above 1 after the increment means another item is still between its
            // increment and decrement. The yield below gives such an overlap a chance to happen.
            if (++running > 1)
                overlapped = true;
            seen.push_back(i);
            std::this_thread::yield();
            --running;
        });
    // sync comes after everything posted before it and hands back its result.
    std::size_t count = queue.sync([&] { return seen.size(); });
    EXPECT_EQ(count, 100u);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(SerialQueue, SyncFromManyWorkersIsSerialized)
{
    SerialQueue queue;
    int counter = 0; // guarded only by the queue
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&] {
            // An unserialized increment of a plain int could lose updates, leaving less than 8 *
            // 500 = 4000.
            for (int i = 0; i < 500; ++i)
                queue.sync([&] { ++counter; });
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(queue.sync([&] { return counter; }), 8 * 500);
}

// If the inner sync were queued, it would wait for the outer item, which waits for it, and neither
// would end.
TEST(SerialQueue, SyncFromItsOwnWorkRunsAtOnce)
{
    SerialQueue queue;
    bool innerRan = false, wasCurrent = false;
    queue.sync([&] {
        wasCurrent = queue.isCurrent();
        queue.sync([&] { innerRan = true; });
    });
    EXPECT_TRUE(innerRan);
    EXPECT_TRUE(wasCurrent);
    EXPECT_FALSE(queue.isCurrent());
}
