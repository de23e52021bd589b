// The panel's widgets on the offscreen platform: mouse clicks and keys reach the model's actions
// and members, refreshes keep the widgets (and the search field's focus), data shows as plain
// text, and the panel's height follows its content.
#include "Korvel/Panel/Buscador.h"
#include "Korvel/Panel/Cards.h"
#include "Korvel/Panel/DecisionView.h"
#include "Korvel/Panel/PanelHeader.h"
#include "Korvel/Panel/PanelView.h"
#include "Korvel/Panel/PanelWidgets.h"
#include "Korvel/Panel/RunningView.h"
#include "Korvel/Panel/SettingsView.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/platform/Workspace.h"
#include "Korvel/Panel/PanelSamples.h"
#include "support/PanelSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

using namespace korvel;
using namespace korvel::paneltest;

namespace {

// Every action of the model, recorded by name.
struct Calls {
    // All actions share this list, so comparing it checks the order of the calls and that no other
    // action fired.
    std::vector<std::string> names;
    std::optional<CleanMode> chosen;
    // One entry for each call; an empty optional means the card was closed or declined without
    // opening an address.
    std::vector<std::optional<std::string>> support;

    // The closures keep a pointer to this object, so it must not be moved or destroyed while the
    // model can still fire an action. They only record: nothing in the model changes, and tests
    // set the follow-up state by hand.
    void wire(Model& m)
    {
        // Makes one recorder per name. It keeps only the pointer, which is fine for the string
        // literals passed below.
        auto note = [this](const char* n) { return [this, n] { names.emplace_back(n); }; };
        m.start = note("start");
        m.togglePause = note("togglePause");
        m.stop = note("stop");
        m.putBack = note("putBack");
        m.cancelCountdown = note("cancelCountdown");
        m.about = note("about");
        m.undo = note("undo");
        m.dismissResult = note("dismissResult");
        m.abrirCatalogo = note("abrirCatalogo");
        m.elegirArchivo = note("elegirArchivo");
        // This action and support carry an argument, so they store it next to the name.
        m.choose = [this](CleanMode mode) {
            names.emplace_back("choose");
            chosen = mode;
        };
        m.support = [this](std::optional<std::string> url) {
            names.emplace_back("support");
            support.push_back(url);
        };
    }
};

// A panel on the offscreen screen, shown as the panel window shows it: fitted to its height.
struct Shown {
    // Build this after the fixture that owns the model, so that the view is destroyed first.
    explicit Shown(Model& m) : view(m)
    {
        view.resize(view.sizeHint());
        view.show();
        settle();
    }
    // Lets the queued refresh and the layout run, and fits the height as the window does.
    void settle()
    {
        // The order matters: pending refreshes run first so that sizeHint() reflects the new
        // content, then the window is resized, and the second pass delivers the events that the
        // resize caused. Call this after changing the model and before reading widgets or clicking
        // them.
        QCoreApplication::processEvents();
        view.resize(view.sizeHint());
        QCoreApplication::processEvents();
    }
    PanelView view;
};

// Clicks the middle of the widget. A failed ASSERT leaves only this helper, so the test itself
// goes on, but a null widget is never touched. Visible here does not mean scrolled into view, so
// rows of a scrolling list need ensureWidgetVisible first.
void click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

// A catalogue row for a kept invoice. All rows get the same date, so which one counts as newest
// depends on their order in the written list.
Asiento fila(int i, std::string nombre, std::optional<std::string> ruta = std::nullopt)
{
    Asiento a = Catalogo::filaDeMovimiento("2026-01-01 03.00", Ficha { Destino::guardar, "Facturas", {}, "Factura" },
                                           "/home/ana/Escritorio/" + nombre, ruta.value_or(nombre), 1000, "guardado");
    // Each row gets its own id, as the date and most other fields are the same in all of them.
    a.id = fmt::format("ID-{}", i);
    // Set afterwards so that a row without a path stays without one; the call above was given the
    // name in its place. Moving is fine here, since value_or only copied.
    a.ruta = std::move(ruta);
    return a;
}

} // namespace

