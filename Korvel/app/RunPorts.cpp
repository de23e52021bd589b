/*
 * Supplies the working side of a run's ports: a steady clock that posts to the main queue, and
 * structs of callables that forward to the file, desktop and window-hiding code. Both clocks
 * provide just now() and after(); the repeating tick is built once on top of after(), so it
 * behaves alike in real and virtual time. Virtual time keeps its work ordered by due time and
 * moves only through advance(), which also drains the main queue so that results posted there
 * arrive within the same call.
 */
#include "Korvel/app/RunPorts.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/fileops/Alinea.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/FileOps.h"
#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/platform/AppHiding.h"
#include "Korvel/platform/DesktopShell.h"
#include "Korvel/platform/XdgDirs.h"

#include <cmath>

#include <unistd.h>

namespace korvel {

namespace {

class RealClock final : public RunClock {
public:
    double now() override
    {
        // The steady clock's epoch is arbitrary, so only the difference between two readings means
        // anything.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void after(double seconds, std::function<void()> work) override
    {
        // A negative delay becomes zero, and the rest is rounded to the nearest millisecond
        // instead of cut: 0.0016 s gives 2 ms, 0.0004 s gives 0.
        auto ms = std::chrono::milliseconds(static_cast<long long>(std::llround(std::max(0.0, seconds) * 1000.0)));
        dispatch::mainAfter(ms, std::move(work));
    }
};

} // namespace

std::shared_ptr<RunClock> RunClock::real()
{
    return std::make_shared<RealClock>();
}

// The first tick comes after one whole interval, not at once. Each wait starts when the previous
// tick has returned, so a slow tick stretches the period instead of piling up calls.
std::unique_ptr<RunClock::Repeating> RunClock::every(double seconds, std::function<void()> tick)
{
    auto handle = std::make_unique<Repeating>();
    // Each tick schedules the next one while the handle lives; the clock outlives its runs.
    auto step = std::make_shared<std::function<void()>>();
    // Weak on purpose: the flag must die with the handle, and a step that held itself strongly
    // would form a cycle and never be freed.
    std::weak_ptr<bool> alive = handle->alive();
    *step = [this, seconds, tick = std::move(tick), alive, weakStep = std::weak_ptr(step)] {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        tick();
        // The tick may have cancelled or destroyed its own handle, so the flag is read again
        // before the next step is posted.
        a = alive.lock();
        if (a && *a)
            if (auto s = weakStep.lock())
                after(seconds, [s] { (*s)(); });
    };
    // The chain keeps `step` alive through the closures it posts; the first one holds it strongly.
    after(seconds, [step] { (*step)(); });
    return handle;
}

void VirtualClock::after(double seconds, std::function<void()> work)
{
    // The counter breaks ties: two items due at 1000.5 get the keys (1000.5, 0) and (1000.5, 1)
    // and run in the order they were added.
    m_queue.emplace(std::make_pair(m_now + std::max(0.0, seconds), m_next++), std::move(work));
}

void VirtualClock::advance(double seconds)
{
    const double until = m_now + seconds;
    // Work already waiting on the main queue may call after(), so it runs first to get its items
    // into this window.
    dispatch::drainMain();
    // The front is looked up afresh on each pass because an item may add earlier ones. The small
    // tolerance keeps rounding in summed delays from leaving out an item due exactly at the end.
    while (!m_queue.empty() && m_queue.begin()->first.first <= until + 1e-9) {
        auto node = m_queue.extract(m_queue.begin());
        // The clock stands at the item's due time while it runs, so new delays count from there.
        // From 1000, advance(1.0) with a 0.4 s tick runs it at 1000.4 and 1000.8 and leaves the
        // one for 1001.2 queued.
        m_now = std::max(m_now, node.key().first);
        node.mapped()();
        dispatch::drainMain();
    }
    m_now = until;
    dispatch::drainMain();
}

RunFileOps RunFileOps::real()
{
    // The lambdas capture nothing, so the struct can be copied into closures that outlive the
    // controller.
    RunFileOps ops;
    ops.mountedImages = [] { return DiskImageReport::mounted(); };
    ops.eject = [](const std::vector<FileOps::Ejectable>& list) { return FileOps::eject(list); };
    ops.trash = [](std::vector<FileOps::Target> targets, std::filesystem::path root, std::function<void(FileOps::Outcome)> done) {
        FileOps::trash(std::move(targets), std::move(root), std::move(done));
    };
    ops.aplica = [](std::vector<FileOps::Clasificado> items, std::filesystem::path root, FileOps::AplicaDone done) {
        FileOps::aplica(std::move(items), std::move(root), std::move(done));
    };
    ops.undoTrash = [](std::vector<FileOps::Trashed> records, std::function<void(int)> done) {
        FileOps::undoTrash(std::move(records), std::move(done));
    };
    ops.remount = [](const std::vector<FileOps::Ejected>& records) { return FileOps::remount(records); };
    ops.quitaDeshechos = [](const std::string& tanda, const std::vector<FileOps::Trashed>& records) {
        return Catalogo::quitaDeshechos(tanda, records);
    };
    ops.desktopIsFreeform = [] { return FileOps::desktopIsFreeform(); };
    ops.setPositions = [](std::vector<FileOps::IconPosition> moves, std::function<void(std::optional<std::string>)> done) {
        FileOps::setPositions(std::move(moves), std::move(done));
    };
    ops.alineaEscritorio = [](std::function<void(int, std::optional<std::string>)> done) {
        FileOps::alineaEscritorio(std::move(done));
    };
    ops.appendLog = [](const std::string& line) { FileOps::appendLog(line); };
    ops.desktopFolder = [] {
        // Without an answer from the shell the folder is Desktop under the home directory, or
        // /Desktop when the home is unknown too.
        if (auto folder = DesktopShell::desktopFolder())
            return *folder;
        return XdgDirs::home().value_or("/") / "Desktop";
    };
    return ops;
}

RunDesktop RunDesktop::real()
{
    RunDesktop desktop;
    desktop.read = [](const Screen& screen) { return DesktopReader::read(screen); };
    desktop.sandbox = [](const std::filesystem::path& folder, Vec2 size) { return DesktopReader::sandbox(folder, size); };
    desktop.sample = [](Vec2 size) { return DesktopReader::sample(size.x, size.y); };
    desktop.buildSprites = [](std::vector<DesktopEntry> entries, std::function<void(int)> progress,
                              std::function<void(std::vector<SpriteFactory::Sprite>)> done) {
        SpriteFactory::build(std::move(entries), std::move(progress), std::move(done));
    };
    return desktop;
}

OtherApps OtherApps::real()
{
    OtherApps apps;
    apps.hide = [] { return AppHiding::hideOthers(::getpid()); };
    apps.hideAgain = [](const std::vector<AppHiding::Group>& groups) { AppHiding::hideAgain(groups); };
    apps.restore = [](const std::vector<AppHiding::Group>& groups) { AppHiding::restore(groups); };
    return apps;
}

} // namespace korvel
