/*
 * Exercises the application controller together with its menus, key monitor and panel window, on
 * Qt's offscreen platform. Most tests launch a controller, act through its model as the panel
 * would, and then look at the simulation, the model or the window. Key handling is also tried
 * without a controller, with plain flags standing for the state of the run. The tests that need
 * widgets share one QApplication, while each gets its own temporary HOME and starts with the
 * static persistence flag on.
 */
#include "Korvel/app/Addresses.h"
#include "Korvel/app/AppController.h"

#include "Korvel/app/KeyMonitor.h"
#include "Korvel/app/Menus.h"
#include "Korvel/app/PanelWindow.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/platform/Workspace.h"
#include "Korvel/simulation/Sim.h"
#include "fixtures/TempHome.h"
#include "app/support/RunFakes.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace korvel;
using namespace std::chrono_literals;

namespace {

class Offscreen : public ::testing::Test {
protected:
    // Qt allows one QApplication at a time, so the suite shares it. The platform variable has to
    // be set before the constructor reads it, and argc and argv are static because QApplication
    // keeps referring to them for as long as it lives.
    static void SetUpTestSuite()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "AppControllerTest";
        static char* argv[] = { name, nullptr };
        s_app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }
    // The flag is static, so a test that turns it off would change the tests after it. Resetting
    // it on both sides keeps the order of the tests from mattering.
    void SetUp() override { Model::persists = true; }
    void TearDown() override { Model::persists = true; }

    TempHome home;
    static inline QApplication* s_app = nullptr;
};

std::shared_ptr<Sim> makeSim(Phase phase)
{
    // There are no desktop entries and the phase is assigned directly, so a test can begin in any
    // phase without stepping the simulation to it.
    auto sim = std::make_shared<Sim>(Vec2 { 1600.0f, 900.0f }, Vec2 { 0.0f, 25.0f }, Vec2 { 1600.0f, 860.0f },
                                     std::vector<DesktopEntry> {});
    sim->phase = phase;
    return sim;
}

// ---- menus

void expectMenuIs(QMenu& menu, std::span<const MenuRow> rows)
{
    auto actions = menu.actions();
    // The sizes must agree before the loop, which indexes the actions by row. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(static_cast<std::size_t>(actions.size()), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(actions[int(i)]->isSeparator(), rows[i].action == MenuAction::separator) << i;
        if (!actions[int(i)]->isSeparator()) {
            EXPECT_EQ(actions[int(i)]->text(), menuText(rows[i])) << i;
        }
    }
}

TEST_F(Offscreen, MenusAreBuiltFromTheirTables)
{
    for (auto rows : { applicationMenu(), statusMenu() }) {
        QMenu menu;
        std::vector<MenuAction> triggered;
        fillMenu(menu, rows, [&](MenuAction a) { triggered.push_back(a); });
        expectMenuIs(menu, rows);
        std::vector<MenuAction> expected;
        for (const auto& row : rows)
            if (row.action != MenuAction::separator)
                expected.push_back(row.action);
        // Triggering every entry from top to bottom must report the table's actions in the table's
        // order, which shows that each entry is wired to its own row and that separators report
        // nothing.
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                action->trigger();
        EXPECT_EQ(triggered, expected);
    }
    // The texts the user reads, with the shortcut column and "&" kept literal.
    EXPECT_EQ(menuText(applicationMenu()[1]), QString::fromUtf8("Catálogo: ¿dónde está…?\tCtrl+K"));
    // Qt takes a single "&" in an action's text as the mark of a mnemonic, so a literal one has to
    // be doubled.
    EXPECT_EQ(menuText({ MenuAction::about, "Arte & ciencia" }), "Arte && ciencia");
    EXPECT_EQ(applicationMenu().back().title, "Salir de Plumeta");
    EXPECT_EQ(statusMenu()[6].title, "Parar y dejar el escritorio como estaba");
}

TEST_F(Offscreen, StartUpBuildsMenusAndPanelAndRunsWithoutATray)
{
    AppController controller;
    controller.didFinishLaunching();
    ASSERT_NE(controller.applicationMenu(), nullptr);
    expectMenuIs(*controller.applicationMenu(), applicationMenu());
    expectMenuIs(*controller.statusMenu(), statusMenu());
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_TRUE(controller.panel()->isVisible());
    // The offscreen platform has no system tray: the panel is the entry.
    EXPECT_EQ(controller.trayIcon(), nullptr);
}

