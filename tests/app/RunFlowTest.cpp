// The run flow of the controller on virtual time, with a stage that draws nothing and file
// operations that answer as each case says: start and its fallbacks, the launch's protection and
// review rows, the UI tick, finish versus stop, the apply and its timing, the cards and their undo.

#include "Korvel/app/AppController.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/simulation/Sim.h"
#include "fixtures/TempHome.h"
#include "app/support/RunFakes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace korvel;
using namespace korvel::testing;

namespace {

// A document of 1000 bytes with a path under /desk. Without a ficha it stands for an unclassified
// item, which the launch and the apply both have to give a destination of their own.
DesktopEntry fileEntry(std::string name, std::optional<Ficha> ficha = std::nullopt)
{
    DesktopEntry e;
    e.name = name;
    e.center = { 400.0f, 300.0f };
    e.bytes = 1000;
    e.kind = Kind::document;
    e.url = std::filesystem::path("/desk") / name;
    e.ficha = std::move(ficha);
    return e;
}

// Unlike fileEntry, this sets no url and no kind: the entry has a classification but no path
// behind it.
DesktopEntry sampleEntry(std::string name)
{
    DesktopEntry e;
    e.name = std::move(name);
    e.center = { 500.0f, 400.0f };
    e.bytes = 10;
    e.ficha = Ficha { Destino::basura, "Otros", std::nullopt, "Muestra" };
    return e;
}

// The image file lies under /desk like the entries, so a mounted image can be matched with an
// entry by its path.
FileOps::DiskImage diskImage(std::string file, std::string device, bool writable = false)
{
    return { std::filesystem::path("/desk") / file, std::move(device), { "/media/x" }, writable };
}

// Each test gets a new controller whose ports are replaced by fakes that count or record their
// calls. Background work runs inline and time is virtual, so nothing happens between two
// statements unless the test advances the clock. That makes the order of callbacks exact and lets
// a test stop just before and just after a deadline.
class RunFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The platform must be chosen before QApplication is constructed, because it is read
        // there. The offscreen one needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // must outlast this function.
        static int argc = 1;
        static char name[] = "RunFlowTest";
        static char* argv[] = { name, nullptr };
        s_app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    void SetUp() override
    {
        // The static settings come before the controller is made. One test switches persists off,
        // so it is set again here and in TearDown.
        Model::persists = true;
        FileOps::archivoRaizPrueba = home.home() / "Archivo";
        c = std::make_unique<AppController>();
        auto& p = c->ports;
        p.clock = clock;
        // The work is done by the time the port returns. What remains to be ordered is the main
        // queue and the clock.
        p.background = [](std::function<void()> work) { work(); };
        p.screens = [] {
            // The last rectangle is the work area: it starts at y 25 and is 835 high, which leaves
            // a strip at the top and one at the bottom.
            Screen s { { 0, 0, 1600, 900 }, { 0, 0, 1600, 900 }, { 0, 25, 1600, 835 } };
            return std::vector<RunScreen> { { s, 1.0, 0 } };
        };
        p.wallpaper = [](const RunScreen&) { return std::optional<Bitmap> {}; };
        p.makeStage = [this](const RunScreen&, const Bitmap&, const std::vector<SpriteFactory::Sprite>& sprites)
            -> Result<std::unique_ptr<RunStage>> {
            // Counted before the error check, so a stage that fails to start is counted as an
            // attempt too.
            ++stagesMade;
            spritesGiven = sprites.size();
            if (stageError)
                return Error::withMessage("renderer", *stageError);
            // Each stage gets a new log, shared with the test. The log outlives the stage it
            // belongs to, and a test that starts a second run must copy this pointer first to keep
            // the earlier one.
            stage = std::make_shared<FakeStage::Log>();
            return std::unique_ptr<RunStage>(std::make_unique<FakeStage>(stage));
        };
        p.files = fakeFileOps(files, clock);
        p.desktop.read = [this](const Screen&) {
            // Counted before the throw, so a failed read is still one read.
            ++reads;
            if (readError)
                std::rethrow_exception(readError);
            return entries;
        };
        p.desktop.sandbox = [this](const std::filesystem::path& folder, Vec2) {
            // Leaves `reads` alone, so a test can tell a folder read from a desktop read.
            sandboxFolder = folder;
            return entries;
        };
        p.desktop.sample = [](Vec2) { return std::vector<DesktopEntry> { sampleEntry("a"), sampleEntry("b") }; };
        p.desktop.buildSprites = [this](std::vector<DesktopEntry> list, std::function<void(int)> progress,
                                        std::function<void(std::vector<SpriteFactory::Sprite>)> done) {
            ++builds;
            this->progress = progress;
            std::vector<SpriteFactory::Sprite> sprites(list.size());
            for (auto& s : sprites)
                s.average = { 0.25f, 0.5f, 0.75f };
            // Normally the answer goes through the main queue, so begin() returns while the model
            // is still preparing and the next clock advance launches the run. With holdSprites the
            // answer is kept, and the test decides when, or after what, it arrives.
            if (holdSprites)
                finishSprites = [done, sprites] { done(sprites); };
            else
                dispatch::main([done, sprites] { done(sprites); });
        };
        p.others.hide = [this] {
            ++hides;
            // Three ids in two groups. The restore fake adds up groups, not ids, so one full
            // restore makes `restored` 2.
            return std::vector<AppHiding::Group> { { 11, 12 }, { 21 } };
        };
        p.others.hideAgain = [this](const std::vector<AppHiding::Group>&) { ++hidesAgain; };
        p.others.restore = [this](const std::vector<AppHiding::Group>& g) { restored += int(g.size()); };
        // Hiding other programs is off by default, so tests that need it switch it on before they
        // start.
        c->model().clearWindows = false;
        c->model().source = Source::real;
        c->didFinishLaunching();
    }
    void TearDown() override
    {
        // The controller goes first and the main queue is drained after it, while the fixture's
        // members are still there for callbacks that refer to them. A callback left in the queue
        // would otherwise run in the next test.
        c.reset();
        dispatch::drainMain();
        FileOps::archivoRaizPrueba.reset();
        Model::persists = true;
    }

    Model& m() { return c->model(); }

