/*
 * Builds fake file operations whose answers come from a FakeFiles shared with the test, which sets
 * the answers beforehand and reads the recorded calls afterwards; no file is touched. Trash and
 * apply work out their outcome at the call and deliver it through the virtual clock after
 * workSeconds. Undo, icon moves and alignment answer through the main queue, so the test has to
 * pump it before their callbacks run. The others finish before they return.
 */
#include "app/support/RunFakes.h"

#include "Korvel/core/Dispatch.h"

#include <algorithm>
#include <mutex>

namespace korvel::testing {

// Nothing is played: the callback is parked in the log, and the test calls it when the run should
// count as finished. Of the telemetry only its presence is kept.
void FakeStage::show(std::shared_ptr<Sim> sim, std::shared_ptr<Telemetry> telemetry, std::function<void()> onFinished)
{
    ++m_log->shows;
    m_log->sim = std::move(sim);
    m_log->telemetry = telemetry != nullptr;
    m_log->onFinished = std::move(onFinished);
}

namespace {

bool fails(const FakeFiles& f, std::int64_t index)
{
    return std::find(f.failIndices.begin(), f.failIndices.end(), index) != f.failIndices.end();
}

// Splits the targets by failIndices: for targets 1, 2, 3 with failIndices {2}, done is {1, 3},
// failed holds 2, and trashed has two records. The new path is only computed, so /d/a.txt with
// "/trash" becomes /trash/a.txt.
FileOps::Outcome moveAll(const FakeFiles& f, const std::vector<FileOps::Target>& targets, const std::string& where)
{
    FileOps::Outcome out;
    for (const auto& t : targets) {
        if (fails(f, t.index)) {
            out.failed.push_back({ t.index, "Changed since it was read" });
            continue;
        }
        out.done.push_back(t.index);
        out.trashed.push_back({ t.url, std::filesystem::path(where) / t.url.filename(), t.position, false });
    }
    return out;
}

} // namespace

RunFileOps fakeFileOps(std::shared_ptr<FakeFiles> files, std::shared_ptr<VirtualClock> clock)
{
    // The disk-image members run on the pool: they touch only what the test set before the run.
    static std::mutex lock;
    RunFileOps ops;
    ops.mountedImages = [files] {
        // The mutex is a function-local static, so the lambdas use it without capturing it and all
        // sets of fakes share it.
        std::lock_guard guard(lock);
        return files->mounted;
    };
    ops.eject = [files](const std::vector<FileOps::Ejectable>& list) {
        std::lock_guard guard(lock);
        files->ejectCalls.push_back(list);
        FileOps::Outcome out;
        for (const auto& e : list) {
            // An ejectable without an index cannot be made to fail, and it shows up in ejected but
            // not in done.
            if (e.index && fails(*files, *e.index)) {
                out.failed.push_back({ *e.index, "In use, so it stayed mounted" });
                continue;
            }
            if (e.index)
                out.done.push_back(*e.index);
            out.ejected.push_back({ e.disk.image, e.position, e.index });
        }
        return out;
    };
    ops.trash = [files, clock](std::vector<FileOps::Target> targets, std::filesystem::path, std::function<void(FileOps::Outcome)> done) {
        files->trashCalls.push_back(targets);
        // The outcome is fixed here, so changing failIndices while the virtual time runs has no
        // effect on this call.
        auto out = moveAll(*files, targets, "/trash");
        clock->after(files->workSeconds, [done, out] { done(out); });
    };
    ops.aplica = [files, clock](std::vector<FileOps::Clasificado> items, std::filesystem::path, FileOps::AplicaDone done) {
        files->aplicaCalls.push_back(items);
        std::vector<FileOps::Target> targets;
        for (const auto& i : items)
            targets.push_back(i.target);
        auto out = moveAll(*files, targets, "/kept");
        clock->after(files->workSeconds, [done, out, tanda = files->tanda] { done(out, tanda); });
    };
    ops.undoTrash = [files](std::vector<FileOps::Trashed> records, std::function<void(int)> done) {
        files->undoCalls.push_back(records);
        // Clamped at zero: 3 records with restoreShortBy 5 report 0 restored, not -2.
        int restored = std::max(0, int(records.size()) - files->restoreShortBy);
        dispatch::main([done, restored] { done(restored); });
    };
    ops.remount = [files](const std::vector<FileOps::Ejected>& records) {
        std::lock_guard guard(lock);
        files->remountCalls.push_back(records);
        return int(records.size());
    };
    ops.quitaDeshechos = [files](const std::string& tanda, const std::vector<FileOps::Trashed>& records) {
        files->quitaCalls.push_back(tanda);
        return records.size();
    };
    ops.desktopIsFreeform = [files] {
        std::lock_guard guard(lock);
        return files->freeform;
    };
    ops.setPositions = [files](std::vector<FileOps::IconPosition> moves, std::function<void(std::optional<std::string>)> done) {
        std::optional<std::string> error;
        {
            std::lock_guard guard(lock);
            // Has to be read before the call is recorded: an empty list marks the first call,
            // which gets positionsError, and later calls get undoPositionsError.
            error = files->positionCalls.empty() ? files->positionsError : files->undoPositionsError;
            files->positionCalls.push_back(moves);
        }
        dispatch::main([done, error] { done(error); });
    };
    ops.alineaEscritorio = [files](std::function<void(int, std::optional<std::string>)> done) {
        ++files->alignCalls;
        // Count and error are copied at the call, so the callback reports the values of that
        // moment.
        dispatch::main([done, n = files->alignCount, e = files->alignError] { done(n, e); });
    };
    ops.appendLog = [files](const std::string& line) { files->log.push_back(line); };
    ops.desktopFolder = [files] { return files->desktop; };
    return ops;
}

} // namespace korvel::testing
