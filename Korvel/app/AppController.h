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
// The run itself (begin, launch, the UI tick, stop, apply, result and undo) belongs to further
// operations of this class; here they are the places the actions call.
//
// Quitting waits for the file operations in flight (each holds a token from holdQuit()), so a quit
// during an apply loses nothing.
//
// Main thread only.

#include "Korvel/app/CommandLine.h"
#include "Korvel/app/Menus.h"
#include "Korvel/app/Model.h"
#include "Korvel/app/PanelWindow.h"
#include "Korvel/app/StartOptions.h"
#include "Korvel/app/Updates.h"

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

class QMenu;
class QTimer;
class QWidget;
class QWindow;

namespace korvel {

class KeyMonitor;
class Sim;
class Synth;

// The maker's resources page (menus, about panel, support card).
inline constexpr const char* resourcesPage =
    "https://grupobravel.com/recursos/?utm_source=plumeta&utm_medium=app&utm_campaign=recursos";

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

    // The run's places (built by the run flow).
    void begin();
    void stopAndRestore();
    void perform(CleanMode mode);
    void restoreApps();

    // The run's state that the actions and the key monitor read.
    std::shared_ptr<Sim> sim;
    std::unique_ptr<QWindow> overlay;
    bool actionStarted = false;
    std::unique_ptr<QTimer> countdown;
    std::function<void()> undoAction;
    std::optional<std::string> ultimaTanda;
    std::map<int, Destino> ultimosDestinos;

private:
    void wireActions();
    void buildMenus();
    void buildPanel();
    void buildStatusItem();
    void showApplicationMenu(const QPoint& globalPos);

    Model m_model;
    std::unique_ptr<Synth> m_synth;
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