    // begin() and the sprite build's answer.
    void start()
    {
        c->begin();
        clock->advance(0.0);
    }
    // A launched run whose robot is done with every active item in the dock's bag.
    void runToDone(CleanMode mode)
    {
        // The mode must be set before the start, because the launch decides from it which items
        // are protected. The phase is then written by hand, so no robot time passes.
        m().mode = mode;
        start();
        ASSERT_TRUE(c->sim);
        for (Item& item : c->sim->items)
            item.inDock = !item.protected_;
        c->sim->phase = Phase::done;
    }
    // Runs what the main queue holds and what is due within `seconds`.
    void settle(double seconds = 0.0) { clock->advance(seconds); }

    TempHome home;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    std::unique_ptr<AppController> c;
    // The log of the latest stage made, empty until the first one opens.
    std::shared_ptr<FakeStage::Log> stage;
    std::optional<std::string> stageError;
    // Item 0 is to be kept and item 1 to be thrown away. Tests refer to them by these indices, and
    // some append more entries from index 2 on.
    std::vector<DesktopEntry> entries { fileEntry("uno.pdf", Ficha { Destino::guardar, "Facturas", std::string("Casa"), "Factura" }),
                                        fileEntry("dos.txt", Ficha { Destino::basura, "Notas", std::nullopt, "Vieja" }) };
    std::exception_ptr readError;
    std::optional<std::filesystem::path> sandboxFolder;
    std::function<void(int)> progress;
    // Filled only while holdSprites is on.
    std::function<void()> finishSprites;
    bool holdSprites = false;
    int stagesMade = 0, reads = 0, builds = 0, hides = 0, hidesAgain = 0, restored = 0;
    std::size_t spritesGiven = 0;
    static inline QApplication* s_app = nullptr;
};

// ---- begin

TEST_F(RunFlow, BeginFallsBackToTheSampleWithItsNote)
{
    const std::string empty = "Tu escritorio ya está vacío, así que va el desorden de muestra.";
    const std::string denied =
        "Plumeta no ha podido leer tu escritorio, así que va el desorden de muestra.";
    // An empty desktop leaves the source on real, while a refused or otherwise failed read
    // switches it to sample. Both desktops have two items, so the total is 2 in each row and the
    // note and the source are what tell the cases apart.
    struct Case {
        Source source;
        std::exception_ptr error;
        std::optional<std::string> note;
        Source after;
        int total;
    } cases[] {
        { Source::real, nullptr, std::nullopt, Source::real, 2 },
        { Source::real, std::make_exception_ptr(DesktopError::noItems()), empty, Source::real, 2 },
        { Source::real, std::make_exception_ptr(DesktopError::finderDenied("no")), denied, Source::sample, 2 },
        { Source::real, std::make_exception_ptr(std::runtime_error("x")), denied, Source::sample, 2 },
        { Source::sample, nullptr, std::nullopt, Source::sample, 2 },
    };
    for (const auto& k : cases) {
        // begin() works only from ready or finished, so each round must first end the run of the
        // round before.
        c->stopAndRestore();
        m().source = k.source;
        readError = k.error;
        reads = 0;
        c->begin();
        EXPECT_EQ(m().note.get(), k.note);
        EXPECT_EQ(m().source.get(), k.after);
        EXPECT_EQ(reads, k.source == Source::real ? 1 : 0);
        EXPECT_EQ(m().stage.get(), Model::Stage::preparing);
        EXPECT_EQ(m().prepareTotal.get(), k.total);
        EXPECT_EQ(m().prepared.get(), 0);
        clock->advance(0.0);
        ASSERT_TRUE(c->sim);
        // The sample desktop has no files: not a real run.
        EXPECT_EQ(m().realRun.get(), !k.error && k.source == Source::real);
    }
}

TEST_F(RunFlow, TheTestFolderIsReadWhateverTheSourceAndMayBeEmpty)
{
    // The source is still real here, and yet the desktop is not read. An empty test folder gives a
    // run with no items; it does not fall back to the sample as an empty desktop does.
    entries.clear();
    c->options().testRoot = home.home() / "prueba";
    start();
    EXPECT_EQ(sandboxFolder, home.home() / "prueba");
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(m().prepareTotal.get(), 0);
    ASSERT_TRUE(c->sim);
    EXPECT_TRUE(c->sim->items.empty());
    EXPECT_EQ(m().stage.get(), Model::Stage::running);
    EXPECT_TRUE(m().destinos.get().empty());
    EXPECT_TRUE(m().reviewRows.empty());
    EXPECT_EQ(m().total.get(), 0);
    EXPECT_FALSE(m().realRun.get());
}

TEST_F(RunFlow, BeginOnlyFromReadyOrFinishedAndClearsThePreviousRun)
{
    // The stage is written straight into the model. A begin() in these two stages must change
    // nothing, which the untouched note and the missing read show.
    for (auto busy : { Model::Stage::preparing, Model::Stage::running }) {
        m().stage = busy;
        m().note = std::string("x");
        c->begin();
        EXPECT_EQ(reads, 0);
        EXPECT_EQ(m().note.get(), std::string("x"));
    }
    m().stage = Model::Stage::finished;
    m().result = RunResult { "t", std::nullopt, true, false };
    m().supportCard = SupportCard::asking;
    c->undoAction = [] {};
    readError = std::make_exception_ptr(DesktopError::noItems());
    // What the read sees: the previous run's leftovers are gone already.
    c->ports.desktop.read = [this](const Screen&) -> std::vector<DesktopEntry> {
        EXPECT_FALSE(m().note.get());
        EXPECT_FALSE(m().result.get());
        EXPECT_EQ(m().supportCard.get(), SupportCard::hidden);
        EXPECT_FALSE(c->undoAction);
        throw DesktopError::noItems();
    };
    // The read throws noItems after its checks, so the run goes on with the sample and still
    // reaches preparing.
    c->begin();
    EXPECT_EQ(m().stage.get(), Model::Stage::preparing);
}

TEST_F(RunFlow, PreparedNeverStepsBack)
{
    holdSprites = true;
    c->begin();
    std::vector<int> seen;
    // The reports arrive out of order: 2 after 3 must leave the count at 3, and 4 raises it again.
    for (int n : { 3, 2, 4 }) {
        progress(n);
        seen.push_back(m().prepared.get());
    }
    EXPECT_EQ(seen, (std::vector<int> { 3, 3, 4 }));
}

