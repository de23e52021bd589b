#pragma once
// Stand-ins for a run's stage, file operations, desktop and other programs, recording what the
// controller asked of them. The file operations answer on the main queue, after the virtual time
// the test sets, with the outcome the test sets (by default: every target done, one move record
// per target).

#include "Korvel/app/RunPorts.h"

#include <memory>
#include <string>
#include <vector>

namespace korvel::testing {

class FakeStage final : public RunStage {
public:
    struct Log {
        int shows = 0;
        int closes = 0;
        std::vector<double> opacities;
        bool paused = false;
        std::function<void()> onFinished;
        std::function<void()> onClosed;
        std::shared_ptr<Sim> sim;
        bool telemetry = false;
        long frames = 0;
    };
    explicit FakeStage(std::shared_ptr<Log> log = std::make_shared<Log>()) : m_log(std::move(log)) {}
    void show(std::shared_ptr<Sim> sim, std::shared_ptr<Telemetry> telemetry, std::function<void()> onFinished) override;
    void setPaused(bool paused) override { m_log->paused = paused; }
    void setOpacity(double opacity) override { m_log->opacities.push_back(opacity); }
    void close() override { ++m_log->closes; }
    void setOnClosed(std::function<void()> onClosed) override { m_log->onClosed = std::move(onClosed); }
    long framesDrawn() const override { return m_log->frames; }

private:
    std::shared_ptr<Log> m_log;
};

// What the fake file operations were asked and how they answer.
struct FakeFiles {
    double workSeconds = 0.2;                  // virtual time a trash or apply takes
    std::vector<FileOps::DiskImage> mounted;
    std::vector<std::int64_t> failIndices;     // targets and ejectables that fail
    std::string tanda = "2026-12-19 08.30";
    bool freeform = true;
    std::optional<std::string> positionsError;
    std::optional<std::string> undoPositionsError;
    int restoreShortBy = 0;                    // undo brings back this many fewer
    int alignCount = 4;
    std::optional<std::string> alignError;

    std::vector<std::vector<FileOps::Target>> trashCalls;
    std::vector<std::vector<FileOps::Clasificado>> aplicaCalls;
    std::vector<std::vector<FileOps::Ejectable>> ejectCalls;
    std::vector<std::vector<FileOps::Trashed>> undoCalls;
    std::vector<std::vector<FileOps::Ejected>> remountCalls;
    std::vector<std::string> quitaCalls;
    std::vector<std::vector<FileOps::IconPosition>> positionCalls;
    int alignCalls = 0;
    std::vector<std::string> log;
    std::filesystem::path desktop = "/nonexistent/Escritorio";
};

// The ports of a controller made of fakes on `clock`.
RunFileOps fakeFileOps(std::shared_ptr<FakeFiles> files, std::shared_ptr<VirtualClock> clock);

} // namespace korvel::testing
