#pragma once
// What a cleaning run of the controller reaches beyond the model, each behind a small seam so that
// the flow tests drive a run with virtual time, a stage that draws nothing and file operations that
// answer what the test says:
//
// - RunClock: the run's delays (the fade, the second hiding pass, the put-back, the flight home, the
//   alignment, the tidy end) and its repeating UI tick, all on the main queue, and a monotonic clock
//   in seconds. The real one posts through dispatch::mainAfter; VirtualClock runs due work only when
//   a test advances it.
// - RunStage: the live stage of one run (the overlay window with its renderer and frame driver).
//   The factory makes one for a screen, with the floor picture and the sprites already uploaded, or
//   says why it cannot (no GL, a shader that does not compile): that text is the user's note.
// - RunFileOps: the file operations, the catalogue's undo and the desktop shell's icon positions.
// - RunDesktop: the three ways of reading a desktop and the sprite build.
// - OtherApps: hiding the other programs' windows for the run and bringing back those it hid.
//
// Main thread only, except the file-operation members that the run calls on the global pool
// (mountedImages, eject, remount, desktopIsFreeform), which must be callable from any thread.

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/core/Result.h"
#include "Korvel/fileops/Aplica.h"
#include "Korvel/fileops/Positions.h"
#include "Korvel/platform/Screens.h"
#include "Korvel/stage/SpriteFactory.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

class Sim;
class Telemetry;

class RunClock {
public:
    virtual ~RunClock() = default;
    // Seconds of a monotonic clock.
    virtual double now() = 0;
    // Runs `work` on the main queue once `seconds` have passed.
    virtual void after(double seconds, std::function<void()> work) = 0;

    // A repeating tick that stops when the handle is destroyed or cancelled.
    class Repeating {
    public:
        ~Repeating() { cancel(); }
        void cancel() { *m_alive = false; }
        std::shared_ptr<bool> alive() const { return m_alive; }

    private:
        std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    };
    // Calls `tick` every `seconds` until the handle goes.
    std::unique_ptr<Repeating> every(double seconds, std::function<void()> tick);

    // dispatch::mainAfter and the steady clock.
    static std::shared_ptr<RunClock> real();
};

// Virtual time for tests: nothing runs until advance().
class VirtualClock final : public RunClock {
public:
    double now() override { return m_now; }
    void after(double seconds, std::function<void()> work) override;
    // Moves the clock forward by `seconds`, running every due item in time order (items that they
    // schedule within the window run too); the main queue is drained after each item.
    void advance(double seconds);
    std::size_t pending() const { return m_queue.size(); }

private:
    double m_now = 1000.0;
    std::uint64_t m_next = 0;
    std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> m_queue;
};

class RunStage {
public:
    virtual ~RunStage() = default;
    // Shows the window and starts the frames; `onFinished` once the simulation has finished.
    virtual void show(std::shared_ptr<Sim> sim, std::shared_ptr<Telemetry> telemetry, std::function<void()> onFinished) = 0;
    virtual void setPaused(bool paused) = 0;
    // The window's opacity, 1 to 0, for the fade at the end.
    virtual void setOpacity(double opacity) = 0;
    // Stops the frames and removes the window; idempotent.
    virtual void close() = 0;
    // Called from the event loop when the stage ended by itself (the window manager closed its
    // window): the run must end too, or it would go on with nothing on screen.
    virtual void setOnClosed(std::function<void()> onClosed) = 0;
    // Frames drawn so far (the first one tells the run is on screen).
    virtual long framesDrawn() const = 0;
};

// The run's screen as the stage and the wallpaper need it.
struct RunScreen {
    Screen screen;                 // points, top-left origin
    double pixelsPerPoint = 1;     // device pixels per point
    int index = 0;                 // its place in the session's screen list
};

using StageFactory = std::function<Result<std::unique_ptr<RunStage>>(
    const RunScreen& screen, const Bitmap& floor, const std::vector<SpriteFactory::Sprite>& sprites)>;

struct RunFileOps {
    std::function<std::vector<FileOps::DiskImage>()> mountedImages;
    std::function<FileOps::Outcome(const std::vector<FileOps::Ejectable>&)> eject;
    std::function<void(std::vector<FileOps::Target>, std::filesystem::path, std::function<void(FileOps::Outcome)>)> trash;
    std::function<void(std::vector<FileOps::Clasificado>, std::filesystem::path, FileOps::AplicaDone)> aplica;
    std::function<void(std::vector<FileOps::Trashed>, std::function<void(int)>)> undoTrash;
    std::function<int(const std::vector<FileOps::Ejected>&)> remount;
    std::function<std::size_t(const std::string&, const std::vector<FileOps::Trashed>&)> quitaDeshechos;
    std::function<bool()> desktopIsFreeform;
    std::function<void(std::vector<FileOps::IconPosition>, std::function<void(std::optional<std::string>)>)> setPositions;
    std::function<void(std::function<void(int, std::optional<std::string>)>)> alineaEscritorio;
    std::function<void(const std::string&)> appendLog;
    // The user's desktop folder (the root of a real run).
    std::function<std::filesystem::path()> desktopFolder;

    static RunFileOps real();
};

struct RunDesktop {
    // The real desktop of the screen; throws DesktopError (or anything else).
    std::function<std::vector<DesktopEntry>(const Screen&)> read;
    std::function<std::vector<DesktopEntry>(const std::filesystem::path&, Vec2)> sandbox;
    std::function<std::vector<DesktopEntry>(Vec2)> sample;
    std::function<void(std::vector<DesktopEntry>, std::function<void(int)>,
                       std::function<void(std::vector<SpriteFactory::Sprite>)>)>
        buildSprites;

    static RunDesktop real();
};

// The other programs' windows hidden for a run.
struct OtherApps {
    // Hides the other programs and returns what was hidden, grouped by program.
    std::function<std::vector<std::vector<std::uint32_t>>()> hide;
    // Hides again the windows of the list that are shown again now (the second pass).
    std::function<void(const std::vector<std::vector<std::uint32_t>>&)> hideAgain;
    // Brings back the windows of the list.
    std::function<void(const std::vector<std::vector<std::uint32_t>>&)> restore;

    // Through the X server's window manager (OtherAppsX11.cpp).
    static OtherApps real();
};

// The ports of one controller; each may be replaced before the first run.
struct RunPorts {
    std::shared_ptr<RunClock> clock = RunClock::real();
    // Where the run's blocking work goes (the disk-image tool, the desktop shell's arrangement
    // question): the global pool; tests run it in place.
    std::function<void(std::function<void()>)> background = [](std::function<void()> work) { dispatch::global(std::move(work)); };
    StageFactory makeStage;
    RunFileOps files = RunFileOps::real();
    RunDesktop desktop = RunDesktop::real();
    OtherApps others = OtherApps::real();
    // The session's screens (the first is the run's), with their pixel density.
    std::function<std::vector<RunScreen>()> screens;
    // The desktop picture under a screen's rectangle in root-window pixels, or none.
    std::function<std::optional<Bitmap>(const RunScreen&)> wallpaper;

    // The live stage, the application's screens and the root window's picture.
    static RunPorts live();
};

} // namespace korvel
