/*
 * Connects the model, the windows, the menus and the tray icon to the operations of a run, and
 * starts the interactive application. runInteractive() creates the Qt application and the
 * controller, and didFinishLaunching() then wires the model's callbacks before it builds the
 * widgets that use them. Menu entries and shortcuts meet in trigger(), while the panel's buttons
 * arrive through the model's callbacks. On the way out the event loop ends first, then pending
 * file operations are waited for, and only then is the controller destroyed.
 */
#include "Korvel/app/AppController.h"

#include "Korvel/app/HeadlessApp.h"
#include "Korvel/app/KeyMonitor.h"
#include "Korvel/app/PanelWindow.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/HomePath.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/CatalogoPage.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/platform/DisplayProbe.h"
#include "Korvel/platform/UserDefaults.h"
#include "Korvel/platform/Workspace.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Synth.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include "Korvel/Panel/PanelView.h"
#include "Korvel/app/Addresses.h"

namespace korvel {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }


// Makes text fit for both rich text and a quoted attribute. The "&" between two parameters of a
// link becomes "&amp;", which the label turns back into "&" when it reads the address.
QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

// The tray icon: a ring around a dot, drawn so that it needs no icon theme.
QIcon statusIcon()
{
    QIcon icon;
    // All measures are fractions of the size. At 16 pixels the pen is 1.6 wide and the ring's line
    // runs from 1.6 to 14.4, so its outer edge stays within 0.8 to 15.2 and is not cut off.
    for (int size : { 16, 22, 24, 32, 48, 64 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        p.setPen(QPen(QColor(235, 235, 235), s / 10.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 235, 235));
        p.drawEllipse(QRectF(s * 0.34, s * 0.34, s * 0.32, s * 0.32));
        // The painter has to let go of the pixmap before the icon takes its copy.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// The view is created without a parent, so the caller has to place it in a window.
QWidget* makePanelContent(Model& model, const std::function<void(const QPoint&)>& showAppMenu)
{
    auto* view = new PanelView(model);
    view->showAppMenu = showAppMenu;
    return view;
}

// Climbs from the folder to the first ancestor that is a directory: with only /media present,
// /media/disk/Archivo gives /media. The root is its own parent, which ends the loop, and a
// relative path that runs out becomes "/". With the error code, a failed look counts as "not a
// directory" instead of throwing.
std::filesystem::path nearestExistingFolder(std::filesystem::path folder)
{
    std::error_code ec;
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        auto parent = folder.parent_path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder.empty() ? std::filesystem::path("/") : folder;
}

// The setting keeps the exact path, while the model gets a text for display, shortened and forced
// to valid UTF-8. The model's value must therefore not be used as a path.
void storeChosenArchive(const std::string& folder, Model& model)
{
    UserDefaults::standard().set(FileOps::carpetaArchivoKey, folder);
    model.carpetaArchivo = text::toValidUtf8(abbreviateHome(folder));
}

AppController::AppController(const UpdaterFactory& updater)
    : ports(RunPorts::live())
    , m_synth(std::make_shared<Synth>())
    , m_updates(updater)
{
    // Set in the constructor and not at launch, so that it is in place for the update test as
    // well.
    m_updates.terminate = [this] { quit(); };
}

AppController::~AppController()
{
    // The application may be gone already, hence the check of qApp.
    if (m_keyMonitor && qApp)
        qApp->removeEventFilter(m_keyMonitor);
    // Deleted before the members go, because the panel refers to m_model and the tray icon to
    // m_statusMenu.
    delete m_panel.data();
    delete m_status.data();
}

// Brings the application up once; a second call does nothing. The order matters: the callbacks
// come before the panel that calls them, and the menus before the tray icon that shows one.
void AppController::didFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    if (m_options.updateTestLog) {
        // The update test alone: no actions, menus, panel, tray icon or key monitor.
        m_updates.runTest(*m_options.updateTestLog);
        return;
    }
    // Becomes null when the controller is destroyed, so a callback that is called later finds that
    // out instead of using a dead object.
    QPointer<AppController> self(this);
    m_updates.isBusy = [self] {
        if (!self)
            return false;
        auto stage = self->m_model.stage.get();
        // Preparing counts as busy too, not only the run itself.
        return stage == Model::Stage::running || stage == Model::Stage::preparing;
    };
    wireActions();
    buildMenus();
    buildPanel();
    buildStatusItem();
    // The monitor gets two questions and two actions as callbacks. As a child of the controller it
    // is deleted with it.
    m_keyMonitor = new KeyMonitor(
        { [self] { return self && self->overlay != nullptr; },
          [self] { return self && self->m_model.applying.get(); },
          [self] { if (self) self->stopAndRestore(); },
          [self] { if (self && self->sim) self->sim->paused = !self->sim->paused; } },
        this);
    // Installed on the application, the filter sees the events of all its windows, not just the
    // panel's.
    qApp->installEventFilter(m_keyMonitor);
    if (m_panel)
        m_panel->activateWindow();
    // Comes last, so the demo finds the actions, the panel and the key monitor in place.
    if (m_options.autoDemo)
        begin();
}

// Fills the callbacks that the views call on the model. Those that use the controller check self
// first, and those that need a simulation do nothing when there is none.
void AppController::wireActions()
{
    QPointer<AppController> self(this);
    // One body for the actions that only call an operation of the controller.
    auto calls = [self](void (AppController::*operation)()) {
        // The member pointer is applied to self.data() because QPointer has no ->* operator.
        return [self, operation] {
            if (self)
                (self.data()->*operation)();
        };
    };
    m_model.start = calls(&AppController::begin);
    m_model.stop = calls(&AppController::stopAndRestore);
    m_model.about = calls(&AppController::showAbout);
    m_model.elegirArchivo = calls(&AppController::elegirCarpetaArchivo);
    m_model.togglePause = [self] {
        if (self && self->sim)
            self->sim->paused = !self->sim->paused;
    };
    m_model.putBack = [self] {
        if (self && self->sim)
            self->sim->putBack();
    };
    m_model.choose = [self](CleanMode mode) {
        if (self)
            self->perform(mode);
    };
    m_model.cancelCountdown = [self] {
        if (!self)
            return;
        // The countdown is stopped and dropped first, then its number is cleared from the model,
        // and only then are the things put back.
        if (self->countdown) {
            self->countdown->stop();
            self->countdown.reset();
        }
        self->m_model.deleteCountdown = std::nullopt;
        self->actionStarted = true;
        if (self->sim)
            self->sim->putBack();
    };
    m_model.undo = [self] {
        if (!self)
            return;
        // Taken before it runs: a second call, even from inside the undo, finds nothing.
        auto undo = std::exchange(self->undoAction, nullptr);
        if (undo) {
            // Raising the token makes every number taken earlier out of date. The action runs from
            // a local copy, so it may itself replace undoAction.
            ++self->cardToken;
            undo();
        }
    };
    m_model.support = [self](std::optional<std::string> url) {
        if (!self)
            return;
        // No address means that the card was dismissed; with one, the page is opened and the card
        // changes to its thanks.
        if (!url) {
            self->m_model.supportCard = SupportCard::hidden;
            return;
        }
        Workspace::shared().openPage(*url);
        self->m_model.supportCard = SupportCard::thanked;
    };
    // The page is generated again on every call, so it is not an older copy that gets opened.
    m_model.abrirCatalogo = [] { Workspace::shared().open(Catalogo::generaHTML()); };
    m_model.dismissResult = [self] {
        if (!self)
            return;
        self->m_model.result.mutate([](auto& card) { card.reset(); });
        // The undo goes with the card: once the result is dismissed, a call to undo finds nothing
        // to run.
        self->undoAction = nullptr;
        ++self->cardToken;
    };
    m_model.sendHome = [self] {
        // In any other phase the request is ignored.
        if (self && self->sim && (self->sim->phase == Phase::cleaning || self->sim->phase == Phase::hunting))
            self->sim->goDock(false);
    };
}

// The single place where a menu entry or a shortcut becomes a call, so the application menu, the
// tray menu and the shortcuts behave alike.
void AppController::trigger(MenuAction action)
{
    switch (action) {
    case MenuAction::about: showAbout(); break;
    case MenuAction::showPanel: showPanel(); break;
    case MenuAction::catalogo: m_model.abrirCatalogo(); break;
    case MenuAction::alinea: alineaAction(); break;
    case MenuAction::archivo: elegirCarpetaArchivo(); break;
    case MenuAction::masInventos: masInventos(); break;
    case MenuAction::stop: stopAction(); break;
    case MenuAction::hide:
        // Without a tray icon nothing could bring a hidden panel back: it stays.
        if (!m_status)
            break;
        // Hides every visible window, dialogs included, except pop-ups such as an open menu.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowType() != Qt::Popup)
                window->hide();
        break;
    case MenuAction::quit: quit(); break;
    case MenuAction::separator: break;
    }
}

// Both menus share one handler and differ only in their entries. They have no parent widget; the
// unique pointers own them.
void AppController::buildMenus()
{
    auto run = [this](MenuAction action) { trigger(action); };
    m_appMenu = std::make_unique<QMenu>();
    fillMenu(*m_appMenu, korvel::applicationMenu(), run);
    m_statusMenu = std::make_unique<QMenu>();
    fillMenu(*m_statusMenu, korvel::statusMenu(), run);
}

void AppController::showApplicationMenu(const QPoint& globalPos)
{
    // popup() returns at once; the chosen entry arrives later through trigger().
    if (m_appMenu)
        m_appMenu->popup(globalPos);
}

void AppController::buildPanel()
{
    auto* content = makePanelContent(m_model, [this](const QPoint& at) { showApplicationMenu(at); });
    m_panel = new PanelWindow(m_model, content);
    installShortcuts(*m_panel, [this](MenuAction action) { trigger(action); });
    m_panel->placeAndShow();
}

void AppController::buildStatusItem()
{
    // Without a tray m_status stays null, which MenuAction::hide checks before it hides anything.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // the panel is the application's entry
    m_status = new QSystemTrayIcon(statusIcon());
    m_status->setToolTip("Plumeta");
    // The tray icon does not take ownership of the menu, so m_statusMenu has to outlive it.
    m_status->setContextMenu(m_statusMenu.get());
    connect(m_status.data(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click or double click opens the panel; the context click is left out because it brings
        // up the menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showPanel();
    });
    m_status->show();
}

void AppController::showPanel()
{
    if (!m_panel)
        return;
    // show() does nothing for a panel that is visible but covered, so it is also raised and
    // activated.
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

// Ignored while the model is applying, so the menu cannot interrupt that step.
void AppController::stopAction()
{
    if (!m_model.applying.get())
        stopAndRestore();
}

// Opens a dialog that does not block the panel. It has no parent and deletes itself on closing, so
// nothing here keeps a pointer to it.
void AppController::showAbout()
{
    auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("Acerca de Plumeta");
    auto* layout = new QVBoxLayout(dialog);
    auto* name = new QLabel("Plumeta");
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    QFont big = name->font();
    big.setPointSize(16);
    big.setBold(true);
    name->setFont(big);
    // All six texts go in with one arg() call, so a "%" followed by a digit inside one of them is
    // not taken for a placeholder.
    const QString credits =
        QString("<p align=\"center\" style=\"font-size:12pt\">%1<a href=\"%2\">%3</a><br>%4<a href=\"%5\">%6</a></p>")
            .arg(html("Un invento gratis de Grupo Bravel: "), html(qtext(Addresses::resourcesPage)),
                 html(QString("%1/recursos").arg(qtext(Addresses::makerHost))),
                 html(QString("Basado en Korvel, de %1 (licencia MIT): ").arg(qtext(Addresses::upstreamAuthor))),
                 html(qtext(Addresses::upstreamAuthorPage)), html(qtext(Addresses::upstreamAuthorHost)));
    auto* text = new QLabel(credits);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open links itself; it reports them, and they take the same way as the
    // application's other pages.
    connect(text, &QLabel::linkActivated, dialog, [](const QString& link) { Workspace::shared().openPage(link.toStdString()); });
    // Ties the dialog to its content's size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* rights = new QLabel("© Grupo Bravel. Basado en Korvel (licencia MIT).");
    rights->setTextFormat(Qt::PlainText);
    rights->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton("Cerrar", QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(name);
    layout->addWidget(text);
    layout->addWidget(rights);
    layout->addWidget(buttons);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Asks for the archive folder and waits for the answer. Cancelling leaves both the setting and the
// model as they were.
void AppController::elegirCarpetaArchivo()
{
    QFileDialog dialog(nullptr, "Elige dónde guarda Plumeta lo que archiva (otro disco, iCloud Drive, Dropbox…)");
    // The wording and the list view set below are those of Qt's own dialog, so the desktop's
    // native one is turned off.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::Accept, "Usar esta carpeta");
    dialog.setLabelText(QFileDialog::Reject, "Cancelar");
    // Qt ships no Spanish texts here: the dialog's own words are set, and the list view has no
    // column headers to translate.
    dialog.setLabelText(QFileDialog::LookIn, "Buscar en:");
    dialog.setLabelText(QFileDialog::FileName, "Carpeta:");
    dialog.setLabelText(QFileDialog::FileType, "Tipo:");
    dialog.setViewMode(QFileDialog::List);
    dialog.setNameFilter("Carpetas (*)");
    // Starts beside the present archive folder, which may not exist yet; in that case the nearest
    // existing ancestor is used.
    auto start = nearestExistingFolder(FileOps::archivoRaiz().parent_path());
    dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(start.native())));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Turns the name back into the bytes the file system uses, the reverse of decodeName above. An
    // empty or relative result is dropped.
    QByteArray chosen = QFile::encodeName(dialog.selectedFiles().front());
    if (chosen.isEmpty() || chosen.front() != '/')
        return;
    storeChosenArchive(chosen.toStdString(), m_model);
}

void AppController::masInventos()
{
    Workspace::shared().openPage(std::string(Addresses::resourcesPage));
}

void AppController::alineaAction()
{
    alinea(false);
}

// Called on aboutToQuit, so it also runs when the application is ended by something other than
// quit().
void AppController::willTerminate()
{
    restoreApps();
}

void AppController::quit()
{
    // Only asks the event loop to end; the rest of the shutdown follows in runInteractive().
    QCoreApplication::quit();
}

// Hands out a token that counts as one file operation until its last copy is gone. Two tokens make
// the count 2, and each release queues one decrement. The increment is not synchronised, so call
// this on the main thread.
std::shared_ptr<void> AppController::holdQuit()
{
    ++*m_inFlight;
    std::weak_ptr<int> count = m_inFlight;
    // A shared pointer made from null with a deleter still runs that deleter, so no object is
    // needed. The weak count turns a late release into nothing once the controller is gone.
    return std::shared_ptr<void>(nullptr, [count](void*) {
        // Released on whichever thread finishes; counted on the main queue.
        dispatch::main([count] {
            if (auto c = count.lock())
                --*c;
        });
    });
}

void AppController::waitForFileOperations()
{
    // The main queue has to be served while waiting, because the decrements arrive there; simply
    // blocking would never see zero.
    dispatch::runMainUntil([this] { return *m_inFlight == 0; }, std::chrono::milliseconds(10));
}

// Returns 1 without starting when there is no display to use, otherwise the event loop's status.
int runInteractive(const CommandLine& args)
{
    const bool updateTest = args.value("--update-test").has_value();
    // An empty DISPLAY gets the same message as a missing one.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (updateTest) {
        // It makes no window: it runs where there is no display as well.
        HeadlessApp::choosePlatformForThisProcess();
    } else if (HeadlessApp::choosePlatform(platform, display, wayland, &DisplayProbe::x11Reachable).platform) {
        // Where a headless mode would fall back to the offscreen platform, there is no display to show on.
        std::fputs(display && *display
                       ? "plumeta: no se puede abrir la pantalla X indicada en DISPLAY; la aplicación necesita una "
                         "(los modos sin ventana funcionan sin ella: plumeta --help).\n"
                       : "plumeta: no hay pantalla (DISPLAY no tiene valor); la aplicación necesita una "
                         "(los modos sin ventana funcionan sin ella: plumeta --help).\n",
                   stderr);
        return 1;
    }
    // QApplication keeps using argc and argv, so both must live as long as it does.
    QApplication app(HeadlessApp::toolkitArgc(), HeadlessApp::toolkitArgv(args));
    // Has to follow the constructor, which on Unix takes the locale from the environment and could
    // turn the decimal point into a comma.
    HeadlessApp::keepNumbersInCLocale();
    QApplication::setApplicationName("Plumeta");
    // Otherwise closing the last window would end an application that can live on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    dispatch::setMainWakeup([] {
        // Work can be queued from any thread; the queued call moves the draining to the thread of
        // the application object.
        QMetaObject::invokeMethod(qApp, [] { dispatch::drainMain(); }, Qt::QueuedConnection);
    });
    int status = 0;
    {
        // The inner block destroys the controller and its widgets while the QApplication still
        // exists.
        AppController controller;
        // Comes before the launch, which reads these options.
        applyStartOptions(args, controller.model(), controller.options());
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller] { controller.willTerminate(); });
        // The zero timer fires once the event loop runs, so a quit() during the launch takes
        // effect; before exec() it would be lost.
        QTimer::singleShot(0, &controller, [&controller] { controller.didFinishLaunching(); });
        status = app.exec();
        // A file operation begun before the quit is finished here, while the controller it reports
        // to still exists.
        controller.waitForFileOperations();
    }
    // The wake-up uses qApp, so it is removed before the application object goes.
    dispatch::setMainWakeup({});
    return status;
}

} // namespace korvel
