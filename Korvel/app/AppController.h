#pragma once
// The application controller: lives for the whole process and owns the model, the synthesizer, the
// update delegate, the panel window, the tray icon and the key monitor.
//
// Start-up (didFinishLaunching) either runs the update test and nothing else, or sets up the
// application: the model's thirteen actions, the application menu (offered from the panel, with
// its Ctrl shortcuts working application-wide), the panel window, the tray icon (only where a
// system tray exists: without one the panel is the application's entry), the key monitor, and a
// run at once with --auto.
//
// The run itself (begin, launch, the UI tick, stop, apply, result and undo, tidy and alignment) is
// in AppControllerRun.cpp, RunApply.cpp and RunResultCard.cpp. It reaches the stage, the file
// operations, the desktop, the other programs and time through `ports` (RunPorts.h), which tests
// replace. Every delayed or queued step of a run carries the run's generation and does nothing once
// a stop or a new run has moved it on; the alignment after a classification also carries the card's
// token, which an undo, a dismissed card or a new run moves on.
//
// Quitting waits for the file operations in flight (each holds a token from holdQuit()), so a quit
// during an apply loses nothing.
//
// Main thread only.

#include "Korvel/app/CommandLine.h"
#include "Korvel/app/Menus.h"
#include "Korvel/app/Model.h"
#include "Korvel/app/PanelWindow.h"
#include "Korvel/app/RunPorts.h"
#include "Korvel/app/StartOptions.h"
#include "Korvel/app/Updates.h"
#include "Korvel/core/Vec.h"
#include "Korvel/platform/AppHiding.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QTimer;
class QWidget;
class QWindow;

namespace korvel {

class KeyMonitor;
class Sim;
class Synth;

// The panel's content for `model`: the one place that makes it.
QWidget* makePanelContent(Model& model, const std::function<void(const QPoint&)>& showAppMenu);

// Where the archive-folder chooser opens: `folder`, or its nearest ancestor that exists (a keep
// folder not made yet opens at the Documents or home folder).
std::filesystem::path nearestExistingFolder(std::filesystem::path folder);

// The chosen archive folder: stored under "carpetaArchivo" in the user's defaults whatever
// Model::persists says, and shown in the model with the home folder as "~".
void storeChosenArchive(const std::string& folder, Model& model);

class AppController final : public QObject {
public:
    explicit AppController(const UpdaterFactory& updater = Updates::defaultFactory());
    ~AppController() override;

    Model& model() { return m_model; }
    StartOptions& options() { return m_options; }
    Updates& updates() { return m_updates; }
    PanelWindow* panel() const { return m_panel; }
    QSystemTrayIcon* trayIcon() const { return m_status; }
    QMenu* applicationMenu() const { return m_appMenu.get(); }
    QMenu* statusMenu() const { return m_statusMenu.get(); }

    // The start-up, once the event loop runs.
    void didFinishLaunching();
    // Quitting: only brings back the applications hidden for a run.
    void willTerminate();
    // Ends the application through the event loop (the quit items, Ctrl+Q, the update test).
    void quit();

    // A token that keeps the process from ending until it is released (file operations in flight).
    std::shared_ptr<void> holdQuit();
    // Keeps the main queue turning until every token is released.
    void waitForFileOperations();

    void showPanel();
    void stopAction();
    void showAbout();
    void elegirCarpetaArchivo();
    void masInventos();
    void alineaAction();
    void trigger(MenuAction action);

    // The run (AppControllerRun.cpp).
    void begin();
    void launch(std::vector<DesktopEntry> entries, std::vector<SpriteFactory::Sprite> sprites, const RunScreen& screen);
    void syncUI();
    void finishRun();
    void teardown();
    void stopAndRestore();
    void hideApps();
    void restoreApps();
    void offerSupportOnce();
    // Applying the choice (RunApply.cpp).
    void perform(CleanMode mode);
    // The result card and its undo (RunResultCard.cpp).
    void report(CleanMode mode, const FileOps::Outcome& outcome, int excludedCount);
    // The tidy layout put on the real icons, and the alignment of the desktop (RunResultCard.cpp).
    void applyTidy(Sim& sim);
    void alinea(bool enResumen);
    // The first screen's top-left corner in the desktop shell's coordinates.
    Vec2 screenOrigin() const;

    // What a run reaches beyond the model; replace before the first run.
    RunPorts ports;

    // The run's state that the actions and the key monitor read.
    std::shared_ptr<Sim> sim;
    std::unique_ptr<RunStage> overlay;
    std::unique_ptr<RunClock::Repeating> uiTimer;
    std::vector<AppHiding::Group> hidden;
    bool actionStarted = false;
    std::unique_ptr<QTimer> countdown;
    std::function<void()> undoAction;
    std::optional<std::string> ultimaTanda;
    std::map<int, Destino> ultimosDestinos;
    // Moved on by every new run and stop; a delayed step of an older run finds it changed.
    std::uint64_t generation = 0;
    // Moved on by a new run, an undo and a dismissed card: the delayed alignment's sentence then
    // belongs to no card.
    std::uint64_t cardToken = 0;
    // Seconds from begin() to the stage's first drawn frame of the last run, once known.
    std::optional<double> startToFirstFrame;

private:
    void wireActions();
    void buildMenus();
    void buildPanel();
    void buildStatusItem();
    void showApplicationMenu(const QPoint& globalPos);

    Model m_model;
    void noteFirstFrame();

    std::shared_ptr<Synth> m_synth;
    std::uint64_t m_applySerial = 0;  // the apply that owns Model::applying
    std::optional<double> m_beganAt;
    Updates m_updates;
    StartOptions m_options;
    QPointer<PanelWindow> m_panel;
    std::unique_ptr<QMenu> m_appMenu;
    std::unique_ptr<QMenu> m_statusMenu;
    QPointer<QSystemTrayIcon> m_status;
    QPointer<KeyMonitor> m_keyMonitor;
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
    bool m_launched = false;
};

// The interactive start: the application object, the controller with the start options, the event
// loop; returns the exit status.
int runInteractive(const CommandLine& args);

} // namespace korvel
