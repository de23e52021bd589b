/*
 * Builds the shared state from the user defaults and wires its notifications. The constructor
 * works in three steps: it loads the settings, attaches hooks that write later assignments back,
 * then points the published members at the model's own publisher.
 */
#include "Korvel/app/Model.h"

#include "Korvel/core/HomePath.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/Guardado.h"

namespace korvel {

std::optional<Source> sourceFromRaw(long long raw)
{
    if (raw == 0)
        return Source::sample;
    if (raw == 1)
        return Source::real;
    return std::nullopt;
}

CleanMode storedMode(const UserDefaults& store)
{
    // A missing or non-integer value and an integer that matches no mode both fall through to the
    // default below.
    if (auto raw = store.integer(ModelKeys::afterClean))
        if (auto mode = cleanModeFromRaw(*raw))
            return *mode;
    return CleanMode::delete_;
}

std::string carpetaArchivoShown()
{
    // Linux file names may hold arbitrary bytes, so the path is made valid UTF-8 before it is
    // shown.
    return text::toValidUtf8(abbreviateHome(FileOps::archivoRaiz().string()));
}

Model::Model(UserDefaults store)
    : m_store(std::move(store))
{
    // Restored before the hooks are installed: making the model writes nothing.
    mode.set(storedMode(m_store));
    hasCat.set(m_store.boolean(ModelKeys::hasCat).value_or(false));
    skipFinalClick.set(m_store.boolean(ModelKeys::skipFinalClick).value_or(false));
    carpetaArchivo.set(carpetaArchivoShown());

    mode.setAfterStore([this](CleanMode value) {
        // The flag is read at each assignment, not when the hook is installed, so clearing it
        // later still stops the writes.
        if (persists)
            m_store.set(ModelKeys::afterClean, rawValue(value));
    });
    hasCat.setAfterStore([this](bool value) {
        if (persists)
            m_store.set(ModelKeys::hasCat, value);
    });
    skipFinalClick.setAfterStore([this](bool value) {
        if (persists)
            m_store.set(ModelKeys::skipFinalClick, value);
    });

    // A published member added to the class must be listed here as well, or its assignments will
    // not reach `changed`.
    own(stage), own(source), own(mode), own(hasCat), own(skipFinalClick), own(outcome), own(realRun);
    own(applying), own(deleteCountdown), own(result), own(supportCard), own(destinos), own(busqueda);
    own(carpetaArchivo), own(diskIndices), own(reviewOpen), own(fileBytes), own(folderCount);
    own(leftAlone), own(usesICloud), own(clearWindows), own(muted), own(prepared), own(prepareTotal);
    own(note), own(status), own(phase), own(paused), own(battery), own(bin), own(collected);
    own(collectedBytes), own(total), own(totalBytes), own(runTime), own(mapTick);
}

std::set<int> Model::excluded() const
{
    std::set<int> keys;
    // Recomputed from the map each time, so there is no second set to keep in step with
    // `destinos`.
    for (const auto& [index, destino] : destinos.get())
        if (destino == Destino::dejar)
            keys.insert(index);
    return keys;
}

} // namespace korvel