TEST_F(RunFlow, AStopWhilePreparingNeverOpensTheStage)
{
    holdSprites = true;
    c->begin();
    c->stopAndRestore();
    EXPECT_EQ(m().stage.get(), Model::Stage::ready);
    // Both callbacks of the stopped build arrive late. Neither may open a stage or move the
    // progress of a run that is over.
    finishSprites();
    progress(2);
    clock->advance(1.0);
    EXPECT_EQ(stagesMade, 0);
    EXPECT_EQ(m().prepared.get(), 0);
    EXPECT_EQ(m().stage.get(), Model::Stage::ready);
}

TEST_F(RunFlow, AStageThatCannotStartIsANoteAndBackToReady)
{
    // The error text goes into the note after a fixed beginning. The second half shows that a
    // failed start leaves the controller able to begin again, and that the programs are hidden
    // once the stage is open.
    stageError = "no GPU device (EGL_NOT_INITIALIZED)";
    start();
    EXPECT_EQ(m().note.get(), std::string("No ha podido arrancar: no GPU device (EGL_NOT_INITIALIZED)"));
    EXPECT_EQ(m().stage.get(), Model::Stage::ready);
    EXPECT_FALSE(c->sim);
    EXPECT_EQ(hides, 0);
    stageError.reset();
    c->model().clearWindows = true;
    start();
    EXPECT_EQ(m().stage.get(), Model::Stage::running);
    EXPECT_EQ(hides, 1);
}

// ---- launch

TEST_F(RunFlow, ProtectionByModeAndKindOfItem)
{
    // Four items for the two grounds of protection: no file, a reason, no file but a mounted
    // image, and that same image with a reason.
    auto missing = fileEntry("volumen");
    missing.missing = true;
    auto reason = fileEntry("reciente");
    reason.protectedReason = "Lo tocaste hace poco";
    auto disk = fileEntry("Disco");
    disk.missing = true;
    disk.diskImage = diskImage("disco.dmg", "/dev/loop3");
    auto busyDisk = disk;
    busyDisk.protectedReason = "Imagen de disco con escritura";
    entries = { missing, reason, disk, busyDisk };
    struct Case {
        CleanMode mode;
        // Tidying ignores the reason but leaves out whatever has no file, mounted images included.
        // The other two modes respect the reason, and let an item without a file through only if
        // it is a mounted image, since that can be ejected. So one item is active in each row:
        // index 1 for tidy, index 2 for the others.
        std::vector<bool> protectedItems;
    } cases[] {
        { CleanMode::tidy, { true, false, true, true } },
        { CleanMode::trash, { true, true, false, true } },
        { CleanMode::delete_, { true, true, false, true } },
    };
    for (const auto& k : cases) {
        c->stopAndRestore();
        m().mode = k.mode;
        start();
        ASSERT_TRUE(c->sim);
        std::vector<bool> got;
        for (const Item& item : c->sim->items)
            got.push_back(item.protected_);
        EXPECT_EQ(got, k.protectedItems) << int(k.mode);
        const int active = int(std::count(got.begin(), got.end(), false));
        EXPECT_EQ(m().total.get(), active);
        EXPECT_EQ(m().leftAlone.get(), 4 - active);
        EXPECT_EQ(m().destinos.get().size(), std::size_t(active));
        EXPECT_EQ(m().reviewRows.size(), std::size_t(active));
        if (k.mode != CleanMode::tidy) {
            ASSERT_EQ(m().reviewRows.size(), 1u);
            EXPECT_EQ(m().reviewRows[0].name, "Disco (imagen de disco)");
            EXPECT_TRUE(m().reviewRows[0].disco);
            // The index is the position among all the items, not among the review rows: the only
            // row here is row 0, but the item is 2.
            EXPECT_EQ(m().diskIndices.get(), (std::set<int> { 2 }));
        }
    }
}

TEST_F(RunFlow, ReviewRowsAndDestinations)
{
    // With the two default entries this gives one item for each destination and, at index 3, one
    // without a classification.
    auto folder = fileEntry("Fotos", Ficha { Destino::archivar, "Fotos", std::nullopt, "Viaje" });
    folder.kind = Kind::folder;
    folder.bytes = 5000;
    entries.push_back(folder);
    entries.push_back(fileEntry("raro.bin"));
    m().mode = CleanMode::delete_;
    start();
    ASSERT_EQ(m().reviewRows.size(), 4u);
    // The detail reads category, project, reason. The project and its separator drop out when
    // there is none, and an unclassified item has an empty detail.
    EXPECT_EQ(m().reviewRows[0], (ReviewRow { 0, "uno.pdf", "Facturas › Casa · Factura", false }));
    EXPECT_EQ(m().reviewRows[1], (ReviewRow { 1, "dos.txt", "Notas · Vieja", false }));
    EXPECT_EQ(m().reviewRows[3], (ReviewRow { 3, "raro.bin", "", false }));
    // The unclassified item is archived, not thrown away.
    EXPECT_EQ(m().destinos.get(), (std::map<int, Destino> { { 0, Destino::guardar }, { 1, Destino::basura },
                                                            { 2, Destino::archivar }, { 3, Destino::archivar } }));
    EXPECT_EQ(m().folderCount.get(), 1);
    // Three files of 1000 bytes make 3000, and the folder's 5000 are added only in the total.
    EXPECT_EQ(m().fileBytes.get(), 3000);
    EXPECT_EQ(m().totalBytes.get(), 8000);
    EXPECT_TRUE(m().realRun.get());
    // The colour is the average that the sprite fake gives to each sprite.
    EXPECT_EQ(c->sim->items[0].color, (Vec3 { 0.25f, 0.5f, 0.75f }));
    EXPECT_EQ(c->sim->mode, CleanMode::delete_);
    EXPECT_EQ(spritesGiven, 4u);

    c->stopAndRestore();
    // In this mode the classification does not count: even the items marked to keep or archive go
    // to the trash.
    m().mode = CleanMode::trash;
    start();
    for (const auto& [index, destino] : m().destinos.get())
        EXPECT_EQ(destino, Destino::basura) << index;
}

