// A run from its start to its end: the desktop read and the sprites, the stage and the simulation,
// the UI tick that mirrors the simulation into the model, the fade and the teardown, the stop, and
// the other programs hidden meanwhile.

#include "Korvel/app/AppController.h"

#include "Korvel/core/AppendFile.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/stage/Synth.h"
#include "Korvel/stage/Telemetry.h"
#include "Korvel/stage/Wallpaper.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

// One copy of the simulation into the model about every 67 ms.
constexpr double uiTickSeconds = 1.0 / 15.0;
constexpr double fadeSeconds = 0.3;
// The fade lowers the opacity ten times over 0.3 s, one step each 30 ms.
constexpr int fadeSteps = 10;
constexpr double secondHidingPass = 0.35;
constexpr double autoPutBackDelay = 2.0;

const char* const emptyDesktopNote = "Tu escritorio ya está vacío, así que va el desorden de muestra.";
// The desktop could not be read (no desktop folder, or its listing failed): the sample instead.
// Linux asks for no permission here, so the note names none.
const char* const unreadableDesktopNote = "Plumeta no ha podido leer tu escritorio, así que va el desorden de muestra.";
const char* const noStartNote = "No ha podido arrancar: ";

// Whether the robot leaves the item alone in this mode.
bool isProtected(const DesktopEntry& e, CleanMode mode)
{
    // An ordinary item that is missing is left alone in every mode, and its protectedReason counts
    // only outside tidy. A disk image is judged by missing alone in tidy and by protectedReason
    // alone elsewhere, so a missing image without a reason still takes part in the other modes.
    if (!e.diskImage)
        return e.missing || (mode != CleanMode::tidy && e.protectedReason.has_value());
    return mode == CleanMode::tidy ? e.missing : e.protectedReason.has_value();
}

std::string reviewMotivo(const DesktopEntry& e)
{
    if (!e.ficha)
        return {};
    std::string text = e.ficha->categoria;
    if (e.ficha->proyecto)
        text += " › " + *e.ficha->proyecto;
    // With categoria "A", proyecto "B" and motivo "C" the row reads "A › B · C"; without a
    // proyecto it reads "A · C".
    return text + " · " + e.ficha->motivo;
}

} // namespace

void AppController::begin()
{
    // A start while a run is being prepared or is under way does nothing. This test and the screen
    // test come before the generation moves, so a refused start leaves the callbacks already
    // queued valid.
    const auto stageNow = m_model.stage.get();
    if (stageNow != Model::Stage::ready && stageNow != Model::Stage::finished)
        return;
    std::vector<RunScreen> screens = ports.screens ? ports.screens() : std::vector<RunScreen> {};
    if (screens.empty()) {
        m_model.note = std::string(noStartNote) + "no hay ninguna pantalla";
        return;
    }
    const RunScreen screen = screens.front();
    const Vec2 size { float(screen.screen.frame.width), float(screen.screen.frame.height) };
    // Taken before anything is queued: the callbacks below keep this number and compare it with
    // the member, which turns those of earlier runs into no-ops.
    const std::uint64_t run = ++generation;
    ++cardToken;
    m_beganAt = ports.clock->now();
    startToFirstFrame.reset();

    m_model.note = std::nullopt;
    m_model.result = std::nullopt;
    m_model.supportCard = SupportCard::hidden;
    undoAction = nullptr;

    std::vector<DesktopEntry> entries;
    // A test root wins over the source chosen in the model.
    if (m_options.testRoot) {
        entries = ports.desktop.sandbox(*m_options.testRoot, size);
    } else if (m_model.source.get() == Source::real) {
        try {
            entries = ports.desktop.read(screen.screen);
        } catch (const DesktopError& e) {
            // An empty desktop keeps the source on real, so the next run reads the desktop again.
            // The other failures switch the source itself to the sample, which later runs then use
            // too.
            if (e.code() == DesktopError::Code::noItems) {
                m_model.note = std::string(emptyDesktopNote);
            } else {
                m_model.note = std::string(unreadableDesktopNote);
                m_model.source = Source::sample;
            }
            entries = ports.desktop.sample(size);
        } catch (...) {
            m_model.note = std::string(unreadableDesktopNote);
            m_model.source = Source::sample;
            entries = ports.desktop.sample(size);
        }
    } else {
        entries = ports.desktop.sample(size);
    }

    m_model.stage = Model::Stage::preparing;
    m_model.prepared = 0;
    m_model.prepareTotal = int(entries.size());

    QPointer<AppController> self(this);
    // Copied in its own statement because the arguments of the call are evaluated in no fixed
    // order, and the completion callback moves entries away.
    auto copy = entries;
    ports.desktop.buildSprites(
        std::move(copy),
        [self, run](int n) {
            if (!self || self->generation != run)
                return;
            // The maximum keeps the progress from going backwards when reports come out of order:
            // 5 after 7 leaves 7.
            self->m_model.prepared = std::max(self->m_model.prepared.get(), n);
        },
        [self, run, entries = std::move(entries), screen](std::vector<SpriteFactory::Sprite> sprites) mutable {
            // A stop (or another run) since the start leaves the stage closed.
            if (!self || self->generation != run || self->m_model.stage.get() != Model::Stage::preparing)
                return;
            self->launch(std::move(entries), std::move(sprites), screen);
        });
}

