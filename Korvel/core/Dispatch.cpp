/*
 * Runs work in three places: a main queue emptied by whichever pump the main thread calls, a pool
 * of detached threads, and a worker thread owned by each SerialQueue. A separate timer thread
 * holds delayed items and moves them to the main queue when due. Each runner takes an item out
 * under its mutex and runs it with the mutex released, so an item may post more work. Synchronous
 * calls post a wrapper and block until it has run, except on the target thread itself, where they
 * run the work directly.
 */
#include "Korvel/core/Dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

// The process-wide queues live as long as the process: they are created on first use and never
// destroyed, so that a pool thread still running at exit, or a timer firing during static
// destruction, never touches a destroyed queue.

struct MainState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> queue;
    // Shared so that a poster can copy the pointer under the lock and call the function after
    // releasing it, even if setMainWakeup replaces it in between.
    std::shared_ptr<std::function<void()>> wakeup;
};

MainState& mainState()
{
    // A function-local static is initialised once even when several threads arrive together.
    static MainState* state = new MainState;
    return *state;
}

void postMain(Work work)
{
    MainState& s = mainState();
    std::shared_ptr<std::function<void()>> wakeup;
    {
        std::lock_guard lock(s.mutex);
        s.queue.push_back(std::move(work));
        wakeup = s.wakeup;
    }
    s.wake.notify_all();
    // Called with the mutex released: a callback that touched the main queue under the lock would
    // deadlock.
    if (wakeup && *wakeup)
        (*wakeup)();
}

// Runs main work until `deadline`, or until `stop()` is true after an item; waits for work meanwhile.
std::size_t pumpMain(Clock::time_point deadline, const std::function<bool()>* stop)
{
    MainState& s = mainState();
    std::size_t ran = 0;
    for (;;) {
        Work work;
        {
            std::unique_lock lock(s.mutex);
            // The predicate is tested before the time, so an item already queued is taken even
            // when the deadline has passed; a slice of zero still runs one item.
            if (!s.wake.wait_until(lock, deadline, [&] { return !s.queue.empty(); }))
                return ran;
            work = std::move(s.queue.front());
            s.queue.pop_front();
        }
        work();
        ++ran;
        // Checking the time after each item keeps work that reposts itself from holding the pump.
        // With a 10 ms slice, an item of 50 ms finishes and the pump then returns.
        if ((stop && (*stop)()) || Clock::now() >= deadline)
            return ran;
    }
}

// The global pool: grows a thread whenever more items wait than threads are idle, up to kMaxThreads;
// threads beyond kKeptThreads leave after a while without work.
struct Pool {
    static constexpr int kMaxThreads = 64;
    static constexpr int kKeptThreads = 4;
    static constexpr auto kIdleExit = std::chrono::seconds(30);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> queue;
    int threads = 0;
    // Counts threads inside the wait, including those notified that have not yet taken their item.
    int idle = 0;

    void post(Work work)
    {
        bool spawn = false;
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(work));
            // Compares with the queue length because an idle thread may already be spoken for.
            // With one idle thread, a first item needs no new thread; a second posted before the
            // first is taken makes the length 2 and starts one.
            if (static_cast<std::size_t>(idle) < queue.size() && threads < kMaxThreads) {
                // Counted here, under the lock, and not by the new thread, so simultaneous posts
                // cannot exceed the cap.
                ++threads;
                spawn = true;
            }
        }
        // A new thread looks at the queue before it sleeps and needs no notification. At the cap
        // with no thread idle, the item waits until a busy thread comes back for it.
        if (spawn)
            std::thread([this] { run(); }).detach();
        else
            wake.notify_one();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            bool got = wake.wait_for(lock, kIdleExit, [&] { return !queue.empty(); });
            --idle;
            if (!got) {
                // Test and decrement share the lock, so if six idle threads time out together, two
                // leave and four stay.
                if (threads > kKeptThreads) {
                    --threads;
                    return;
                }
                continue;
            }
            Work work = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            work();
            work = nullptr; // release captures outside the lock
            lock.lock();
        }
    }
};

Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

// Delayed main work: one timer thread posts each item to the main queue when it is due.
struct Timers {
    std::mutex mutex;
    std::condition_variable wake;
    // Sorted by due time, so begin() is the next item; items with equal times keep the order they
    // were added in.
    std::multimap<Clock::time_point, Work> due;
    bool started = false;

    void add(Clock::time_point when, Work work)
    {
        {
            std::lock_guard lock(mutex);
            due.emplace(when, std::move(work));
            if (!started) {
                started = true;
                std::thread([this] { run(); }).detach();
            }
        }
        // Makes the timer thread look again at the earliest time: an item due in 10 ms must cut
        // short a wait of 5 s.
        wake.notify_one();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (due.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = due.begin();
            if (Clock::now() < first->first) {
                // The entry stays valid while the lock is released, because insertions don't
                // invalidate it and only this thread erases.
                wake.wait_until(lock, first->first);
                continue;
            }
            Work work = std::move(first->second);
            due.erase(first);
            // postMain calls the wakeup callback, so the timer lock is released first.
            lock.unlock();
            postMain(std::move(work));
            lock.lock();
        }
    }
};

