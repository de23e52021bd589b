// The cards that end a run that touched the desktop: what the trash or classification did and its
// undo; the tidy layout put on the real icons and its undo; the alignment of the desktop.

#include "Korvel/app/AppController.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/HomePath.h"
#include "Korvel/fileops/Alinea.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/simulation/Sim.h"

#include <QPointer>

#include <fmt/format.h>

#include <set>

namespace korvel {

namespace {

// Seconds between the card of a tidy run and the request that the simulation finish.
constexpr double tidyEndDelay = 0.5;

// Gives just the count and noun, so callers can put it at the start or the middle of a sentence: 1
// gives "1 imagen de disco", 3 gives "3 imágenes de disco".
std::string images(std::size_t k)
{
    return k == 1 ? std::string("1 imagen de disco") : fmt::format("{} imágenes de disco", k);
}

// No lines gives no value rather than an empty text, so the card has no detail at all.
std::optional<std::string> joined(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return std::nullopt;
    std::string out;
    for (const auto& line : lines)
        out += (out.empty() ? "" : " ") + line;
    return out;
}

} // namespace

// Turns the outcome into counts, then detail sentences, then a title, and publishes the card last.
// The undo has to be installed before that, because the card's undo flag is read from undoAction.
void AppController::report(CleanMode mode, const FileOps::Outcome& outcome, int excludedCount)
{
    const std::set<int>& disks = m_model.diskIndices.get();
    std::size_t n = 0, kb = 0, kg = 0, ka = 0;
    for (std::int64_t index : outcome.done) {
        // Disk images are counted through the ejected list, so their indices are skipped here.
        // With done = {2, 5, 7} and 5 a disk, n is 2.
        if (disks.count(int(index)))
            continue;
        ++n;
        if (mode != CleanMode::delete_)
            continue;
        // An item with no recorded destination counts as archived.
        auto found = ultimosDestinos.find(int(index));
        const Destino d = found == ultimosDestinos.end() ? Destino(Destino::archivar) : found->second;
        kb += d == Destino::basura;
        kg += d == Destino::guardar;
        ka += d == Destino::archivar;
    }
    const std::size_t e = outcome.ejected.size();
    const std::size_t f = outcome.failed.size();
    std::size_t fd = 0;
    for (const auto& failure : outcome.failed)
        fd += disks.count(int(failure.index));
    // Failures are split because the advice differs: of 4 failures with 1 disk, 3 items could not
    // be moved and 1 image is still in use. Since fd counts a subset of f, the subtraction cannot
    // wrap.
    const std::size_t fo = f - fd;
    const bool classify = mode == CleanMode::delete_;

    std::vector<std::string> lines;
    if (e > 0)
        lines.push_back("Expulsadas " + images(e) + ".");
    if (classify && kg > 0)
        lines.push_back("Lo guardado está en Documentos › Plumeta, por categoría y proyecto.");
    if (classify && ka > 0)
        lines.push_back("Lo archivado está en tu carpeta de archivo (" + abbreviateHome(FileOps::archivoRaiz().string()) + ").");
    if (classify && n > 0)
        lines.push_back("Qué es cada cosa y dónde está: menú de Plumeta › Catálogo.");
    if (fo > 0)
        lines.push_back(fmt::format("{} no se pudieron mover y siguen en el escritorio.", fo));
    if (fd > 0)
        lines.push_back(images(fd) + " siguen montadas porque están en uso.");
    if (excludedCount > 0)
        lines.push_back(fmt::format("{} se quedan, como elegiste.", excludedCount));
    if (m_model.leftAlone.get() > 0)
        lines.push_back(fmt::format("{} respetados (protegidos, recientes o pendientes).", m_model.leftAlone.get()));
    // The files moved, but the catalogue that says where they went could not be written (a full
    // disk): the user must know, since the search will not find them.
    if (!outcome.problems.empty())
        lines.push_back("No he podido anotarlo todo en el catálogo (" + outcome.problems.front() + ").");

    std::string title;
    if (n > 0 && !classify) {
        title = fmt::format("{} {} a la papelera", n, n == 1 ? "elemento" : "elementos");
    } else if (n > 0) {
        // Destinations with a zero count are left out. For 2, 1 and 3 the title reads "2 a la
        // papelera · 1 guardado · 3 archivados".
        std::vector<std::string> parts;
        if (kb > 0)
            parts.push_back(fmt::format("{} a la papelera", kb));
        if (kg > 0)
            parts.push_back(fmt::format("{} guardado{}", kg, kg == 1 ? "" : "s"));
        if (ka > 0)
            parts.push_back(fmt::format("{} {}", ka, ka == 1 ? "archivado" : "archivados"));
        for (const auto& part : parts)
            title += (title.empty() ? "" : " · ") + part;
    } else if (e > 0) {
        title = "Expulsadas " + images(e);
        // The ejection has become the title, so its sentence is taken out of the detail to avoid
        // saying it twice.
        auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Expulsadas", 0) == 0; });
        if (first != lines.end())
            lines.erase(first);
    } else {
        // Failures alone also end here; the detail lines then tell why nothing changed.
        title = "No se ha cambiado nada";
    }

    // Undo is offered only when there is something to bring back. The closure copies the records,
    // since the outcome is gone by the time the user asks, and its QPointer turns null if the
    // controller is destroyed.
    if (!outcome.trashed.empty() || !outcome.ejected.empty()) {
        QPointer<AppController> self(this);
        undoAction = [self, mode, trashed = outcome.trashed, ejected = outcome.ejected] {
            if (self)
                self->m_model.result = RunResult { "Devolviendo las cosas…", std::nullopt, false, false };
            std::optional<std::string> tanda;
            if (mode == CleanMode::delete_ && self)
                tanda = self->ultimaTanda;
            if (!self)
                return;
            const RunFileOps files = self->ports.files;
            const auto background = self->ports.background;
            // Each later callback copies the token, so it is released only when the last step of
            // the undo has gone.
            auto token = self->holdQuit();
            files.undoTrash(trashed, [self, files, background, tanda, trashed, ejected, token](int restored) {
                // Only the rows of the moves that really came back leave the catalogue.
                if (tanda)
                    files.quitaDeshechos(*tanda, trashed);
                // Remounting can block, so it goes to the background; the model is changed only
                // back on the main queue.
                background([self, files, trashed, ejected, restored, token] {
                    const int mounted = files.remount(ejected);
                    dispatch::main([self, trashed, ejected, restored, mounted, token] {
                        std::vector<std::string> lines;
                        // Shortfalls are listed apart from the total. With 5 trashed and 3
                        // restored, the line says 2 could not return; if 1 image was mounted
                        // again, the title counts 4.
                        if (std::size_t(restored) < trashed.size())
                            lines.push_back(fmt::format("{} no han podido volver.", trashed.size() - std::size_t(restored)));
                        if (std::size_t(mounted) < ejected.size())
                            lines.push_back(images(ejected.size() - std::size_t(mounted)) + " no se han podido volver a montar.");
                        const int total = restored + mounted;
                        if (self)
                            self->m_model.result = RunResult {
                                fmt::format("{} {} a su sitio", total, total == 1 ? "elemento ha vuelto" : "elementos han vuelto"),
                                joined(lines), false, false };
                    });
                });
            });
        };
    }
    // The last flag is set when there were failures and nothing at all succeeded, or when the
    // catalogue had problems. One failure beside four moved items does not set it.
    m_model.result = RunResult { title, joined(lines), undoAction != nullptr, (f > 0 && e == 0 && n == 0) || !outcome.problems.empty() };
}

// Puts the simulated layout on the real icons. It collects target and original positions, asks in
// the background whether the desktop allows free placement, moves the icons from the main queue
// and reports through one handler, which then lets the simulation finish.
void AppController::applyTidy(Sim& runSim)
{
    m_model.applying = true;
    // The two numbers guard different things: the serial stops an older completion from clearing
    // the applying mark of a newer call, and the generation stops the delayed ending from reaching
    // a later run.
    const std::uint64_t serial = ++m_applySerial;
    const std::uint64_t run = generation;
    const Vec2 origin = screenOrigin();
    std::vector<FileOps::IconPosition> moves, originals;
    for (const Item& item : runSim.items) {
        // Items without a path have no icon to move, and protected ones stay where they are;
        // neither enters the count on the card.
        if (item.protected_ || !item.entry.url)
            continue;
        // Item positions are relative to the run's screen, so its origin is added: (40, 60) on a
        // screen at (1920, 0) becomes (1960, 60). Here rest is where the icon goes, and home is
        // what the undo puts back.
        moves.emplace_back(*item.entry.url, item.rest + origin);
        originals.emplace_back(*item.entry.url, item.home + origin);
    }
    const RunFileOps files = ports.files;
    QPointer<AppController> self(this);
    auto token = holdQuit();
    const std::size_t count = moves.size();
    // Takes three cases: (true, no error) is success, (true, error) means some moves were refused,
    // and (false, no error) means the desktop arranges its own icons and nothing was tried.
    auto handler = [self, serial, run, count, originals, files, token](bool freeform, std::optional<std::string> error) {
        if (!self)
            return;
        if (self->m_applySerial == serial)
            self->m_model.applying = false;
        if (freeform && !error) {
            // Installed only after complete success; the other two cards offer no undo.
            self->undoAction = [self, originals, files] {
                if (self)
                    self->m_model.result = RunResult { "Devolviendo los iconos…", std::nullopt, false, false };
                // The icons are still put back if the controller has gone; then there is no token
                // to take and no card to show.
                auto token = self ? self->holdQuit() : nullptr;
                files.setPositions(originals, [self, token](std::optional<std::string> failure) {
                    if (!self)
                        return;
                    // Icons that could not go back are not where they were: say so.
                    self->m_model.result = failure
                        ? RunResult { "No han vuelto todos los iconos",
                                      "El escritorio no aceptó todos los movimientos. Ningún archivo ha cambiado.", false, true }
                        : RunResult { "Los iconos están donde estaban", std::nullopt, false, false };
                });
            };
            self->m_model.result = RunResult { fmt::format("{} elementos ordenados en columnas", count),
                                               "Solo se han movido los iconos. Los archivos siguen exactamente donde estaban.",
                                               true, false };
            files.appendLog(fmt::format("tidy: arranged {} icons", count));
        } else if (freeform) {
            self->m_model.result = RunResult { "No se ha terminado de ordenar",
                                               "El escritorio no aceptó todos los movimientos. Ningún archivo ha cambiado.", false, true };
        } else {
            self->m_model.result = RunResult {
                "No se ha ordenado el escritorio",
                "El escritorio tiene los iconos en orden automático. Para usar «Ordenar», quita el orden automático "
                "en las opciones del escritorio.",
                false, true };
        }
        // Runs after all three results, so a refused layout also ends the run. The controller, the
        // generation and the simulation are checked again because any of them may have changed
        // during the delay.
        self->ports.clock->after(tidyEndDelay, [self, run] {
            if (self && self->generation == run && self->sim)
                self->sim->finishAfterAction({});
        });
    };
    // The arrangement question may block and can be asked from any thread, but setPositions
    // belongs to the main thread, hence the hop back. The list is moved along, which is why the
    // closures are mutable.
    ports.background([files, moves = std::move(moves), handler]() mutable {
        if (!files.desktopIsFreeform()) {
            dispatch::main([handler] { handler(false, std::nullopt); });
            return;
        }
        dispatch::main([files, moves = std::move(moves), handler]() mutable {
            files.setPositions(std::move(moves), [handler](std::optional<std::string> error) { handler(true, std::move(error)); });
        });
    });
}

// Aligns the icons that remain and reports in one of two ways: with enResumen the sentence joins
// the card already shown, otherwise it gets a card of its own.
void AppController::alinea(bool enResumen)
{
    QPointer<AppController> self(this);
    const RunFileOps files = ports.files;
    auto token = holdQuit();
    files.alineaEscritorio([self, enResumen, files, token](int count, std::optional<std::string> failure) {
        if (!self)
            return;
        // A desktop that arranges itself is told apart by the start of the failure text, so this
        // prefix must match what alineaEscritorio reports. It is treated as a normal state, not as
        // an error.
        const bool automatic = failure && failure->rfind("orden automático", 0) == 0;
        std::string sentence;
        if (automatic)
            sentence = "El escritorio ya se ordena solo.";
        else if (failure)
            sentence = "No he podido alinear el escritorio (no aceptó los movimientos).";
        else if (count > 0)
            sentence = "Lo que se queda en el escritorio, alineado: Plumeta, carpetas y luego por tipo.";
        else
            sentence = "No queda nada que alinear en el escritorio.";
        // Logged before the paths split, so both kinds of call leave a line.
        files.appendLog(fmt::format("alinea: {} iconos {}", count, failure.value_or("")));
        if (enResumen) {
            // Editing in place keeps the card's title and undo flag. If the card has already gone,
            // the sentence is dropped rather than opening a new one.
            self->m_model.result.mutate([&](std::optional<RunResult>& card) {
                if (card)
                    card->detail = card->detail ? *card->detail + " " + sentence : sentence;
            });
            return;
        }
        // The count reaches the title only when there was no failure and at least one icon was
        // aligned. The last flag leaves out automatic order, since nothing went wrong there.
        self->m_model.result = RunResult { !failure && count > 0 ? fmt::format("{} iconos alineados", count)
                                                                   : std::string("Escritorio sin cambios"),
                                           sentence, false, failure.has_value() && !automatic };
    });
}

} // namespace korvel