void AppController::launch(std::vector<DesktopEntry> entries, std::vector<SpriteFactory::Sprite> sprites,
                           const RunScreen& screen)
{
    const std::uint64_t run = generation;
    const ScreenRect& frame = screen.screen.frame;
    const ScreenRect& visible = screen.screen.visible;
    const float w = float(frame.width), h = float(frame.height);

    std::optional<Bitmap> captured = ports.wallpaper ? ports.wallpaper(screen) : std::nullopt;
    const Bitmap floor = captured ? *captured : Wallpaper::fallback(Vec2 { w, h });
    auto made = ports.makeStage ? ports.makeStage(screen, floor, sprites)
                                : Result<std::unique_ptr<RunStage>>(Error::withMessage("stage", "sin escenario"));
    // The stage is made before the simulation exists and before other programs are hidden, so a
    // failure here has only the note and the model's stage to set.
    if (!made) {
        m_model.note = std::string(noStartNote) + made.error().message();
        m_model.stage = Model::Stage::ready;
        return;
    }
    std::unique_ptr<RunStage> stageView = std::move(made).value();

    // The work area in top-left coordinates: the top panel above, a bottom panel below.
    const float topInset = float(std::max(0.0, visible.y - frame.y));
    // With a frame of height 1080 at y 0 and a visible area of height 1010 at y 30, the insets are
    // 30 and 40, and the simulation gets a work area from y 30 to y 1040 over the full width.
    // Negative differences count as 0.
    const float bottomInset = float(std::max(0.0, (frame.y + frame.height) - (visible.y + visible.height)));
    auto run_sim = std::make_shared<Sim>(Vec2 { w, h }, Vec2 { 0.0f, topInset }, Vec2 { w, h - bottomInset }, entries);
    Sim& s = *run_sim;
    // Sprites and items are paired by position, so both must keep the order of entries; the
    // shorter list ends the loop.
    for (std::size_t i = 0; i < sprites.size() && i < s.items.size(); ++i)
        s.items[i].color = sprites[i].average;

    s.mode = m_model.mode.get();
    if (m_model.hasCat.get()) {
        CatActor::Mood mood;
        if (m_options.forcedCatMood) {
            mood = *m_options.forcedCatMood;
        } else {
            std::random_device device;
            mood = CatActor::allMoods[std::uniform_int_distribution<std::size_t>(0, CatActor::allMoods.size() - 1)(device)];
        }
        s.cat = CatActor::pick(mood);
    }
    m_model.outcome = std::nullopt;
    s.skipFinalClick = false;
    actionStarted = false;

    // One entry with a url makes the whole run real, whatever the source setting says. syncUI puts
    // a tidy layout on the icons only for a real run.
    const bool real = std::any_of(entries.begin(), entries.end(), [](const DesktopEntry& e) { return e.url.has_value(); });
    s.realRun = real;
    m_model.realRun = real;

    // Gathered in locals and handed to the model after the loop. Protected items are skipped, so
    // the rows, destinations and totals cover only the items the run acts on.
    std::map<int, Destino> destinos;
    std::vector<ReviewRow> rows;
    std::set<int> disks;
    std::int64_t fileBytes = 0, totalBytes = 0;
    int folders = 0, active = 0;
    bool iCloud = false;
    for (Item& item : s.items) {
        const DesktopEntry& e = item.entry;
        item.protected_ = isProtected(e, s.mode);
        if (item.protected_)
            continue;
        ++active;
        // A file without a classification is archived (as the apply does), never trashed unasked.
        Destino destino = Destino::basura;
        if (s.mode != CleanMode::trash)
            destino = e.ficha ? e.ficha->destino : Destino(Destino::archivar);
        destinos.emplace(item.index, destino);
        rows.push_back({ item.index, e.diskImage ? e.name + " (imagen de disco)" : e.name, reviewMotivo(e), e.diskImage.has_value() });
        if (e.diskImage)
            disks.insert(item.index);
        // A 3 MB file, a 10 MB folder and a 50 MB disk image give 3 MB here but 63 MB in
        // totalBytes.
        if (e.kind != Kind::folder && !e.diskImage)
            fileBytes += e.bytes;
        if (e.kind == Kind::folder)
            ++folders;
        iCloud = iCloud || e.iCloud;
        totalBytes += e.bytes;
    }
    m_model.destinos = std::move(destinos);
    m_model.reviewOpen = false;
    m_model.reviewRows = std::move(rows);
    m_model.diskIndices = std::move(disks);
    m_model.fileBytes = fileBytes;
    m_model.folderCount = folders;
    m_model.leftAlone = int(s.items.size()) - active;
    m_model.usesICloud = iCloud;

    s.audio = m_synth;
    // The mute setting is applied before the live sound starts, so a muted run does not begin
    // audibly.
    m_synth->setMuted(m_model.muted.get());
    m_synth->startLive();
    sim = run_sim;

    std::shared_ptr<Telemetry> telemetry;
    if (m_options.telemetryPath)
        telemetry = std::make_shared<Telemetry>(*m_options.telemetryPath);
    overlay = std::move(stageView);
    if (m_model.clearWindows.get())
        hideApps();

    QPointer<AppController> self(this);
    overlay->show(run_sim, telemetry, [self, run] {
        if (self && self->generation == run)
            self->finishRun();
    });
    // A closed stage stops the run at once, without the fade. stopAndRestore moves the generation
    // on before it closes the stage, so a notice caused by that close does not start a second
    // stop.
    overlay->setOnClosed([self, run] {
        if (self && self->generation == run)
            self->stopAndRestore();
    });

    m_model.total = active;
    m_model.totalBytes = totalBytes;
    // Set before the stage becomes running, so whoever reacts to that change already finds the
    // simulation.
    m_model.sim = run_sim;
    m_model.stage = Model::Stage::running;
    m_model.phase = s.phase;

    // Needs no generation test: teardown drops the timer, and syncUI returns when there is no
    // simulation.
    uiTimer = ports.clock->every(uiTickSeconds, [self] {
        if (self)
            self->syncUI();
    });

    // Stored inside the simulation, so it goes through self->sim; capturing run_sim would make the
    // simulation own itself and never be freed.
    s.onDoneOnce = [self, run] {
        if (!self || self->generation != run)
            return;
        // The panel shows the decision at once.
        self->m_model.changed.publish();
        if (self->m_options.autoPutBack)
            self->ports.clock->after(autoPutBackDelay, [self, run] {
                if (self && self->generation == run && self->sim)
                    self->sim->putBack();
            });
    };
}