Timers& timers()
{
    static Timers* t = new Timers;
    return *t;
}

// Runs `work` through `post` and waits until it has run.
template <typename Post>
void postAndWait(Post&& post, const Work& work)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Capturing locals by reference works because this function does not return before `done` is
    // set. Notifying under the lock matters too: the waiter cannot wake up and destroy `cv` while
    // notify_all is still using it.
    post([&] {
        work();
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

} // namespace

namespace dispatch {

void MainQueue::async(Work work) { postMain(std::move(work)); }

void MainQueue::runSync(const Work& work)
{
    // Waiting here would block the thread that has to run the item. The direct call goes ahead of
    // anything already queued.
    if (isMainThread()) {
        work();
        return;
    }
    postAndWait([](Work w) { postMain(std::move(w)); }, work);
}

MainQueue& mainQueue()
{
    static MainQueue queue;
    return queue;
}

void main(Work work) { postMain(std::move(work)); }

void mainAfter(std::chrono::milliseconds delay, Work work)
{
    // A negative delay counts as zero, but the item still goes through the timer thread and the
    // queue. The steady clock ignores changes of the system time.
    timers().add(Clock::now() + std::max(delay, std::chrono::milliseconds(0)), std::move(work));
}

void global(Work work) { pool().post(std::move(work)); }

bool isMainThread()
{
    // On Linux the thread that started the process has the process's own id.
    return ::gettid() == ::getpid();
}

std::size_t drainMain()
{
    MainState& s = mainState();
    std::size_t count;
    {
        std::lock_guard lock(s.mutex);
        // A snapshot, so items that post more cannot keep the loop going: with three queued and
        // the first posting another, three run and the fourth stays.
        count = s.queue.size();
    }
    std::size_t ran = 0;
    while (ran < count) {
        Work work;
        {
            std::lock_guard lock(s.mutex);
            // An item that pumps the queue itself may have emptied it before the count is reached.
            if (s.queue.empty())
                break;
            work = std::move(s.queue.front());
            s.queue.pop_front();
        }
        work();
        ++ran;
    }
    return ran;
}

std::size_t runMainFor(std::chrono::milliseconds slice)
{
    return pumpMain(Clock::now() + slice, nullptr);
}

bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds slice,
                  std::optional<std::chrono::milliseconds> limit)
{
    const auto start = Clock::now();
    for (;;) {
        if (done())
            return true;
        auto deadline = Clock::now() + slice;
        if (limit) {
            auto end = start + *limit;
            if (Clock::now() >= end)
                return done();
            // Cuts the last slice to the limit: with slices of 10 ms and a limit of 25 ms, the
            // third ends at 25 and not at 30.
            deadline = std::min(deadline, end);
        }
        // `done` is also asked after each item, so a change made by an item ends the wait at once;
        // one made elsewhere without posting is noticed when the slice ends.
        pumpMain(deadline, &done);
    }
}

void setMainWakeup(std::function<void()> wakeup)
{
    MainState& s = mainState();
    std::lock_guard lock(s.mutex);
    // A poster that copied the previous function before this assignment may still call it
    // afterwards.
    s.wakeup = wakeup ? std::make_shared<std::function<void()>>(std::move(wakeup)) : nullptr;
}

} // namespace dispatch

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> queue;
    bool stopping = false;
    // A copy of the worker's id, so isCurrent() need not read `worker` while the destructor is
    // joining it.
    std::thread::id workerId;
    std::thread worker;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            // Tested before the queue is touched, so items still waiting are not started once
            // stopping is set.
            if (stopping)
                return;
            Work work = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            work();
            // Captures are released before relocking, since their destructors may post to this
            // same queue.
            work = nullptr;
            lock.lock();
        }
    }
};

SerialQueue::SerialQueue(std::string label) : m_state(std::make_unique<State>())
{
    m_state->label = std::move(label);
    // Held until workerId is stored: the worker blocks on this mutex first, so its first item
    // already sees the right id.
    std::lock_guard lock(m_state->mutex);
    m_state->worker = std::thread([s = m_state.get()] { s->run(); });
    m_state->workerId = m_state->worker.get_id();
}

SerialQueue::~SerialQueue()
{
    std::deque<Work> dropped; // destroyed outside the lock: their captures may post elsewhere
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // falling asleep.
        m_state->stopping = true;
        dropped.swap(m_state->queue);
    }
    m_state->wake.notify_all();
    if (m_state->worker.joinable())
        m_state->worker.join();
}

void SerialQueue::async(Work work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(work));
    }
    m_state->wake.notify_one();
}

void SerialQueue::runSync(const Work& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    postAndWait([this](Work w) { async(std::move(w)); }, work);
}

bool SerialQueue::isCurrent() const
{
    // Can be called from an item, because run() releases the mutex while work runs.
    std::lock_guard lock(m_state->mutex);
    return std::this_thread::get_id() == m_state->workerId;
}

// Needs no lock: the label is set before the worker starts and does not change afterwards.
const std::string& SerialQueue::label() const { return m_state->label; }

} // namespace korvel
