#include "Korvel/fileops/Guardado.h"

#include "Korvel/platform/UserDefaults.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace korvel::FileOps {

namespace fs = std::filesystem;

std::optional<fs::path> guardadoRaizPrueba;
std::optional<fs::path> archivoRaizPrueba;

namespace {

fs::path homeFolder()
{
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/");
}

fs::path configFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config && fs::path(config).is_absolute())
        return config;
    return homeFolder() / ".config";
}

// The value of one entry of user-dirs.dirs: a quoted "$HOME/…" or absolute path.
std::optional<fs::path> userDir(std::string_view name)
{
    std::ifstream in(configFolder() / "user-dirs.dirs");
    std::string line;
    std::string prefix = std::string(name) + "=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return std::nullopt;
        value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        if (unescaped.rfind("$HOME", 0) == 0) {
            std::string rest = unescaped.substr(5);
            if (!rest.empty() && rest.front() != '/')
                return std::nullopt;
            return rest.empty() ? homeFolder() : homeFolder() / rest.substr(1);
        }
        if (!unescaped.empty() && unescaped.front() == '/')
            return fs::path(unescaped);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

fs::path documentsFolder()
{
    if (auto documents = userDir("XDG_DOCUMENTS_DIR"))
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