TEST_F(RunFlow, TheCatOnlyWhenSwitchedOn)
{
    // A forced mood alone does not bring the cat out; the switch decides, and the mood applies
    // once there is a cat.
    c->options().forcedCatMood = CatActor::Mood::coward;
    m().hasCat = false;
    start();
    EXPECT_FALSE(c->sim->cat);
    c->stopAndRestore();
    m().hasCat = true;
    start();
    ASSERT_TRUE(c->sim->cat);
    EXPECT_EQ(c->sim->cat->mood, CatActor::Mood::coward);
}

TEST_F(RunFlow, TheWorkAreaGivesTheVisibleArea)
{
    start();
    EXPECT_EQ(c->sim->wall.min, (Vec2 { 0.0f, 25.0f }));
    // The corner is origin plus size: 25 + 835 = 860.
    EXPECT_EQ(c->sim->wall.max, (Vec2 { 1600.0f, 860.0f }));
}

// ---- the tick

TEST_F(RunFlow, TheTickMirrorsTheSimulation)
{
    start();
    auto& s = *c->sim;
    struct Case {
        int capacity, count;
        float bin;
    } cases[] { { 0, 3, 3.0f }, { 1, 2, 2.0f }, { 10, 7, 0.7f } };
    // The fill is count divided by capacity, with a capacity of 0 treated as 1: 3 over 0 gives
    // 3.0, and 7 over 10 gives 0.7. It is not cut off at 1, as 2 over 1 gives 2.0.
    for (const auto& k : cases) {
        s.binCapacity = k.capacity;
        s.binCount = k.count;
        c->syncUI();
        EXPECT_FLOAT_EQ(m().bin.get(), k.bin);
    }
    s.status = "Barriendo";
    s.collected = 5;
    s.paused = true;
    const int ticks = m().mapTick.get();
    // The tick runs 15 times a second. The tiny extra carries the clock past the due time despite
    // rounding, and the map counter shows that exactly one tick ran.
    clock->advance(1.0 / 15.0 + 1e-6);
    EXPECT_EQ(m().status.get(), "Barriendo");
    EXPECT_EQ(m().collected.get(), 5);
    EXPECT_TRUE(m().paused.get());
    EXPECT_EQ(m().mapTick.get(), ticks + 1);
    m().muted = true;
    c->syncUI();
    // A simulation that has discarded nothing must not wipe an outcome the model already has.
    s.discarded.reset();
    m().outcome = CleanMode::trash;
    c->syncUI();
    EXPECT_EQ(m().outcome.get(), CleanMode::trash);
}

TEST_F(RunFlow, TheAutomaticApplyRunsOnceAndNeverForTidy)
{
    struct Case {
        CleanMode mode;
        bool skip;
        std::size_t trashCalls, aplicaCalls;
    } cases[] {
        { CleanMode::trash, true, 1, 0 },
        { CleanMode::delete_, true, 0, 1 },
        { CleanMode::tidy, true, 0, 0 },
        { CleanMode::trash, false, 0, 0 },
    };
    // The fake is reset through its pointer and not replaced, because the ports built in SetUp
    // share that same object.
    for (const auto& k : cases) {
        *files = FakeFiles {};
        c->stopAndRestore();
        m().skipFinalClick = k.skip;
        runToDone(k.mode);
        // The phase stays done over many ticks, so each of them meets the condition for applying.
        // The action must still start once, also after the file work has answered.
        for (int i = 0; i < 5; ++i)
            c->syncUI();
        settle(0.3);
        c->syncUI();
        EXPECT_EQ(files->trashCalls.size(), k.trashCalls) << int(k.mode);
        EXPECT_EQ(files->aplicaCalls.size(), k.aplicaCalls) << int(k.mode);
        EXPECT_EQ(c->actionStarted, k.trashCalls + k.aplicaCalls > 0);
    }
}

TEST_F(RunFlow, TidiedAppliesTheLayoutOnceOnlyOnARealRun)
{
    m().mode = CleanMode::tidy;
    start();
    c->sim->phase = Phase::tidied;
    // Two ticks in the tidied phase must lead to one layout. The sample desktop goes through the
    // same phase without touching icon positions.
    c->syncUI();
    c->syncUI();
    settle();
    EXPECT_EQ(files->positionCalls.size(), 1u);

    c->stopAndRestore();
    m().source = Source::sample;
    *files = FakeFiles {};
    start();
    c->sim->phase = Phase::tidied;
    c->syncUI();
    settle();
    EXPECT_TRUE(files->positionCalls.empty());
}

// ---- the end of a run

TEST_F(RunFlow, FinishFadesThenTearsDownAndOffersTheSupportCardOnce)
{
    // The path must be set before the start, since the stage is told about telemetry when it is
    // made.
    const auto telemetry = home.home() / "t.log";
    c->options().telemetryPath = telemetry.string();
    m().clearWindows = true;
    start();
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->telemetry);
    std::ofstream(telemetry) << "t=1\n";
    stage->onFinished();
    // The fade takes 0.3 s in ten steps, ending at opacity 0. Just before that the run still
    // counts as running; just after, the stage is closed once, the simulation is gone and both
    // groups of programs are back.
    clock->advance(0.29);
    EXPECT_EQ(m().stage.get(), Model::Stage::running);
    EXPECT_EQ(stage->closes, 0);
    clock->advance(0.02);
    EXPECT_EQ(stage->opacities.size(), 10u);
    EXPECT_DOUBLE_EQ(stage->opacities.back(), 0.0);
    EXPECT_EQ(stage->closes, 1);
    EXPECT_FALSE(c->sim);
    EXPECT_FALSE(m().sim.lock());
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(m().stage.get(), Model::Stage::ready);
    EXPECT_EQ(m().supportCard.get(), SupportCard::asking);
    std::stringstream text;
    text << std::ifstream(telemetry).rdbuf();
    // The line is appended, so what was already written to the file stays.
    EXPECT_EQ(text.str(), "t=1\nsupport card shown\n");

    // Stored: not again.
    m().supportCard = SupportCard::hidden;
    start();
    stage->onFinished();
    clock->advance(0.5);
    EXPECT_EQ(m().supportCard.get(), SupportCard::hidden);
}