TEST(PanelView, StartButtonAndReturnStartARunButReturnInTheSearchFieldDoesNot)
{
    Fixture f;
    Calls calls;
    calls.wire(*f.model);
    Shown s(*f.model);
    click(s.view.settings()->startButton());
    EXPECT_EQ(calls.names, std::vector<std::string> { "start" });

    // Return pressed in the field must stay there: the one recorded start is still the click
    // above, while the typed text has reached the model.
    QLineEdit* field = s.view.settings()->buscador()->field();
    field->setFocus();
    QTest::keyClicks(field, "factura");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(calls.names.size(), 1u) << "Return in the search field started a run";
    EXPECT_EQ(f.model->busqueda.get(), "factura");

    // Takes the focus away from the field, so that Return sent to the panel counts as its start
    // key.
    s.view.settings()->startButton()->setFocus();
    QTest::keyClick(&s.view, Qt::Key_Return);
    EXPECT_EQ(calls.names, (std::vector<std::string> { "start", "start" }));
}

TEST(PanelView, SettingsControlsWriteTheModel)
{
    Fixture f;
    Calls calls;
    calls.wire(*f.model);
    // Starts on the middle segment, so both clicks below have to change something.
    f.model->mode = CleanMode::tidy;
    Shown s(*f.model);
    auto* settings = s.view.settings();
    auto* picker = settings->modePicker();
    // Segments read Clasificar, Ordenar, Papelera.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() * 5 / 6, picker->height() / 2));
    // Five sixths of the width is the middle of the third segment, and one sixth is the middle of
    // the first.
    EXPECT_EQ(f.model->mode.get(), CleanMode::trash);
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() / 6, picker->height() / 2));
    EXPECT_EQ(f.model->mode.get(), CleanMode::delete_);
    auto* source = settings->sourcePicker();
    // Two segments here, so three quarters of the width is the middle of the second.
    QTest::mouseClick(source, Qt::LeftButton, {}, QPoint(source->width() * 3 / 4, source->height() / 2));
    EXPECT_EQ(f.model->source.get(), Source::real);
    // Changing mode and source alters which rows are shown, so the layout has to settle before the
    // switches are clicked.
    s.settle();
    click(settings->catSwitch());
    EXPECT_TRUE(f.model->hasCat.get());
    click(settings->windowSwitch());
    EXPECT_FALSE(f.model->clearWindows.get());
    click(settings->skipSwitch());
    EXPECT_TRUE(f.model->skipFinalClick.get());
    s.settle();
    // The skip switch was just turned on, so the blurb comes without its final-click sentence.
    EXPECT_EQ(settings->blurb()->text().toStdString(),
              "Decide qué es cada cosa: \U0001F5D1\uFE0F papelera, \U0001F4C1 guardar, \U0001F4E6 archivar o \u270B dejar. "
              "Puedes cambiarlo en la lista.");
    EXPECT_TRUE(settings->footnoteText()->text().startsWith("Basura, copias repetidas"));
    click(settings->buscador()->listButton());
    EXPECT_EQ(calls.names, std::vector<std::string> { "abrirCatalogo" });
}

