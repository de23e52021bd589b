/*
 * Works out the folder roots through chains of fallbacks in which the first source with a value
 * wins. A test override comes first; the archive folder then looks at the stored setting, and both
 * end in a default built on another folder. Because the archive default hangs off the keep folder,
 * overriding only the keep folder moves the archive too, unless a setting names one.
 */
#include "Korvel/fileops/Guardado.h"

#include "Korvel/platform/UserDefaults.h"
#include "Korvel/platform/XdgDirs.h"


namespace korvel::FileOps {

namespace fs = std::filesystem;

std::optional<fs::path> guardadoRaizPrueba;
std::optional<fs::path> archivoRaizPrueba;

namespace {

fs::path homeFolder() { return XdgDirs::home().value_or("/"); }

} // namespace

fs::path documentsFolder()
{
    if (auto documents = XdgDirs::userDir("DOCUMENTS", homeFolder()))
        return *documents;
    return homeFolder() / "Documents";
}

fs::path guardadoRaiz()
{
    if (guardadoRaizPrueba)
        return *guardadoRaizPrueba;
    return documentsFolder() / "Plumeta";
}

static std::optional<std::string> chosenArchive()
{
    auto chosen = UserDefaults::standard().string(carpetaArchivoKey);
    if (!chosen || chosen->empty())
        return std::nullopt;
    return chosen;
}

fs::path archivoRaiz()
{
    if (archivoRaizPrueba)
        return *archivoRaizPrueba;
    if (auto chosen = chosenArchive()) {
        // A folder path: trailing slashes say nothing more, and the location texts show none.
        std::string path = *chosen;
        // Stopping at one character keeps the root folder a path: "/a/b//" becomes "/a/b", and
        // "///" becomes "/" rather than an empty string.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return fs::path(path);
    }
    return guardadoRaiz() / "Archivo";
}

bool archivoElegido()
{
    return chosenArchive().has_value();
}

} // namespace korvel::FileOps
