/*
 * Exercises the application's model over a defaults store in a temporary home: what a new Model
 * restores, which assignments are written back, who hears of a change, and what holds before
 * anything is attached. Stored values have to be in place before the Model is made, so tests seed
 * the store first and build the Model after. Model::persists is static and outlives each Model,
 * which is why the fixture resets it around every test. Two parameterized suites run the same
 * fixture over tables of stored values and archive folders.
 */
#include "Korvel/app/Model.h"

#include "Korvel/simulation/Sim.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace korvel;

namespace {

// Sets the flag on both ends: a test starts with persisting on whatever ran before it, and one
// that switches it off cannot affect the next, even when an ASSERT returns early.
struct PersistsGuard {
    PersistsGuard() { Model::persists = true; }
    ~PersistsGuard() { Model::persists = true; }
};

class ModelTest : public ::testing::Test {
protected:
    TempHome home;
    PersistsGuard persists;
    // Declared after `home` because its path is built from it, and members are initialized in
    // declaration order. The "store" folder does not exist yet, so the file appears only when
    // something is saved.
    UserDefaults store { home.home() / "store" / "defaults.json" };
};

// What the store holds under "afterClean", written as raw JSON so that other types can be stored.
struct RestoreCase {
    const char* stored; // JSON text of the value, or nullptr for no key
    CleanMode expected;
};

// ModelTest already derives from ::testing::Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class ModelRestore : public ModelTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(ModelRestore, ModeFromAfterClean)
{
    // An ofstream does not create folders, and without this one the write would fail silently and
    // every case would look like an absent key.
    std::filesystem::create_directories(store.file().parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // Model reads it. Stored text "1" in quotes gives {"afterClean": "1"}, a JSON string; nullptr
    // gives {}.
    std::ofstream(store.file()) << (GetParam().stored ? std::string("{\"afterClean\": ") + GetParam().stored + "}" : "{}");
    Model model(store);
    EXPECT_EQ(model.mode.get(), GetParam().expected) << (GetParam().stored ? GetParam().stored : "absent");
}

// Only the integers 0, 1 and 2 name a mode. Out-of-range numbers, strings, booleans and fractions
// end up at delete_, the same as no key.
INSTANTIATE_TEST_SUITE_P(Stored, ModelRestore, ::testing::Values(
    RestoreCase { nullptr, CleanMode::delete_ }, RestoreCase { "0", CleanMode::tidy },
    RestoreCase { "1", CleanMode::trash }, RestoreCase { "2", CleanMode::delete_ },
    RestoreCase { "3", CleanMode::delete_ }, RestoreCase { "-1", CleanMode::delete_ },
    RestoreCase { "\"1\"", CleanMode::delete_ }, RestoreCase { "true", CleanMode::delete_ },
    RestoreCase { "1.5", CleanMode::delete_ }));

TEST_F(ModelTest, MakingAModelWritesNothingAndStartsFromTheTable)
{
    Model model(store);
    // Persisting is on here, so a missing file shows that filling in the starting values does not
    // go through the saving path.
    EXPECT_FALSE(std::filesystem::exists(store.file()));
    EXPECT_FALSE(model.hasCat.get());
    EXPECT_FALSE(model.skipFinalClick.get());
    EXPECT_EQ(model.stage.get(), Model::Stage::ready);
    EXPECT_EQ(model.source.get(), Source::sample);
    EXPECT_EQ(model.supportCard.get(), SupportCard::hidden);
    EXPECT_EQ(model.phase.get(), Phase::dropping);
    EXPECT_TRUE(model.clearWindows.get());
    EXPECT_EQ(model.battery.get(), 1.0f);
    EXPECT_FALSE(model.outcome->has_value());
    EXPECT_FALSE(model.result->has_value());
    EXPECT_TRUE(model.destinos->empty());
}

TEST_F(ModelTest, BooleansAreRestored)
{
    store.set("hasCat", true);
    store.set("skipFinalClick", true);
    Model model(store);
    EXPECT_TRUE(model.hasCat.get());
    EXPECT_TRUE(model.skipFinalClick.get());
    // Another type under the key reads as absent.
    store.set("hasCat", "true");
    // A second Model is needed because the settings are taken from the store at construction.
    EXPECT_FALSE(Model(store).hasCat.get());
}

TEST_F(ModelTest, EverySettingAssignmentWritesWhilePersisting)
{
    Model model(store);
    auto setAndCheck = [&] {
        model.mode = CleanMode::trash;
        model.hasCat = true;
        model.skipFinalClick = true;
        EXPECT_EQ(store.integer("afterClean"), 1);
        EXPECT_EQ(store.boolean("hasCat"), true);
        EXPECT_EQ(store.boolean("skipFinalClick"), true);
    };
    setAndCheck();
    // The value it already has is written all the same.
    store.remove("afterClean");
    store.remove("hasCat");
    store.remove("skipFinalClick");
    // The model still holds trash, true and true, so this round assigns equal values. If equal
    // assignments were skipped, the removed keys would stay absent and the checks inside would
    // fail.
    setAndCheck();

    // Only the three settings are stored.
    model.clearWindows = false;
    model.muted = true;
    model.source = Source::real;
    EXPECT_FALSE(store.boolean("clearWindows"));
    EXPECT_FALSE(store.boolean("muted"));
}

TEST_F(ModelTest, WithoutPersistingSettingsChangeAndPublishButStoreNothing)
{
    // Seeded with 0 (tidy) so that a stray write of trash, stored as 1, would show below.
    store.set("afterClean", 0);
    Model model(store);
    Model::persists = false;
    int published = 0;
    auto watch = model.changed.subscribe([&] { ++published; });
    model.mode = CleanMode::trash;
    model.hasCat = true;
    model.skipFinalClick = true;
    // `changed` fires once per assignment, whether or not the value is saved.
    EXPECT_EQ(published, 3);
    EXPECT_EQ(model.mode.get(), CleanMode::trash);
    EXPECT_TRUE(model.hasCat.get());
    EXPECT_EQ(store.integer("afterClean"), 0);
    EXPECT_FALSE(store.boolean("hasCat"));
    EXPECT_FALSE(store.boolean("skipFinalClick"));
}

TEST_F(ModelTest, ObserversSeeEachAssignmentUntilCancelled)
{
    Model model(store);
    std::vector<Model::Stage> seen;
    int any = 0;
    auto watchStage = model.stage.subscribe([&](Model::Stage s) { seen.push_back(s); });
    auto watchAll = model.changed.subscribe([&] { ++any; });
    model.stage = Model::Stage::preparing;
    model.stage = Model::Stage::preparing;
    // An edit in place counts as one change: two stage assignments plus this one make the 3
    // expected of `any`.
    model.destinos.mutate([](auto& d) { d.insert_or_assign(4, Destino::dejar); });
    EXPECT_EQ(seen, (std::vector { Model::Stage::preparing, Model::Stage::preparing }));
    EXPECT_EQ(any, 3);
    // Ends the stage watcher alone. The next assignment leaves `seen` at 2 entries while `any`
    // goes from 3 to 4.
    watchStage.cancel();
    model.stage = Model::Stage::running;
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(any, 4);

    // A callback that cancels itself while it runs, and a subscription that outlives its model.
    Subscription once;
    int onceCalls = 0;
    // `once` is declared beforehand so the callback can name it. "fa" reaches the callback, which
    // cancels itself in the middle of delivery; "fac" must no longer arrive.
    once = model.busqueda.subscribe([&](const std::string&) { ++onceCalls; once.cancel(); });
    model.busqueda = "fa";
    model.busqueda = "fac";
    EXPECT_EQ(onceCalls, 1);
    Subscription outliving;
    {
        Model shortLived(store);
        outliving = shortLived.muted.subscribe([](bool) {});
    }
    // The property subscribed to is already destroyed. There is no value to compare; the call just
    // has to cope with that.
    outliving.cancel();
}

TEST_F(ModelTest, ExcludedIsTheKeysLeftAlone)
{
    Model model(store);
    EXPECT_TRUE(model.excluded().empty());
    model.destinos = { { 0, Destino::basura }, { 1, Destino::dejar }, { 2, Destino::guardar }, { 5, Destino::dejar } };
    EXPECT_EQ(model.excluded(), (std::set { 1, 5 }));
    // Key 0 changes from basura to dejar, so it joins 1 and 5: the set follows the current map,
    // not the one first assigned.
    model.destinos.mutate([](auto& d) { d.insert_or_assign(0, Destino::dejar); });
    EXPECT_EQ(model.excluded(), (std::set { 0, 1, 5 }));
}

TEST_F(ModelTest, ActionsDoNothingUntilWired)
{
    Model model(store);
    // With nothing attached each call must be a no-op. choose(CleanMode::trash) is the telling
    // one: had it set the mode, persisting would have created the store file checked below.
    model.start(), model.togglePause(), model.stop(), model.putBack(), model.choose(CleanMode::trash);
    model.cancelCountdown(), model.about(), model.undo(), model.dismissResult();
    model.support(std::string("https://example.org")), model.support(std::nullopt), model.sendHome();
    model.abrirCatalogo(), model.elegirArchivo();
    EXPECT_EQ(model.stage.get(), Model::Stage::ready);
    EXPECT_FALSE(std::filesystem::exists(store.file()));
}

TEST_F(ModelTest, SimReadsNoneOnceReleased)
{
    Model model(store);
    auto sim = std::make_shared<Sim>(Vec2 { 1600.0f, 900.0f }, Vec2 { 0.0f, 25.0f }, Vec2 { 1600.0f, 860.0f },
                                     std::vector<DesktopEntry> {});
    // The model holds the simulation weakly. The local `sim` is the owner, so resetting it
    // destroys the object and lock() gives null.
    model.sim = sim;
    EXPECT_EQ(model.sim.lock(), sim);
    sim.reset();
    EXPECT_EQ(model.sim.lock(), nullptr);
}

struct ArchiveCase {
    const char* chosen; // the stored archive folder ("<home>" stands for the temporary home); nullptr: none
    const char* shown;
};

class ModelArchive : public ModelTest, public ::testing::WithParamInterface<ArchiveCase> {};

// Replaces the first "<home>" (6 characters) and returns text without it unchanged. With home
// /tmp/h, "<home>-x/Archivo" becomes "/tmp/h-x/Archivo".
std::string withHome(std::string text, const std::string& home)
{
    if (auto at = text.find("<home>"); at != std::string::npos)
        text.replace(at, 6, home);
    return text;
}

TEST_P(ModelArchive, ShownWithHomeAsTilde)
{
    // The archive folder goes into the standard defaults, not `store`: the Model reads it from
    // there even when it is given another store.
    if (GetParam().chosen)
        UserDefaults::standard().set("carpetaArchivo", withHome(GetParam().chosen, home.home().string()));
    EXPECT_EQ(Model(store).carpetaArchivo.get(), withHome(GetParam().shown, home.home().string()));
}

// Covers the default when none is chosen, a trailing slash being dropped, and a folder outside the
// home staying absolute.
INSTANTIATE_TEST_SUITE_P(Folders, ModelArchive, ::testing::Values(
    ArchiveCase { nullptr, "~/Documentos/Plumeta/Archivo" },
    ArchiveCase { "<home>/Archivo", "~/Archivo" },
    ArchiveCase { "<home>/Archivo/", "~/Archivo" },
    ArchiveCase { "/media/disco/Archivo", "/media/disco/Archivo" },
    // A sibling folder whose name starts with the home folder's name is not inside it.
    ArchiveCase { "<home>-x/Archivo", "<home>-x/Archivo" }));

} // namespace