TEST(PanelView, RefreshesKeepTheSearchFieldItsFocusAndCursor)
{
    Fixture f;
    Shown s(*f.model);
    QLineEdit* field = s.view.settings()->buscador()->field();
    s.view.activateWindow();
    field->setFocus();
    QTest::keyClicks(field, "presupuesto");
    // Puts the cursor in the middle of the word. If a refresh wrote the text into the field again,
    // the cursor would jump to the end and the check below would notice.
    field->setCursorPosition(4);
    for (int tick = 0; tick < 30; ++tick) {
        f.model->mapTick = tick;
        f.model->note = std::string("nota");
        s.settle();
    }
    // The same pointer, so refreshes updated the existing widget and did not build a new one.
    EXPECT_EQ(s.view.settings()->buscador()->field(), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_EQ(field->text(), QStringLiteral("presupuesto"));
    // A change from outside the field is shown.
    f.model->busqueda = "otra";
    s.settle();
    EXPECT_EQ(field->text(), QStringLiteral("otra"));
}

TEST(PanelView, CatalogueRowsRevealOrOpenThroughTheWorkspace)
{
    Fixture f;
    auto recorder = std::make_unique<WorkspaceRecorder>();
    // Taken before the recorder is handed over, because the unique_ptr is empty afterwards.
    WorkspaceRecorder* requests = recorder.get();
    Workspace::setShared(std::move(recorder));
    auto kept = f.home.documents() / "Plumeta" / "Facturas" / "Factura 1.pdf";
    // The only invoice that exists on disk. The other rows have paths that lead nowhere, which is
    // what separates revealing a file from opening the catalogue.
    writeTestFile(kept, "x");
    std::vector<Asiento> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(fila(i, fmt::format("Factura {}.pdf", i), (f.home.documents() / "Plumeta" / "Facturas" / fmt::format("Factura {}.pdf", i)).string()));
    // Would be the newest row. Its category and reason are replaced below because fila() fills
    // both with words that "factura" would find, and the row would then lead the results.
    rows.push_back(fila(10, "<img src=x> & co.pdf"));
    rows.back().categoria = "Varios";
    rows.back().motivo = "Otro";
    // The rows go to disk first; the panel's search reads them from there.
    Catalogo::escribe(rows);

    Shown s(*f.model);
    auto* buscador = s.view.settings()->buscador();
    QTest::keyClicks(buscador->field(), "factura");
    s.settle();
    ASSERT_EQ(buscador->shown().size(), 8u) << "only the eight newest";
    EXPECT_EQ(buscador->shown().front().nombre, "Factura 9.pdf");
    EXPECT_FALSE(buscador->noMatchesLine()->isVisible());

    // Newest first: row i shows "Factura <9 - i>.pdf"; only "Factura 1.pdf" is where the row says.
    click(buscador->rowWidget(7));
    // Row 7 is "Factura 2.pdf" and row 0 is "Factura 9.pdf". Neither file exists, so both clicks
    // ask for the catalogue page instead of a file.
    click(buscador->rowWidget(0));
    ASSERT_EQ(requests->requests.size(), 2u);
    EXPECT_EQ(requests->requests[0].kind, WorkspaceRecorder::Request::Kind::open);
    EXPECT_EQ(requests->requests[0].path.filename(), "Catálogo de Plumeta.html");

    f.model->busqueda = "factura 1";
    s.settle();
    ASSERT_EQ(buscador->shown().size(), 1u);
    click(buscador->rowWidget(0));
    ASSERT_EQ(requests->requests.size(), 3u);
    // This file does exist, so the click asks to show it where it lies.
    EXPECT_EQ(requests->requests[2], (WorkspaceRecorder::Request { WorkspaceRecorder::Request::Kind::reveal, kept }));

    f.model->busqueda = "img";
    s.settle();
    ASSERT_EQ(buscador->shown().size(), 1u);
    auto* name = buscador->rowWidget(0)->findChild<ElidedLabel*>();
    ASSERT_NE(name, nullptr);
    // Compares the full text, not the possibly shortened one on screen: the sign comes first and
    // the tag is kept as typed.
    EXPECT_EQ(name->fullText().toStdString(), "\U0001F4C1 <img src=x> & co.pdf");

    // Two spaces search for nothing yet count as two typed characters, so the line shows; the
    // single letter below is too short for it.
    f.model->busqueda = "  ";
    s.settle();
    EXPECT_TRUE(buscador->shown().empty());
    EXPECT_TRUE(buscador->noMatchesLine()->isVisible());
    f.model->busqueda = "z";
    s.settle();
    EXPECT_FALSE(buscador->noMatchesLine()->isVisible());
    // Takes the recorder out of the shared place so that it does not outlive this test's use of
    // it; requests must not be used after this.
    Workspace::setShared(nullptr);
}

TEST(PanelView, HeaderSwapsInformationForSoundWhileRunning)
{
    Fixture f;
    Calls calls;
    calls.wire(*f.model);
    // Preparing does not count as running yet, so the header still shows the information button
    // and the tagline.
    f.model->stage = Model::Stage::preparing;
    Shown s(*f.model);
    auto* header = s.view.header();
    EXPECT_TRUE(header->infoButton()->isVisible());
    EXPECT_FALSE(header->soundButton()->isVisible());
    EXPECT_EQ(header->subtitleLabel()->fullText(), QStringLiteral("El robot que ordena tu escritorio"));
    click(header->infoButton());
    EXPECT_EQ(calls.names, std::vector<std::string> { "about" });

    f.model->stage = Model::Stage::running;
    // An empty status must leave the subtitle blank and not bring the tagline back.
    f.model->status = "";
    s.settle();
    EXPECT_FALSE(header->infoButton()->isVisible());
    EXPECT_EQ(header->subtitleLabel()->fullText(), QString());
    click(header->soundButton());
    EXPECT_TRUE(f.model->muted.get());
    // Clicked a second time to prove that the button toggles and does not just mute.
    click(header->soundButton());
    EXPECT_FALSE(f.model->muted.get());

    QPoint asked;
    s.view.showAppMenu = [&](const QPoint& at) { asked = at; };
    click(header->menuButton());
    // The menu is asked for at the button's lower left corner in screen coordinates, so that it
    // opens right below it.
    EXPECT_EQ(asked, header->menuButton()->mapToGlobal(QPoint(0, header->menuButton()->height())));
}

// With a result, its card takes the place of the settings and the support card goes under it. Once
// the result is cleared the settings return below the support card, although the stage is still
// finished.
TEST(PanelView, FinishedShowsWhatReadyShows)
{
    Fixture f;
    f.model->stage = Model::Stage::finished;
    f.model->result = RunResult { "Hecho", std::nullopt, false, false };
    f.model->supportCard = SupportCard::asking;
    Shown s(*f.model);
    EXPECT_TRUE(s.view.resultCard()->isVisible());
    EXPECT_TRUE(s.view.supportCard()->isVisible());
    EXPECT_FALSE(s.view.settings()->isVisible());
    EXPECT_LT(s.view.resultCard()->y(), s.view.supportCard()->y());
    f.model->result = std::nullopt;
    s.settle();
    EXPECT_TRUE(s.view.settings()->isVisible());
    EXPECT_LT(s.view.supportCard()->y(), s.view.settings()->y());
}

TEST(PanelView, ResultAndSupportCardButtons)
{
    Fixture f;
    Calls calls;
    calls.wire(*f.model);
    // The third value allows undoing, and that is what shows the second button in the card.
    f.model->result = RunResult { "277 elementos archivados", std::string("detalle"), true, false };
    f.model->supportCard = SupportCard::asking;
    Shown s(*f.model);
    auto* card = s.view.resultCard();
    EXPECT_EQ(card->undoButton()->width(), card->doneButton()->width());
    click(card->undoButton());
    // The card is still there for this click because the recorded undo changes nothing in the
    // model.
    click(card->doneButton());
    auto* support = s.view.supportCard();
    click(support->resourcesButton());
    click(support->starButton());
    click(support->noThanksButton());
    EXPECT_EQ(calls.names, (std::vector<std::string> { "undo", "dismissResult", "support", "support", "support" }));
    ASSERT_EQ(calls.support.size(), 3u);
    EXPECT_TRUE(calls.support[0]->starts_with("https://") && calls.support[0]->find("/recursos/?utm_source=plumeta") != std::string::npos);
    EXPECT_TRUE(calls.support[1]->starts_with("https://"));
    // Declining goes through the same action as the two links, only without an address.
    EXPECT_EQ(calls.support[2], std::nullopt);

    f.model->result = RunResult { "Sin deshacer", std::nullopt, false, true };
    f.model->supportCard = SupportCard::thanked;
    s.settle();
    EXPECT_FALSE(card->undoButton()->isVisible());
    EXPECT_FALSE(card->detail()->isVisible());
    // With the undo button hidden the remaining one takes the whole row, which is the card's width
    // less 24 for its padding.
    EXPECT_EQ(card->doneButton()->width(), card->width() - 24) << "Hecho alone spans the card";
    EXPECT_FALSE(support->resourcesButton()->isVisible());
    // The thanks card keeps only a way to close it, and closing reports no address, just as
    // declining does.
    click(support->closeButton());
    EXPECT_EQ(calls.support.back(), std::nullopt);
}

TEST(PanelView, SupportAddressesThatDoNotParseAreNone)
{
    // There is no fixture in this test, so the application object has to be created here.
    ensureApp();
    EXPECT_EQ(supportAddress("https://example.org/recursos/?a=b"), std::string("https://example.org/recursos/?a=b"));
    EXPECT_EQ(supportAddress("not a url"), std::nullopt);
    // Parsing as an address is not enough: a script scheme must give none as well.
    EXPECT_EQ(supportAddress("javascript:alert(1)"), std::nullopt);
    EXPECT_EQ(supportAddress(""), std::nullopt);
}

TEST(PanelView, RunControlsDriveTheRun)
{
    Fixture f;
    Calls calls;
    calls.wire(*f.model);
    auto sim = sampleSim();
    PanelSamples::running(*f.model, sim);
    Shown s(*f.model);
    auto* controls = s.view.running()->controls();
    EXPECT_EQ(controls->pauseButton()->accessibleName(), QStringLiteral("Pausa"));
    click(controls->pauseButton());
    // Set by hand because the recorded togglePause does not change the model. The accessible name
    // must then switch to what the next press does.
    f.model->paused = true;
    s.settle();
    EXPECT_EQ(controls->pauseButton()->accessibleName(), QStringLiteral("Seguir"));
    click(controls->stopButton());

    f.model->phase = Phase::done;
    f.model->realRun = true;
    f.model->skipFinalClick = true;
    f.model->deleteCountdown = 5;
    // Two of the twelve items are set to stay, so the line below must count 10. The item for the
    // bin is among those ten, like the ones without an entry.
    f.model->destinos = std::map<int, Destino> { { 0, Destino::dejar }, { 1, Destino::dejar }, { 2, Destino::basura } };
    f.model->total = 12;
    s.settle();
    EXPECT_EQ(controls->countdownLine()->text().toStdString(), "Clasificando 10 elementos en 5…");
    click(controls->cancelCountdownButton());

    // The countdown has priority over every other control, so it has to be cleared before the
    // summary can show.
    f.model->deleteCountdown = std::nullopt;
    // A real run that has been tidied shows its tidying state; only a sample run gets the summary
    // with its button to put things back.
    f.model->realRun = false;
    f.model->phase = Phase::tidied;
    s.settle();
    EXPECT_EQ(controls->summaryTitle()->text().toStdString(), "Ordenado en columnas");
    click(controls->summaryPutBackButton());
    EXPECT_EQ(calls.names, (std::vector<std::string> { "togglePause", "stop", "cancelCountdown", "putBack" }));

    f.model->phase = Phase::puttingBack;
    s.settle();
    EXPECT_FALSE(controls->isVisible()) << "nothing to show takes no room";
}

TEST(PanelView, DecisionListWritesDestinosAndTheQuestionFollows)
{
    Fixture f;
    Calls calls;
    calls.wire(*f.model);
    auto sim = sampleSim();
    PanelSamples::decision(*f.model, sim);
    // Folded first, so that the height measured below can be compared with the open list.
    f.model->reviewOpen = false;
    f.model->total = 12;
    f.model->mode = CleanMode::trash;
    f.model->reviewRows[4].name = "Tom & Jerry <img src=x>.txt";
    f.model->reviewRows[5].disco = true;
    // Must name the same row as the disco flag above: the row is drawn from one, and the question
    // counts from the other.
    f.model->diskIndices = std::set<int> { 5 };
    // A row without a destination stays on the desktop.
    f.model->destinos.mutate([](auto& d) { d.erase(7); });
    Shown s(*f.model);
    auto* decision = s.view.running()->controls()->decision();
    ASSERT_TRUE(decision->isVisible());
    // Twelve in total, less one disk image and one row without a destination, leaves 10 items.
    EXPECT_EQ(decision->question()->text().toStdString(), "¿Mandar 10 elementos a la papelera y expulsar 1 imagen de disco?");
    EXPECT_FALSE(decision->list()->isVisible());
    int folded = s.view.sizeHint().height();

    auto* toggle = decision->disclosure()->findChild<QAbstractButton*>();
    click(toggle);
    EXPECT_TRUE(f.model->reviewOpen.get());
    s.settle();
    EXPECT_TRUE(decision->list()->isVisible());
    EXPECT_EQ(decision->list()->height(), 170);
    // The list is 170 high, so opening it must add more than 150; the slack leaves room for small
    // changes in spacing.
    EXPECT_GT(s.view.sizeHint().height(), folded + 150);

    QCheckBox* missing = decision->checkboxOf(7);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isChecked());
    QCheckBox* named = decision->checkboxOf(4);
    ASSERT_NE(named, nullptr);
    // The ampersand is doubled for the checkbox, which would otherwise take it as a shortcut mark;
    // the tag stays as it is.
    EXPECT_TRUE(named->text().contains(QStringLiteral("Tom && Jerry <img src=x>"))) << named->text().toStdString();

    // The list scrolls, so the row is brought into view and laid out before it is clicked.
    decision->list()->ensureWidgetVisible(named);
    s.settle();
    click(named);
    // Unchecking writes the stay destination for that row, and the count in the question drops
    // from 10 to 9.
    EXPECT_EQ(f.model->destinos->at(4), Destino::dejar);
    s.settle();
    EXPECT_EQ(decision->question()->text().toStdString(), "¿Mandar 9 elementos a la papelera y expulsar 1 imagen de disco?");
    QCheckBox* disk = decision->checkboxOf(5);
    decision->list()->ensureWidgetVisible(disk);
    s.settle();
    // Unchecking the only disk image removes the whole ejecting part of the question and leaves
    // the 9 items alone.
    click(disk);
    s.settle();
    EXPECT_EQ(decision->question()->text().toStdString(), "¿Mandar 9 elementos a la papelera?");

    click(decision->applyButton());
    // The action receives the panel's current mode; if it had never been called, the empty
    // optional would not match.
    EXPECT_EQ(calls.chosen, CleanMode::trash);

    // The same rows now offer a destination picker in place of a checkbox, and the list gets
    // taller.
    f.model->mode = CleanMode::delete_;
    s.settle();
    EXPECT_EQ(decision->list()->height(), 230);
    PopupPicker* picker = decision->pickerOf(0);
    ASSERT_NE(picker, nullptr);
    // Index 3 is the last of the four destinations. A missing entry is shown as staying, in line
    // with the unchecked box in the other mode.
    EXPECT_EQ(decision->pickerOf(7)->currentIndex(), 3) << "no destination reads as dejar";
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down); // a step down the list: archivar to dejar
    EXPECT_EQ(f.model->destinos->at(0), Destino::dejar);

    // Every item marked to stay: nothing to apply.
    f.model->destinos.mutate([](auto& d) {
        // Changes only the entries that exist. Row 7 has none and already counts as staying, so
        // every item is covered.
        for (auto& [i, dest] : d)
            dest = Destino::dejar;
    });
    s.settle();
    EXPECT_FALSE(decision->applyButton()->isEnabled());
    // Putting everything back must still work while there is nothing to apply.
    click(decision->putBackButton());
    EXPECT_EQ(calls.names.back(), "putBack");
}