TEST_F(RunFlow, TheSupportCardWaitsForARunWithoutAnErrorAndComesEveryTimeWithoutSaving)
{
    // With saving off, the controller can't remember that the card was offered, so it comes after
    // each good run.
    Model::persists = false;
    for (int round = 0; round < 2; ++round) {
        start();
        stage->onFinished();
        clock->advance(0.5);
        EXPECT_EQ(m().supportCard.get(), SupportCard::asking) << round;
    }
    start();
    // The error is put into the model while the run is on. It alone must keep the card from
    // appearing at the end.
    m().result = RunResult { "No se ha cambiado nada", std::string("2 no se pudieron mover y siguen en el escritorio."), false, true };
    stage->onFinished();
    clock->advance(0.5);
    EXPECT_EQ(m().supportCard.get(), SupportCard::hidden);
}

TEST_F(RunFlow, TheWindowManagerClosingTheStageEndsTheRun)
{
    m().clearWindows = true;
    start();
    // Kept because the next start points `stage` at a new log, and the old window's callback is
    // needed again below.
    auto first = stage;
    ASSERT_TRUE(first->onClosed);
    // The window is already gone, so the run ends at once, with no clock advance for a fade.
    first->onClosed();
    EXPECT_EQ(m().stage.get(), Model::Stage::ready);
    EXPECT_FALSE(c->sim);
    EXPECT_EQ(restored, 2);

    // A late close of an earlier run's window leaves the next run alone.
    start();
    first->onClosed();
    EXPECT_EQ(m().stage.get(), Model::Stage::running);
    EXPECT_TRUE(c->sim);
}

TEST_F(RunFlow, AStopEndsAtOnceAndAStoppedFadeLeavesTheNextRunAlone)
{
    m().clearWindows = true;
    start();
    auto first = stage;
    c->stopAndRestore();
    // A stop closes the stage directly: no opacity was ever set, and no card is offered.
    EXPECT_EQ(first->closes, 1);
    EXPECT_TRUE(first->opacities.empty());
    EXPECT_EQ(m().stage.get(), Model::Stage::ready);
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(m().supportCard.get(), SupportCard::hidden);

    start();
    auto second = stage;
    second->onFinished();
    // The fade is a third of the way through when the stop comes. Its remaining steps would fall
    // due within the next second, and they must not close the third stage or offer the card.
    clock->advance(0.1);
    c->stopAndRestore();
    start();
    auto third = stage;
    clock->advance(1.0);
    EXPECT_EQ(third->closes, 0);
    EXPECT_EQ(m().stage.get(), Model::Stage::running);
    EXPECT_TRUE(c->sim);
    EXPECT_EQ(m().supportCard.get(), SupportCard::hidden);
}

TEST_F(RunFlow, OtherProgramsHiddenTwiceAndBroughtBack)
{
    start();
    EXPECT_EQ(hides, 0);
    c->stopAndRestore();
    EXPECT_EQ(restored, 0);

    m().clearWindows = true;
    start();
    EXPECT_EQ(hides, 1);
    // The second hiding comes about 0.35 s after the start, between these two checks.
    clock->advance(0.34);
    EXPECT_EQ(hidesAgain, 0);
    clock->advance(0.02);
    EXPECT_EQ(hidesAgain, 1);
    c->stopAndRestore();
    EXPECT_EQ(restored, 2);
    // The groups were given back by the stop, so a second restore finds nothing to do.
    c->restoreApps();
    EXPECT_EQ(restored, 2);
}

TEST_F(RunFlow, AutomaticPutBackTwoSecondsAfterTheFinalEmptying)
{
    c->options().autoPutBack = true;
    start();
    c->sim->phase = Phase::done;
    // The phase was written by hand, so the simulation does not announce the end itself; the test
    // calls the hook in its place.
    auto done = c->sim->onDoneOnce;
    ASSERT_TRUE(done);
    done();
    clock->advance(1.99);
    EXPECT_EQ(c->sim->phase, Phase::done);
    clock->advance(0.02);
    EXPECT_EQ(c->sim->phase, Phase::puttingBack);
}

// ---- applying the choice

TEST_F(RunFlow, PerformIgnoresTidyRepeatsAndTheSampleDesktop)
{
    runToDone(CleanMode::trash);
    c->perform(CleanMode::tidy);
    EXPECT_FALSE(c->actionStarted);
    c->perform(CleanMode::trash);
    // A different mode, but the first choice has already started, so this one is dropped.
    // Otherwise the same items would be both trashed and classified.
    c->perform(CleanMode::delete_);
    settle(0.3);
    EXPECT_EQ(files->trashCalls.size(), 1u);
    EXPECT_TRUE(files->aplicaCalls.empty());

    c->stopAndRestore();
    m().source = Source::sample;
    *files = FakeFiles {};
    runToDone(CleanMode::trash);
    c->perform(CleanMode::trash);
    // The show still plays its part, so the outcome and the discarded state are set, but no file
    // operation is called and no result card appears.
    settle(5.0);
    EXPECT_EQ(m().outcome.get(), CleanMode::trash);
    EXPECT_EQ(c->sim->discarded, CleanMode::trash);
    EXPECT_TRUE(files->trashCalls.empty());
    EXPECT_TRUE(files->ejectCalls.empty());
    EXPECT_FALSE(m().result.get());
    EXPECT_FALSE(m().applying.get());
}

TEST_F(RunFlow, TheFlightHomeWaitsForTheCardAndTheChoice)
{
    // (file work in seconds, seconds after the choice until the flight)
    for (auto [work, flight] : { std::pair { 0.2, 2.2 }, std::pair { 5.0, 5.7 } }) {
        // Two waits decide the flight, and the later one wins: 2.2 s after the choice, and 0.7 s
        // after the file work. Work of 0.2 s would be ready at 0.9, so 2.2 counts; work of 5.0 s
        // gives 5.7.
        c->stopAndRestore();
        *files = FakeFiles {};
        files->workSeconds = work;
        files->failIndices = { 1 };
        runToDone(CleanMode::trash);
        c->perform(CleanMode::trash);
        EXPECT_TRUE(m().applying.get());
        settle(flight - 0.01);
        // The card is already there while applying is still on: the flag holds until the flight,
        // not just until the files are done.
        EXPECT_TRUE(m().result.get());
        EXPECT_TRUE(m().applying.get()) << work;
        EXPECT_EQ(c->sim->phase, Phase::done);
        clock->advance(0.02);
        EXPECT_FALSE(m().applying.get()) << work;
        EXPECT_EQ(c->sim->phase, Phase::puttingBack) << work; // the failed one flies home
        EXPECT_EQ(c->sim->items[1].flight, Flight::toHome);
    }
    // Nothing failed or kept: straight to leaving.
    c->stopAndRestore();
    *files = FakeFiles {};
    runToDone(CleanMode::trash);
    c->perform(CleanMode::trash);
    settle(2.3);
    EXPECT_EQ(c->sim->phase, Phase::leaving);
}

