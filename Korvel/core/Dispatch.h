#pragma once
// The one dispatch: where work runs.
//
// - The main queue: work that touches the model, the panel, the simulation or the renderer. It runs
//   on the main thread (the thread that started the process), one item at a time, in the order
//   posted. Nobody runs it by itself: in the interactive app the Qt event loop pumps it (it installs
//   setMainWakeup() to schedule drainMain() on its own loop); headless modes and tests pump it with
//   runMainFor()/runMainUntil(), the run-loop slices of the headless tools.
// - The global pool: background work of user-initiated priority (sprites, disk images, file
//   operations). Items start in the order posted but run concurrently. The pool grows a thread when
//   every thread is busy (up to a cap of 64) so that work which blocks (a child process, a wait for
//   the main queue) cannot starve the rest.
// - SerialQueue: one worker thread of its own, items one at a time in order; sync() waits for the
//   item to finish (the catalogue's writes are serialized this way).
// - mainAfter(): main-queue work after a delay (a timer thread posts it when due).
//
// Work is a std::function<void()>; exceptions must not escape it (the process terminates if one does).
// Everything here may be called from any thread.
//
// Deadlocks to avoid: sync() onto the main queue from a thread the main thread is waiting for. sync()
// onto the queue one is already running on runs the work at once instead of deadlocking.
//
// Lifetime: the main queue, the pool and the timer live as long as the process (never destroyed, so
// work still running at exit never meets a destroyed queue); at exit, work that has not run is
// dropped and pool work still running ends with the process, so whoever must finish (a file
// operation) is waited for before quitting. A SerialQueue is an object of its owner (see below).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace korvel {

using Work = std::function<void()>;

namespace dispatch {

// The main queue as an object, for code that takes "a queue to call back on".
class MainQueue {
public:
    void async(Work work);
    // Runs `fn` on the main thread and returns its result; on the main thread it runs at once.
    template <typename F>
    std::invoke_result_t<F&> sync(F&& fn);

private:
    void runSync(const Work& work);
};

MainQueue& mainQueue();

// Posts `work` to the main queue (asynchronously).
void main(Work work);
// Posts `work` to the main queue after `delay` (from now).
void mainAfter(std::chrono::milliseconds delay, Work work);
// Starts `work` on the global pool.
void global(Work work);

// Whether the calling thread is the main thread.
bool isMainThread();

// Main-thread pumps. Call them on the main thread only.
// Runs the main-queue items queued right now (not those they post meanwhile); returns how many ran.
std::size_t drainMain();
// Runs main-queue work for up to `slice`, waiting for new work when the queue is empty; returns how
// many items ran. An item that runs long makes the slice longer: items are never interrupted.
std::size_t runMainFor(std::chrono::milliseconds slice);
// Runs main-queue work in slices of `slice` until `done()` is true (checked before each slice) or, when
// given, `limit` has passed; returns the last answer of `done()`.
bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds slice = std::chrono::milliseconds(10),
                  std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Called (on the posting thread, right after the item is queued) every time main-queue work is
// posted; an empty function removes it. The interactive app sets it to schedule drainMain() on its
// event loop. Must be cheap and must not post to the main queue itself.
void setMainWakeup(std::function<void()> wakeup);

} // namespace dispatch

// A queue with a worker thread of its own: items run one at a time, in the order posted.
// The destructor waits for the running item, drops those not started and joins the thread; it must not
// be called from the queue's own work.
class SerialQueue {
public:
    explicit SerialQueue(std::string label = {});
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Work work);
    // Runs `fn` on the queue after everything posted before it and returns its result. Called from the
    // queue's own work, it runs `fn` at once.
    template <typename F>
    std::invoke_result_t<F&> sync(F&& fn);

    // Whether the calling thread is this queue's worker.
    bool isCurrent() const;
    const std::string& label() const;

private:
    void runSync(const Work& work);
    struct State;
    std::unique_ptr<State> m_state;
};

namespace detail {
template <typename Queue, typename F>
std::invoke_result_t<F&> syncCall(Queue& runSync, F& fn)
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        runSync([&fn] { fn(); });
    } else {
        std::optional<R> result;
        runSync([&fn, &result] { result.emplace(fn()); });
        return std::move(*result);
    }
}
} // namespace detail

template <typename F>
std::invoke_result_t<F&> dispatch::MainQueue::sync(F&& fn)
{
    auto call = [this](const Work& w) { runSync(w); };
    return detail::syncCall(call, fn);
}

template <typename F>
std::invoke_result_t<F&> SerialQueue::sync(F&& fn)
{
    auto call = [this](const Work& w) { runSync(w); };
    return detail::syncCall(call, fn);
}

} // namespace korvel