TEST(PanelView, HeightFollowsTheContentAndAsksForALayout)
{
    Fixture f;
    f.model->mode = CleanMode::delete_;
    Shown s(*f.model);
    // Counts the layout requests that reach the panel. Returning false lets each event go on to
    // the view, so counting does not alter the layout.
    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::LayoutRequest)
                ++requests;
            return false;
        }
    } counter;
    s.view.installEventFilter(&counter);

    // The live view's height is always the one a panel built afresh for the same model has: no
    // cached answer of an earlier content survives a change.
    auto fresh = [&] {
        // Built from the model as it is now and shown without a window, so that its layout is
        // complete before the height is read.
        PanelView other(*f.model);
        other.setAttribute(Qt::WA_DontShowOnScreen);
        other.show();
        return other.sizeHint().height();
    };
    // Every reading is also a check against a fresh panel, which is why some calls below ignore
    // the result.
    auto height = [&] {
        int h = s.view.sizeHint().height();
        EXPECT_EQ(h, fresh());
        return h;
    };
    int withArchive = height();
    f.model->mode = CleanMode::tidy;
    s.settle();
    int tidy = height();
    EXPECT_LT(tidy, withArchive) << "no archive row, no skip switch";
    EXPECT_FALSE(s.view.settings()->archiveRow()->isVisible());
    // The height alone is not enough: the change must also post a layout request, or whoever holds
    // the panel would not learn that it has to be resized.
    EXPECT_GT(counter.requests, 0);

    f.model->note = std::string("No he podido leer tu escritorio: uso el desorden de muestra.");
    s.settle();
    EXPECT_GT(height(), tidy + 20);
    EXPECT_TRUE(s.view.settings()->noteLine()->isVisible());

    int beforeSource = height();
    // The note goes away in the same step, so the real desktop's content has to make up for that
    // line and still come out taller.
    f.model->note = std::nullopt;
    f.model->source = Source::real;
    f.model->mode = CleanMode::delete_;
    s.settle();
    EXPECT_GT(height(), beforeSource) << "the real desktop's footnote is longer";

    // The final-click switch shortens the blurb by its suffix: a line less.
    int asking = height();
    f.model->skipFinalClick = true;
    s.settle();
    EXPECT_LT(height(), asking);

    // Search results add rows.
    Catalogo::escribe({ fila(1, "Factura luz.pdf"), fila(2, "Factura agua.pdf") });
    int noRows = height();
    // Forgets the earlier requests, so the check below speaks for the search alone.
    counter.requests = 0;
    f.model->busqueda = "factura";
    s.settle();
    // Two rows were found, and together they must add more than 40.
    EXPECT_GT(height(), noRows + 40);
    EXPECT_GT(counter.requests, 0);

    f.model->stage = Model::Stage::preparing;
    s.settle();
    EXPECT_LT(height(), 200);
    auto sim = sampleSim();
    PanelSamples::running(*f.model, sim);
    s.settle();
    // Called only for the comparison with a fresh panel, as the sample run has no fixed height to
    // expect; the same goes for the last call below.
    height();
    f.model->phase = Phase::tidied;
    s.settle();
    height();
}