TEST_F(RunFlow, ApplyingIsResetAndTheCardShownEvenWhenTheRunWasStopped)
{
    files->workSeconds = 1.0;
    runToDone(CleanMode::trash);
    c->perform(CleanMode::trash);
    // Starts the file work, which then needs a second. The stop comes in the middle of it.
    settle();
    c->stopAndRestore();
    settle(3.0);
    // The files move whether the show goes on or not, so the card with its undo must still appear.
    ASSERT_TRUE(m().result.get());
    EXPECT_EQ(m().result.get()->title, "2 elementos a la papelera");
    EXPECT_FALSE(m().applying.get());
}

TEST_F(RunFlow, ExcludedItemsStayAndDiskImagesAreOnlyEjected)
{
    // The items become: 0 and 1 the defaults, 2 a mounted image shown as an icon, 3 and 4 image
    // files that are mounted at the same time.
    auto disk = fileEntry("Disco");
    disk.missing = true;
    disk.diskImage = diskImage("disco.dmg", "/dev/loop3");
    entries.push_back(disk);
    entries.push_back(fileEntry("imagen.iso"));
    entries.push_back(fileEntry("copia.iso"));
    // Two targets are files of one read-only mounted image, one of a writable image.
    files->mounted = { diskImage("imagen.iso", "/dev/loop5"), diskImage("copia.iso", "/dev/loop6", true) };
    files->mounted[0].image = "/desk/imagen.iso";
    m().mode = CleanMode::trash;
    runToDone(CleanMode::trash);
    // Must come after the launch, which fills this map. Item 1 is now left where it is.
    m().destinos.mutate([](auto& d) { d.insert_or_assign(1, Destino::dejar); });
    c->perform(CleanMode::trash);
    settle(3.0);
    ASSERT_EQ(files->trashCalls.size(), 1u);
    std::vector<std::int64_t> trashed;
    for (const auto& t : files->trashCalls[0])
        trashed.push_back(t.index);
    // Item 1 was left out by choice, and item 2 has no file to move. The two image files go to the
    // trash like other files.
    EXPECT_EQ(trashed, (std::vector<std::int64_t> { 0, 3, 4 }));
    EXPECT_EQ(files->trashCalls[0][0].position, c->sim->items[0].home);
    ASSERT_EQ(files->ejectCalls.size(), 1u);
    ASSERT_EQ(files->ejectCalls[0].size(), 2u);
    // The icon is ejected under its own index. The read-only image behind item 3 has no icon, so
    // its ejection carries no index. The writable one behind item 4 is not ejected.
    EXPECT_EQ(files->ejectCalls[0][0].index, std::optional<std::int64_t>(2));
    EXPECT_EQ(files->ejectCalls[0][1].index, std::nullopt);
    EXPECT_EQ(files->ejectCalls[0][1].disk.device, "/dev/loop5");
    ASSERT_TRUE(m().result.get());
    EXPECT_EQ(m().result.get()->title, "3 elementos a la papelera");
    EXPECT_EQ(m().result.get()->detail, std::string("Expulsadas 2 imágenes de disco. 1 se quedan, como elegiste."));
    EXPECT_EQ(c->sim->items[1].flight, Flight::toHome);
    EXPECT_NE(c->sim->items[2].flight, Flight::toHome);
}

TEST_F(RunFlow, ClassificationTakesTheHandChosenDestinationAndArchivesTheUnclassified)
{
    entries.push_back(fileEntry("sin.bin"));
    // Set before the run, because the items take their classification from the entries at launch.
    entries[1].ficha->motivo = "Lo tocaste este mes";
    runToDone(CleanMode::delete_);
    m().destinos.mutate([](auto& d) { d.insert_or_assign(1, Destino::archivar); });
    c->perform(CleanMode::delete_);
    settle(3.0);
    ASSERT_EQ(files->aplicaCalls.size(), 1u);
    const auto& pairs = files->aplicaCalls[0];
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].ficha, (Ficha { Destino::guardar, "Facturas", std::string("Casa"), "Factura" }));
    // Only the destination and the reason change: the category stays, and the old reason goes into
    // brackets with its first letter in lower case.
    EXPECT_EQ(pairs[1].ficha, (Ficha { Destino::archivar, "Notas", std::nullopt, "Elegido a mano (lo tocaste este mes)" }));
    // No classification: archived under Otros, in the request and in the review's destinations.
    EXPECT_EQ(pairs[2].ficha, (Ficha { Destino::archivar, "Otros", std::nullopt, "Sin clasificar" }));
    // The destinations and the batch name stay in the controller after the apply: the card counts
    // from the first, and the undo takes out the catalogue rows by the second.
    EXPECT_EQ(c->ultimosDestinos, (std::map<int, Destino> { { 0, Destino::guardar }, { 1, Destino::archivar }, { 2, Destino::archivar } }));
    EXPECT_EQ(c->ultimaTanda, files->tanda);
    EXPECT_EQ(m().result.get()->title, "1 guardado · 2 archivados");
}

// ---- the result card