TEST_F(Offscreen, TheUpdateTestMakesNoWindowMenuOrTrayIcon)
{
    AppController controller;
    auto log = home.home() / "u.log";
    // The option must be in place before launching, since didFinishLaunching decides on it whether
    // a panel and menus are built.
    controller.options().updateTestLog = log.string();
    controller.didFinishLaunching();
    // The log appearing is the sign that the update test has run; the main queue has to be served
    // meanwhile. The checks below then show that no widget was made on the way.
    dispatch::runMainUntil([&] { return std::filesystem::exists(log); }, 10ms, 5s);
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_EQ(controller.trayIcon(), nullptr);
    EXPECT_EQ(controller.applicationMenu(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_EQ(readTestFile(log), "no update\n");
}

// ---- actions

TEST_F(Offscreen, UndoRunsOnceAndDismissDropsIt)
{
    AppController controller;
    controller.didFinishLaunching();
    int undone = 0;
    controller.undoAction = [&] { ++undone; };
    // The first call uses the action up, so the second finds nothing to run and the count stays at
    // 1.
    controller.model().undo();
    controller.model().undo();
    EXPECT_EQ(undone, 1);

    controller.undoAction = [&] { ++undone; };
    controller.model().result = RunResult { "Hecho", std::nullopt, true, false };
    // Dismissing clears the result and also drops the new undo action, so the undo below leaves
    // the count at 1 instead of raising it to 2.
    controller.model().dismissResult();
    EXPECT_FALSE(controller.model().result->has_value());
    controller.model().undo();
    EXPECT_EQ(undone, 1);
}

TEST_F(Offscreen, SupportOpensThePageOrHidesTheCard)
{
    auto recorder = std::make_unique<WorkspaceRecorder>();
    // Ownership of the recorder passes to Workspace on the next line, so this pointer is taken
    // before the move. It may be read only while the recorder is still installed, hence the reset
    // at the very end of the test.
    auto* requests = &recorder->requests;
    Workspace::setShared(std::move(recorder));
    AppController controller;
    controller.didFinishLaunching();
    controller.model().supportCard = SupportCard::asking;
    controller.model().support(std::string(Addresses::resourcesPage));
    EXPECT_EQ(controller.model().supportCard.get(), SupportCard::thanked);
    controller.model().support(std::nullopt);
    EXPECT_EQ(controller.model().supportCard.get(), SupportCard::hidden);
    controller.masInventos();
    // One request comes from support with a page and one from masInventos, both for the same page.
    // Support without a page only hides the card and adds none.
    ASSERT_EQ(requests->size(), 2u);
    EXPECT_EQ((*requests)[0], (WorkspaceRecorder::Request { WorkspaceRecorder::Request::Kind::page, std::string(Addresses::resourcesPage) }));
    EXPECT_EQ((*requests)[1], (*requests)[0]);
    Workspace::setShared(nullptr);
}

TEST_F(Offscreen, SimulationActions)
{
    AppController controller;
    controller.didFinishLaunching();
    // Without a simulation they do nothing.
    controller.model().togglePause(), controller.model().putBack(), controller.model().sendHome();

    for (Phase phase : allPhases) {
        controller.sim = makeSim(phase);
        controller.model().sendHome();
        // Only a robot at work can be sent home. In every other phase the request must leave the
        // phase as it was.
        bool sent = phase == Phase::cleaning || phase == Phase::hunting;
        EXPECT_EQ(controller.sim->phase, sent ? Phase::returning : phase) << phaseName(phase);
    }
    // The simulation left over from the last round of the loop serves here; pausing is a flag
    // apart from the phase.
    controller.model().togglePause();
    EXPECT_TRUE(controller.sim->paused);
    controller.model().togglePause();
    EXPECT_FALSE(controller.sim->paused);

    controller.model().deleteCountdown = 5;
    controller.model().cancelCountdown();
    EXPECT_FALSE(controller.model().deleteCountdown->has_value());
    EXPECT_TRUE(controller.actionStarted);
}

TEST_F(Offscreen, AChosenArchiveIsStoredEvenWithoutPersisting)
{
    Model model;
    Model::persists = false;
    // The choice is written to the standard defaults although persists is off. The full path is
    // what gets stored, while the model shows the home folder as "~", and a new model reading the
    // same defaults arrives at the same short form.
    storeChosenArchive(home.home().string() + "/Archivo viejo", model);
    EXPECT_EQ(UserDefaults::standard().string("carpetaArchivo"), home.home().string() + "/Archivo viejo");
    EXPECT_EQ(model.carpetaArchivo.get(), "~/Archivo viejo");
    EXPECT_EQ(Model(UserDefaults::standard()).carpetaArchivo.get(), "~/Archivo viejo");
}

TEST_F(Offscreen, QuittingWaitsForFileOperationsInFlight)
{
    AppController controller;
    auto done = home.home() / "moved";
    // The worker gets a copy of the token and the test gives up its own below, so the worker's
    // copy is the last one held. It is released only after the file is written, so a wait that
    // returned before the release would find no file. The 300 ms sleep makes quit arrive while the
    // work is still going on.
    auto token = controller.holdQuit();
    dispatch::global([token, done]() mutable {
        std::this_thread::sleep_for(300ms);
        writeTestFile(done, "x");
        token.reset();
    });
    token.reset();
    controller.quit();
    controller.waitForFileOperations();
    EXPECT_TRUE(std::filesystem::exists(done));
}

// ---- key monitor

class KeyCounter : public QWidget {
public:
    int presses = 0;

protected:
    // Counts just the presses that get past the monitor. Accepting the event keeps it from
    // travelling on to a parent widget.
    void keyPressEvent(QKeyEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

struct KeyRig {
    bool stageUp = false, applying = false;
    int escapes = 0, spaces = 0;
    // The callbacks are, in order: is a stage up, are changes being applied, Escape, Space. They
    // capture this, so the rig has to stay where it was built, and the flags and counters are
    // declared first so that they outlive the monitor.
    KeyMonitor monitor { { [this] { return stageUp; }, [this] { return applying; }, [this] { ++escapes; },
                           [this] { ++spaces; } } };
    // Installed on the application, the filter sees a key before the widget it is sent to, which
    // is what lets it hold the key back.
    KeyRig() { qApp->installEventFilter(&monitor); }
    ~KeyRig() { qApp->removeEventFilter(&monitor); }
};

// Sends both halves of a keystroke, because a push button clicks when Space is released, not when
// it is pressed. sendEvent delivers at once, so the counters can be checked as soon as this
// returns.
void tap(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, key == Qt::Key_Space ? " " : "");
    QKeyEvent release(QEvent::KeyRelease, key, mods, key == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

TEST_F(Offscreen, SpaceDuringARunPausesAndNeverClicks)
{
    KeyRig rig;
    QWidget window;
    auto* button = new QPushButton("Empezar", &window);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    button->setFocus();

    tap(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1); // no run on the stage: the button gets its key
    EXPECT_EQ(rig.spaces, 0);

    rig.stageUp = true;
    tap(button, Qt::Key_Space);
    tap(button, Qt::Key_Space);
    // Both taps reach the Space callback and neither reaches the button, whose count stays at the
    // 1 from before the stage was up.
    EXPECT_EQ(rig.spaces, 2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Offscreen, TheControllersMonitorPausesTheRunOnSpace)
{
    AppController controller;
    controller.didFinishLaunching();
    auto* button = new QPushButton("Parar", controller.panel());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->show();
    button->setFocus();
    controller.sim = makeSim(Phase::cleaning);
    tap(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1); // no overlay: no run on the stage
    EXPECT_FALSE(controller.sim->paused);

    // The overlay is what tells the controller's monitor that a run is on the stage; a simulation
    // alone was not enough above.
    controller.overlay = std::make_unique<korvel::testing::FakeStage>();
    tap(button, Qt::Key_Space);
    EXPECT_TRUE(controller.sim->paused);
    tap(button, Qt::Key_Space);
    EXPECT_FALSE(controller.sim->paused);
    EXPECT_EQ(clicks, 1);

    controller.model().applying = true;
    // While applying, Space neither pauses the run nor falls through to the focused button.
    tap(button, Qt::Key_Space);
    EXPECT_FALSE(controller.sim->paused);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Offscreen, HidingNeedsATrayToComeBackFrom)
{
    AppController controller;
    controller.didFinishLaunching();
    // Without a tray icon a hidden panel could not be brought back, so the request is ignored.
    controller.trigger(MenuAction::hide);
    EXPECT_TRUE(controller.panel()->isVisible());
}

TEST(ArchiveChooser, OpensAtTheNearestFolderThatExists)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "Documentos");
    EXPECT_EQ(nearestExistingFolder(dir / "Documentos" / "Plumeta"), dir / "Documentos");
    EXPECT_EQ(nearestExistingFolder(dir / "Documentos"), dir / "Documentos");
    // The search climbs one parent at a time, and with none of these folders present it ends at
    // the root.
    EXPECT_EQ(nearestExistingFolder("/no/existe/nada"), "/");
}

TEST_F(Offscreen, WhileApplyingEveryKeyIsSwallowed)
{
    KeyRig rig;
    KeyCounter widget;
    widget.show();
    rig.stageUp = true;
    tap(&widget, Qt::Key_Escape);
    EXPECT_EQ(rig.escapes, 1);
    tap(&widget, Qt::Key_A);
    EXPECT_EQ(widget.presses, 1); // other keys pass during a run

    rig.applying = true;
    tap(&widget, Qt::Key_Escape);
    tap(&widget, Qt::Key_Space);
    tap(&widget, Qt::Key_A);
    EXPECT_EQ(rig.escapes, 1);
    EXPECT_EQ(rig.spaces, 0);
    EXPECT_EQ(widget.presses, 1);
    // A shortcut's key is taken by the monitor before any shortcut sees it.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    // A new event starts out accepted, so it is ignored first; otherwise the check below would
    // pass without the monitor doing anything. Qt sends ShortcutOverride before it matches
    // shortcuts, and accepting it keeps the shortcut from firing.
    override.ignore();
    QApplication::sendEvent(&widget, &override);
    EXPECT_TRUE(override.isAccepted());

    // Applying is still true here, so this shows that the monitor steps aside on the stage flag
    // alone.
    rig.stageUp = false;
    tap(&widget, Qt::Key_Escape);
    EXPECT_EQ(widget.presses, 2); // no stage: everything passes, applying or not
}

// ---- the panel window

struct FitCase {
    QRect frame;
    int height;
    std::optional<QRect> workArea;
    // Empty when the frame should be left as it is.
    std::optional<QRect> fitted;
};

class PanelFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(PanelFit, KeepsTheBottomEdgeInsideTheWorkArea)
{
    EXPECT_EQ(fittedPanelFrame(GetParam().frame, GetParam().height, GetParam().workArea), GetParam().fitted);
}

const QRect screen(0, 24, 1600, 876); // below a 24-point top bar
// The work area ends at 24 + 876 = 900. A frame at 500 with height 300 has its bottom at 800, so
// growing to 450 puts the top at 800 - 450 = 350. From 40 with height 200, growing to 400 would
// give 240 - 400 = -160, so the top stops at 24. A height of 1000 cannot fit, and the bottom edge
// wins: 900 - 1000 = -100.
INSTANTIATE_TEST_SUITE_P(Cases, PanelFit, ::testing::Values(
    FitCase { { 1200, 500, 372, 300 }, 301, screen, std::nullopt },  // within one point
    FitCase { { 1200, 500, 372, 300 }, 299, screen, std::nullopt },
    FitCase { { 1200, 500, 372, 300 }, 450, screen, QRect(1200, 350, 372, 450) },   // grows at the top
    FitCase { { 1200, 500, 372, 300 }, 100, screen, QRect(1200, 700, 372, 100) },   // shrinks at the top
    FitCase { { 900, 40, 372, 200 }, 400, screen, QRect(900, 24, 372, 400) },       // moves down just enough
    FitCase { { 900, 40, 372, 200 }, 1000, screen, QRect(900, -100, 372, 1000) },   // never below the bottom
    FitCase { { 900, 800, 372, 200 }, 150, screen, QRect(900, 750, 372, 150) },     // dragged below: pulled in
    FitCase { { 10, 500, 372, 300 }, 450, std::nullopt, QRect(10, 350, 372, 450) }));

TEST(PanelPlace, TwentyEightPointsFromTheBottomRightOfTheWorkArea)
{
    // Works out to (1200, 572).
    EXPECT_EQ(initialPanelPosition(screen, QSize(372, 300)), QPoint(1600 - 372 - 28, 24 + 876 - 300 - 28));
}

TEST_F(Offscreen, TheWindowFollowsItsContentWithTheBottomEdgeKept)
{
    Model model;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* first = new QLabel("Ajustes");
    first->setFixedHeight(120);
    layout->addWidget(first);
    PanelWindow window(model, content);
    window.placeAndShow();
    QCoreApplication::processEvents();
    const QRect before = window.geometry();
    auto* more = new QLabel("Lista de revisión");
    more->setFixedHeight(200);
    layout->addWidget(more);
    // One round may not be enough: the new label makes the layout post further events before the
    // window takes its new size.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QRect after = window.geometry();
    // The label adds 200, and 10 of slack is allowed.
    EXPECT_GE(after.height(), before.height() + 190);
    EXPECT_EQ(after.y() + after.height(), before.y() + before.height());
    EXPECT_EQ(after.x(), before.x());
    EXPECT_EQ(after.width(), before.width());
}

} // namespace