TEST(PanelView, PreparationCountsAndBar)
{
    Fixture f;
    f.model->stage = Model::Stage::preparing;
    Shown s(*f.model);
    // Before anything has been counted the total is zero, and the bar must show empty rather than
    // an undefined fraction.
    EXPECT_EQ(s.view.preparing()->counts()->text(), QStringLiteral("0 de 0"));
    EXPECT_EQ(s.view.preparing()->bar()->fraction(), 0.0);
    f.model->prepared = 3;
    f.model->prepareTotal = 12;
    s.settle();
    EXPECT_EQ(s.view.preparing()->counts()->text(), QStringLiteral("3 de 12"));
    // 3 of 12 is 0.25, which a double holds exactly, so a plain comparison will do.
    EXPECT_EQ(s.view.preparing()->bar()->fraction(), 0.25);
}

TEST(PanelView, MetersStatisticsAndTheMappingLabel)
{
    Fixture f;
    auto sim = sampleSim();
    PanelSamples::running(*f.model, sim);
    // Over capacity on purpose: the text and the bar must stop at full, while the tint follows the
    // raw value and turns to the warning colour.
    f.model->bin = 1.3f;
    f.model->battery = 0.999f;
    f.model->runTime = 75.9f;
    f.model->collectedBytes = 0;
    Shown s(*f.model);
    auto* running = s.view.running();
    EXPECT_EQ(running->battery()->valueText()->text(), QStringLiteral("99%"));
    EXPECT_EQ(running->bin()->valueText()->text(), QStringLiteral("100%"));
    EXPECT_EQ(running->bin()->bar()->fraction(), 1.0);
    EXPECT_EQ(running->bin()->bar()->tint(), PanelStyle::orange());
    EXPECT_EQ(running->timeValue()->text(), QStringLiteral("1:15"));
    // Zero is written out here, unlike the size line of the decision, which leaves it out.
    EXPECT_EQ(running->bytesValue()->text(), QStringLiteral("0 bytes"));
    EXPECT_EQ(running->collectedCaption()->text(), QStringLiteral("de 42 elementos"));
    EXPECT_FALSE(running->map()->mappingLabel()->isVisible());
    f.model->phase = Phase::scanning;
    // Exactly on the limit, which does not warn yet, so the tint must go back to the normal
    // accent. This also shows that a refresh can undo the warning.
    f.model->bin = 0.85f;
    s.settle();
    EXPECT_TRUE(running->map()->mappingLabel()->isVisible());
    EXPECT_EQ(running->bin()->bar()->tint(), PanelStyle::accent());
}

TEST(PanelView, LabelsShowDataAsPlainText)
{
    Fixture f;
    f.model->note = std::string("<b>nota</b>");
    f.model->result = RunResult { "<img src=x>", std::string("<i>detalle</i>"), true, false };
    Shown s(*f.model);
    // Every label but the support card's fixed two-tone sentences, which hold no data.
    int data = 0;
    // Searches the whole tree, including hidden cards, and keeps only the label type that carries
    // data. Left to itself a QLabel guesses whether its text is markup, so the plain format has to
    // be set on each.
    for (auto* label : s.view.findChildren<QLabel*>())
        if (dynamic_cast<TextLabel*>(label)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            ++data;
        }
    // Guards the loop: if the cast stopped matching, no label would be checked and the test would
    // pass without proving anything.
    EXPECT_GT(data, 20);
    EXPECT_EQ(s.view.resultCard()->title()->text(), QStringLiteral("<img src=x>"));
}
