// Applying the choice of a trash or classification run: which collected items to act on, the disk
// images to eject first, the file work away from the main thread, the result card, the flight home
// of what stayed, and the alignment of the desktop after a classification.

#include "Korvel/app/AppController.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/simulation/Sim.h"

#include <QPointer>

#include <algorithm>

namespace korvel {

namespace {

constexpr double cardLead = 1.5;        // the flight home waits for the card at least this long after the choice
constexpr double flightDelay = 0.7;
constexpr double alignmentDelay = 3.2;

// Paths compared after resolving links and dots, as the disk-image tool reports them.
std::filesystem::path sameFile(const std::filesystem::path& p)
{
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : resolved;
}

// An item that has a file but no classification is archived, never silently trashed.
Ficha defaultFicha()
{
    return Ficha { Destino::archivar, "Otros", std::nullopt, "Sin clasificar" };
}

} // namespace

Vec2 AppController::screenOrigin() const
{
    auto screens = ports.screens ? ports.screens() : std::vector<RunScreen> {};
    if (screens.empty())
        return {};
    // Top-left coordinates already: the first screen's corner relative to the primary's.
    const ScreenRect& s = screens.front().screen.frame;
    const ScreenRect& p = screens.front().screen.primaryFrame;
    return Vec2 { float(s.x - p.x), float(s.y - p.y) };
}

void AppController::perform(CleanMode mode)
{
    if (!sim || actionStarted || sim->phase != Phase::done || mode == CleanMode::tidy)
        return;
    actionStarted = true;
    m_model.outcome = mode;
    sim->discard(mode);
    if (!sim->realRun)
        return;

    const std::filesystem::path root = m_options.testRoot ? *m_options.testRoot : ports.files.desktopFolder();
    const std::set<int> excluded = m_model.excluded();
    const std::map<int, Destino> destinos = m_model.destinos.get();
    const Vec2 origin = screenOrigin();

    std::vector<const Item*> candidates;
    for (const Item& item : sim->items)
        if (item.inDock && !item.protected_ && !excluded.count(item.index) && item.entry.url)
            candidates.push_back(&item);
    std::vector<FileOps::Target> targets;
    std::vector<FileOps::Ejectable> ejectables;
    std::map<int, std::optional<Ficha>> fichas;
    for (const Item* item : candidates) {
        const Vec2 position = item->home + origin;
        fichas.emplace(item->index, item->entry.ficha);
        if (item->entry.diskImage)
            ejectables.push_back({ item->index, *item->entry.diskImage, position });
        else
            targets.push_back({ item->index, *item->entry.url, item->entry.modified, position });
    }

    m_model.applying = true;
    const std::uint64_t serial = ++m_applySerial;
    const std::uint64_t run = generation;
    const double t0 = ports.clock->now();
    const int excludedCount = int(excluded.size());
    const RunFileOps files = ports.files;
    QPointer<AppController> self(this);
    auto token = holdQuit();

    // Runs on the main queue once the file work has answered: the card always, then the flight home
    // and, after a classification, the alignment.
    auto completion = [self, mode, serial, run, t0, excludedCount, excluded, token](FileOps::Outcome op, FileOps::Outcome ejection) {
        if (!self)
            return;
        FileOps::Outcome merged;
        merged.done = std::move(op.done);
        merged.done.insert(merged.done.end(), ejection.done.begin(), ejection.done.end());
        merged.failed = std::move(op.failed);
        merged.failed.insert(merged.failed.end(), ejection.failed.begin(), ejection.failed.end());
        merged.trashed = std::move(op.trashed);
        merged.ejected = std::move(ejection.ejected);
        merged.problems = std::move(op.problems);
        merged.problems.insert(merged.problems.end(), ejection.problems.begin(), ejection.problems.end());
        self->report(mode, merged, excludedCount);

        // What flies home: the bag's items that failed or that the user kept, while this run is on.
        std::shared_ptr<Sim> runSim = self->generation == run ? self->sim : nullptr;
        std::vector<int> back;
        if (runSim) {
            std::set<std::int64_t> failed;
            for (const auto& f : merged.failed)
                failed.insert(f.index);
            for (const Item& item : runSim->items)
                if (item.inDock && (failed.count(item.index) || excluded.count(item.index)))
                    back.push_back(item.index);
        }
        const double now = self->ports.clock->now();
        const double d = std::max(0.0, t0 + cardLead - now) + flightDelay;
        self->ports.clock->after(d, [self, serial, run, runSim, back] {
            if (!self)
                return;
            if (self->m_applySerial == serial)
                self->m_model.applying = false;
            if (!runSim || self->generation != run)
                return;
            std::vector<Item*> returning;
            for (int i : back)
                returning.push_back(&runSim->items[std::size_t(i)]);
            runSim->finishAfterAction(returning);
        });
        if (mode == CleanMode::delete_ && !self->m_options.testRoot) {
            const std::uint64_t card = self->cardToken;
            self->ports.clock->after(d + alignmentDelay, [self, card] {
                if (self && self->cardToken == card)
                    self->alinea(true);
            });
        }
    };

    ports.background([files, targets, ejectables, fichas, destinos, root, mode, self, completion]() mutable {
        const std::vector<FileOps::DiskImage> mounted = files.mountedImages();
        for (const FileOps::Target& target : targets) {
            const auto file = sameFile(target.url);
            for (const FileOps::DiskImage& image : mounted) {
                if (image.writable || sameFile(image.image) != file)
                    continue;
                const bool listed = std::any_of(ejectables.begin(), ejectables.end(),
                                                [&](const FileOps::Ejectable& e) { return e.disk.device == image.device; });
                if (!listed)
                    ejectables.push_back({ std::nullopt, image, target.position });
                break;
            }
        }
        FileOps::Outcome ejection = files.eject(ejectables);
        dispatch::main([files, targets, fichas, destinos, root, mode, self, completion, ejection = std::move(ejection)]() mutable {
            if (mode == CleanMode::trash) {
                files.trash(targets, root, [completion, ejection](FileOps::Outcome op) { completion(std::move(op), ejection); });
                return;
            }
            std::vector<FileOps::Clasificado> pairs;
            std::map<int, Destino> finals;
            for (const FileOps::Target& target : targets) {
                const auto& known = fichas[int(target.index)];
                Ficha ficha = known ? *known : defaultFicha();
                auto chosen = destinos.find(int(target.index));
                if (chosen != destinos.end() && chosen->second != ficha.destino) {
                    ficha.motivo = "Elegido a mano (" + text::lower(ficha.motivo) + ")";
                    ficha.destino = chosen->second;
                }
                finals.emplace(int(target.index), ficha.destino);
                pairs.push_back({ target, ficha });
            }
            if (self)
                self->ultimosDestinos = finals;
            files.aplica(std::move(pairs), root, [self, completion, ejection](FileOps::Outcome op, std::string tanda) {
                if (self)
                    self->ultimaTanda = tanda;
                completion(std::move(op), ejection);
            });
        });
    });
}

} // namespace korvel