TEST_F(RunFlow, TheResultCardTable)
{
    const std::string archive = "Lo archivado está en tu carpeta de archivo (~/Archivo).";
    const std::string catalogue = "Qué es cada cosa y dónde está: menú de Plumeta › Catálogo.";
    const std::string kept = "Lo guardado está en Documentos › Plumeta, por categoría y proyecto.";
    struct Case {
        const char* what;
        CleanMode mode;
        FileOps::Outcome outcome;
        int excluded, leftAlone;
        std::map<int, Destino> destinos;
        RunResult card;
    };
    // report() is called directly, without a run, so the moves and ejections are made up. An
    // outcome lists the finished indices, the failures, the moves, the ejections and, last, the
    // catalogue's error.
    FileOps::Trashed move { "/desk/a", "/t/a", {}, false };
    FileOps::Ejected eject { "/desk/d.iso", {}, 7 };
    const Case cases[] {
        { "all disk images", CleanMode::delete_, { { 7, 8 }, {}, {}, { eject, eject } }, 0, 0, {},
          { "Expulsadas 2 imágenes de disco", std::nullopt, true, false } },
        { "all failed", CleanMode::trash, { {}, { { 1, "x" }, { 2, "y" } }, {}, {} }, 0, 0, {},
          { "No se ha cambiado nada", std::string("2 no se pudieron mover y siguen en el escritorio."), false, true } },
        { "excluded only", CleanMode::trash, {}, 2, 1, {},
          { "No se ha cambiado nada", std::string("2 se quedan, como elegiste. 1 respetados (protegidos, recientes o pendientes)."),
            false, false } },
        { "one", CleanMode::trash, { { 1 }, {}, { move }, {} }, 0, 0, {}, { "1 elemento a la papelera", std::nullopt, true, false } },
        { "one of each", CleanMode::delete_, { { 1, 2, 3 }, {}, { move }, {} }, 0, 0,
          { { 1, Destino::basura }, { 2, Destino::guardar }, { 3, Destino::archivar } },
          { "1 a la papelera · 1 guardado · 1 archivado", kept + " " + archive + " " + catalogue, true, false } },
        { "missing destination archived", CleanMode::delete_, { { 1, 2 }, {}, { move }, {} }, 0, 0, { { 1, Destino::guardar } },
          { "1 guardado · 1 archivado", kept + " " + archive + " " + catalogue, true, false } },
        { "catalogue not written", CleanMode::delete_, { { 1 }, {}, { move }, {}, { "Cannot write the catalogue: No space left on device" } }, 0, 0,
          { { 1, Destino::guardar } },
          { "1 guardado", kept + " " + catalogue + " No he podido anotarlo todo en el catálogo (Cannot write the catalogue: No space left on device).",
            true, true } },
        { "image in use", CleanMode::trash, { { 1, 2 }, { { 8, "In use, so it stayed mounted" } }, { move }, {} }, 0, 0, {},
          { "2 elementos a la papelera", std::string("1 imagen de disco siguen montadas porque están en uso."), true, false } },
    };
    for (const auto& k : cases) {
        // Items 7 and 8 count as images and not as files. That is why finishing them reads as an
        // ejection, and why a failure of 8 is reported as still mounted and not as an error, while
        // failures of 1 and 2 are errors.
        m().diskIndices = std::set<int> { 7, 8 };
        m().leftAlone = k.leftAlone;
        // The map that an apply would have left behind. A finished item that is not in it counts
        // as archived, as item 2 does in one of the rows.
        c->ultimosDestinos = k.destinos;
        c->undoAction = nullptr;
        c->report(k.mode, k.outcome, k.excluded);
        ASSERT_TRUE(m().result.get()) << k.what;
        EXPECT_EQ(*m().result.get(), k.card) << k.what;
        // Cleared before each report, so the check shows that an undo is offered exactly when the
        // card says so.
        EXPECT_EQ(c->undoAction != nullptr, k.card.canUndo) << k.what;
    }
}

TEST_F(RunFlow, AnArchiveOutsideTheHomeShowsItsFullPath)
{
    // The fixture's usual archive lies in the home and is shown with a tilde. This one lies
    // elsewhere, so nothing may be shortened.
    FileOps::archivoRaizPrueba = "/mnt/disco/Archivo";
    m().diskIndices = std::set<int> {};
    c->ultimosDestinos = { { 1, Destino::archivar } };
    c->report(CleanMode::delete_, { { 1 }, {}, {}, {} }, 0);
    EXPECT_EQ(m().result.get()->detail,
              std::string("Lo archivado está en tu carpeta de archivo (/mnt/disco/Archivo). "
                          "Qué es cada cosa y dónde está: menú de Plumeta › Catálogo."));
}

TEST_F(RunFlow, UndoRunsOnceAndTakesOutOnlyAClassificationsRows)
{
    for (auto mode : { CleanMode::trash, CleanMode::delete_ }) {
        c->stopAndRestore();
        *files = FakeFiles {};
        // Two files and one image are to come back. With one file short, 1 + 1 = 2 have returned
        // and 1 has not.
        files->restoreShortBy = 1;
        auto disk = fileEntry("Disco");
        disk.missing = true;
        disk.diskImage = diskImage("d.dmg", "/dev/loop1");
        // The list still holds the disk added in the previous round; it is cut back before a new
        // one is added.
        entries.resize(2);
        entries.push_back(disk);
        runToDone(mode);
        c->perform(mode);
        settle(3.0);
        ASSERT_TRUE(m().result.get());
        EXPECT_TRUE(m().result.get()->canUndo);
        m().undo();
        // The interim card appears at once, while the work waits in the main queue. The second
        // undo falls in that gap and must not start the work again.
        EXPECT_EQ(m().result.get()->title, "Devolviendo las cosas…");
        m().undo();
        settle();
        ASSERT_EQ(files->undoCalls.size(), 1u);
        EXPECT_EQ(files->undoCalls[0].size(), 2u);
        EXPECT_EQ(files->remountCalls.size(), 1u);
        // Only a classification writes catalogue rows, so only that mode has a batch to take out.
        EXPECT_EQ(files->quitaCalls, mode == CleanMode::delete_ ? std::vector<std::string> { files->tanda } : std::vector<std::string> {});
        EXPECT_EQ(*m().result.get(), (RunResult { "2 elementos han vuelto a su sitio", std::string("1 no han podido volver."), false, false }));
    }
}

