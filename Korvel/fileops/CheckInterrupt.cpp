/*
 * Trades the dispositions of three signals for a handler that stores the signal's number in a
 * process-wide atomic; the earlier ones wait in g_saved until the destructor or endIfInterrupted
 * puts them back.
 */
#include "Korvel/fileops/CheckInterrupt.h"

#include <atomic>
#include <csignal>

#include <signal.h>

namespace korvel::FileOps {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> g_pending {0};
static_assert(std::atomic<int>::is_always_lock_free, "stored from a signal handler");
struct sigaction g_saved[sizeof kSignals / sizeof kSignals[0]];

extern "C" void note(int signal)
{
    g_pending.store(signal);
}

void restore()
{
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &g_saved[i], nullptr);
}

} // namespace

CheckInterrupt::CheckInterrupt()
{
    // Cleared before the handlers go in: done afterwards, it could wipe a signal that had just
    // come.
    g_pending.store(0);
    struct sigaction action {};
    action.sa_handler = note;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the file operations' system calls go on as if nothing happened
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &action, &g_saved[i]);
}

CheckInterrupt::~CheckInterrupt()
{
    restore();
}

int CheckInterrupt::pending()
{
    return g_pending.load();
}

void CheckInterrupt::endIfInterrupted()
{
    const int signal = g_pending.load();
    if (signal == 0)
        return;
    // Restored first, or the raise would reach note() again and merely store the number.
    restore();
    // A blocked signal would stay pending after the raise, so this thread unblocks it.
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

} // namespace korvel::FileOps
