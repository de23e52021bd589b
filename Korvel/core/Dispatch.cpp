#include "Korvel/core/Dispatch.h"

#include <thread>

namespace korvel {
namespace dispatch {
namespace {
const std::thread::id g_mainThread = std::this_thread::get_id();
}
void MainQueue::async(Work work) { work(); }
void MainQueue::runSync(const Work& work) { work(); }
MainQueue& mainQueue()
{
    static MainQueue q;
    return q;
}
void main(Work work) { work(); }
void mainAfter(std::chrono::milliseconds, Work work) { work(); }
void global(Work work) { work(); }
bool isMainThread() { return std::this_thread::get_id() == g_mainThread; }
std::size_t drainMain() { return 0; }
std::size_t runMainFor(std::chrono::milliseconds) { return 0; }
bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds, std::optional<std::chrono::milliseconds>)
{
    return done();
}
void setMainWakeup(std::function<void()>) {}
} // namespace dispatch

struct SerialQueue::State {
    std::string label;
};
SerialQueue::SerialQueue(std::string label) : m_state(std::make_unique<State>()) { m_state->label = std::move(label); }
SerialQueue::~SerialQueue() = default;
void SerialQueue::async(Work work) { work(); }
void SerialQueue::runSync(const Work& work) { work(); }
bool SerialQueue::isCurrent() const { return false; }
const std::string& SerialQueue::label() const { return m_state->label; }
} // namespace korvel