TEST_F(RunFlow, TheAlignmentFollowsAClassificationUnlessTheCardWentOrItIsATestFolder)
{
    enum class Then { nothing, undo, dismiss, newRun };
    // Each way of losing the card must also cancel the alignment that is waiting; otherwise icons
    // would move after an undo or during another run.
    for (auto then : { Then::nothing, Then::undo, Then::dismiss, Then::newRun }) {
        c->stopAndRestore();
        *files = FakeFiles {};
        runToDone(CleanMode::delete_);
        c->perform(CleanMode::delete_);
        settle(0.3); // the card, 0.2 s after the choice
        if (then == Then::undo)
            m().undo();
        if (then == Then::dismiss)
            m().dismissResult();
        if (then == Then::newRun) {
            c->stopAndRestore();
            start();
        }
        // The alignment is due 3.2 s after the flight at 2.2 s, that is 5.4 s after the choice. As
        // 0.3 s have gone by, this stops at 5.39 and the next step passes 5.4.
        settle(2.2 - 0.3 + 3.2 - 0.01);
        EXPECT_EQ(files->alignCalls, 0);
        settle(0.02);
        EXPECT_EQ(files->alignCalls, then == Then::nothing ? 1 : 0) << int(then);
        if (then == Then::nothing) {
            // The alignment adds its sentence to the card already shown and does not replace it.
            EXPECT_EQ(m().result.get()->detail,
                      std::string("Lo guardado está en Documentos › Plumeta, por categoría y proyecto. "
                                  "Qué es cada cosa y dónde está: menú de Plumeta › Catálogo. "
                                  "Lo que se queda en el escritorio, alineado: Plumeta, carpetas y luego por tipo."));
        }
    }
    c->stopAndRestore();
    *files = FakeFiles {};
    c->options().testRoot = home.home();
    runToDone(CleanMode::delete_);
    c->perform(CleanMode::delete_);
    // Well past the 5.4 s at which the alignment would have come.
    settle(10.0);
    EXPECT_EQ(files->alignCalls, 0);
}

TEST_F(RunFlow, TheMenusAlignmentCards)
{
    struct Case {
        int count;
        std::optional<std::string> error;
        RunResult card;
        std::string log;
    } cases[] {
        { 5, std::nullopt, { "5 iconos alineados", std::string("Lo que se queda en el escritorio, alineado: Plumeta, carpetas y luego por tipo."), false, false }, "alinea: 5 iconos " },
        { 0, std::nullopt, { "Escritorio sin cambios", std::string("No queda nada que alinear en el escritorio."), false, false }, "alinea: 0 iconos " },
        { 0, std::string("orden automático del escritorio"), { "Escritorio sin cambios", std::string("El escritorio ya se ordena solo."), false, false }, "alinea: 0 iconos orden automático del escritorio" },
        { 0, std::string("error -10000"), { "Escritorio sin cambios", std::string("No he podido alinear el escritorio (no aceptó los movimientos)."), false, true }, "alinea: 0 iconos error -10000" },
    };
    // No icons moved can mean three things, and only a refusal by the desktop counts as an error;
    // nothing to align and an automatic order do not. The log line ends in the error text, so
    // without one it keeps its trailing space.
    for (const auto& k : cases) {
        files->alignCount = k.count;
        files->alignError = k.error;
        c->alineaAction();
        settle();
        EXPECT_EQ(*m().result.get(), k.card);
        EXPECT_EQ(files->log.back(), k.log);
    }
    // After a classification whose card is gone: nothing shown.
    m().result = std::nullopt;
    // This call belongs to a finished classification, so it may only add to that card. The menu's
    // own action makes a new card each time.
    c->alinea(true);
    settle();
    EXPECT_FALSE(m().result.get());
}

// ---- tidy

TEST_F(RunFlow, TheTidyCardsAndTheEndOfTheRun)
{
    // Without freeform placement, icons can't be put in columns at all, so that is an error even
    // though no move failed. A layout that broke off is an error too, and neither case offers an
    // undo.
    struct Case {
        bool freeform;
        std::optional<std::string> error;
        RunResult card;
    } cases[] {
        { true, std::nullopt, { "2 elementos ordenados en columnas", std::string("Solo se han movido los iconos. Los archivos siguen exactamente donde estaban."), true, false } },
        { true, std::string("boom"), { "No se ha terminado de ordenar", std::string("El escritorio no aceptó todos los movimientos. Ningún archivo ha cambiado."), false, true } },
        { false, std::nullopt, { "No se ha ordenado el escritorio", std::string("El escritorio tiene los iconos en orden automático. Para usar «Ordenar», quita el orden automático en las opciones del escritorio."), false, true } },
    };
    for (const auto& k : cases) {
        c->stopAndRestore();
        *files = FakeFiles {};
        files->freeform = k.freeform;
        files->positionsError = k.error;
        auto missing = fileEntry("vol");
        missing.missing = true;
        entries.resize(2);
        entries.push_back(missing);
        m().mode = CleanMode::tidy;
        start();
        c->sim->phase = Phase::tidied;
        c->syncUI();
        // The tick starts the layout and marks it as applying; its answer waits in the main queue
        // until the clock is advanced.
        EXPECT_TRUE(m().applying.get());
        settle();
        EXPECT_FALSE(m().applying.get());
        EXPECT_EQ(*m().result.get(), k.card);
        EXPECT_EQ(c->undoAction != nullptr, k.card.canUndo);
        if (k.freeform) {
            EXPECT_EQ(files->positionCalls.at(0).size(), 2u); // the item without a file stays out
        }
        // The card stays half a second before the robot leaves, also when the layout failed.
        clock->advance(0.49);
        EXPECT_EQ(c->sim->phase, Phase::tidied);
        clock->advance(0.02);
        EXPECT_EQ(c->sim->phase, Phase::leaving);
    }
}

TEST_F(RunFlow, TheTidyUndoSaysWhenTheIconsCouldNotReturn)
{
    for (auto failure : { std::optional<std::string> {}, std::optional<std::string> { "refused" } }) {
        c->stopAndRestore();
        *files = FakeFiles {};
        files->undoPositionsError = failure;
        m().mode = CleanMode::tidy;
        start();
        c->sim->phase = Phase::tidied;
        c->syncUI();
        settle();
        m().undo();
        EXPECT_EQ(m().result.get()->title, "Devolviendo los iconos…");
        settle();
        // The first call laid out the columns, the second is the undo, which goes through the same
        // operation with the old positions.
        ASSERT_EQ(files->positionCalls.size(), 2u);
        EXPECT_EQ(files->positionCalls[1][0].second, c->sim ? c->sim->items[0].home : files->positionCalls[1][0].second);
        // The undo reports its own failure: a refusal gives a different title and marks the card
        // as an error.
        EXPECT_EQ(m().result.get()->title, failure ? "No han vuelto todos los iconos" : "Los iconos están donde estaban");
        EXPECT_EQ(m().result.get()->isError, failure.has_value());
    }
}

} // namespace