// Polled from the UI tick, so the time can exceed the real one by about a tick. It is kept once
// found, until begin clears it.
void AppController::noteFirstFrame()
{
    if (!startToFirstFrame && m_beganAt && overlay && overlay->framesDrawn() > 0)
        startToFirstFrame = ports.clock->now() - *m_beganAt;
}

void AppController::syncUI()
{
    if (!sim)
        return;
    noteFirstFrame();
    Sim& s = *sim;
    // Compared first, so an unchanged value is not assigned again fifteen times a second.
    if (m_model.status.get() != s.status)
        m_model.status = s.status;
    if (m_model.phase.get() != s.phase)
        m_model.phase = s.phase;
    // An empty value is never copied over a known outcome; launch clears it for the next run.
    if (s.discarded && m_model.outcome.get() != s.discarded)
        m_model.outcome = s.discarded;
    if (m_model.paused.get() != s.paused)
        m_model.paused = s.paused;
    m_model.battery = s.battery;
    // 3 of 12 gives 0.25; the minimum of 1 prevents a division by zero.
    m_model.bin = float(s.binCount) / float(std::max(s.binCapacity, 1));
    m_model.collected = s.collected;
    m_model.collectedBytes = s.collectedBytes;
    m_model.runTime = s.runTime;
    // Changes on each tick, even when the values above stay the same.
    m_model.mapTick = m_model.mapTick.get() + 1;
    m_synth->setMuted(m_model.muted.get());

    // perform() may end the run's objects; keep the simulation for the second test.
    auto keep = sim;
    if (keep->phase == Phase::done && !actionStarted && m_model.skipFinalClick.get() && keep->mode != CleanMode::tidy
        && !countdown)
        perform(keep->mode);
    if (keep->phase == Phase::tidied && keep->realRun && !actionStarted) {
        // Set before the call, so the next tick does not apply the layout a second time.
        actionStarted = true;
        applyTidy(*keep);
    }
}

// All steps are queued at once, and the run's objects live until the last one. Without a stage
// there is nothing to fade, so the run ends immediately and no support card is offered.
void AppController::finishRun()
{
    if (!overlay) {
        teardown();
        m_model.stage = Model::Stage::ready;
        return;
    }
    const std::uint64_t run = generation;
    QPointer<AppController> self(this);
    for (int i = 1; i <= fadeSteps; ++i) {
        // Step 1 gives 0.9 after 0.03 s, step 10 gives 0 after 0.3 s.
        const double opacity = 1.0 - double(i) / fadeSteps;
        ports.clock->after(fadeSeconds * i / fadeSteps, [self, run, opacity, last = i == fadeSteps] {
            // A stop or a new run since the fade began: that run is not this fade's to end.
            if (!self || self->generation != run)
                return;
            if (self->overlay)
                self->overlay->setOpacity(opacity);
            if (!last)
                return;
            // Before the stage turns ready, because begin accepts a new run from then on.
            self->teardown();
            self->m_model.stage = Model::Stage::ready;
            self->offerSupportOnce();
        });
    }
}

// Ends the run's objects, with the timer first so that no tick meets a half-closed run. The
// callers set the model's stage, and the generation stays as it is.
void AppController::teardown()
{
    uiTimer.reset();
    m_synth->stopLive();
    if (overlay) {
        overlay->setPaused(true);
        overlay->close();
        overlay.reset();
    }
    sim.reset();
    m_model.sim.reset();
    restoreApps();
}

void AppController::stopAndRestore()
{
    if (countdown) {
        countdown->stop();
        countdown.reset();
    }
    m_model.deleteCountdown = std::nullopt;
    // Moved on before the teardown, so sprites still being built, pending fade steps and the
    // second hiding pass find another number and do nothing.
    ++generation;
    teardown();
    m_model.stage = Model::Stage::ready;
}

void AppController::hideApps()
{
    if (!ports.others.hide)
        return;
    hidden = ports.others.hide();
    const std::uint64_t run = generation;
    QPointer<AppController> self(this);
    ports.clock->after(secondHidingPass, [self, run] {
        // restoreApps empties the list, so a pass that comes after it does not hide the programs
        // again.
        if (self && self->generation == run && !self->hidden.empty() && self->ports.others.hideAgain)
            self->ports.others.hideAgain(self->hidden);
    });
}

void AppController::restoreApps()
{
    if (!hidden.empty() && ports.others.restore)
        ports.others.restore(hidden);
    // Emptied so that a later call does not restore the same programs twice.
    hidden.clear();
}

void AppController::offerSupportOnce()
{
    if (m_model.store().boolean(ModelKeys::supportCardShown).value_or(false))
        return;
    // Tested before the flag is stored, so a run that ended in an error leaves the offer for a
    // later one.
    if (m_model.result.get() && m_model.result.get()->isError)
        return;
    if (Model::persists)
        UserDefaults(m_model.store()).set(ModelKeys::supportCardShown, true);
    m_model.supportCard = SupportCard::asking;
    if (m_options.telemetryPath) {
        // Without O_CREAT the line is added only if the file already exists.
        int fd = ::open(m_options.telemetryPath->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            static constexpr char line[] = "support card shown\n";
            // The size less one leaves out the terminating null: 19 of the 20 bytes are written. A
            // failed write is ignored.
            [[maybe_unused]] auto written = ::write(fd, line, sizeof line - 1);
            ::close(fd);
        }
    }
}

} // namespace korvel
