/*
 * Puts the icons of the desktop into a fixed order and computes a grid position for each.
 * alineaEscritorio does the work on a background queue: it lists the folder, sorts the items with
 * ordena, asks for the screen, gets one point per item from rejilla and passes the pairs to
 * setPositions. Items and points are matched by index, so the sort has to come before the pairing.
 * Each early exit reports through the main queue and returns, which keeps the callback to a single
 * call.
 */
#include "Korvel/fileops/Alinea.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/desktop/Clasificador.h"
#include "Korvel/fileops/Positions.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/platform/DesktopShell.h"
#include "Korvel/platform/Screens.h"

#include <algorithm>
#include <system_error>

namespace korvel::Alinea {

namespace fs = std::filesystem;

std::optional<Pantalla> pantallaPrueba;

Clave clave(const Elemento& item)
{
    std::string name = item.url.filename().string();
    Clave k;
    k.nombre = text::lower(name);
    // The match is case-sensitive and does not look at the item's type: a folder "plumeta" falls
    // into group 1.
    if (name == "Plumeta") {
        k.grupo = 0;
    } else if (item.isDirectory && !item.isPackage) {
        // Folders keep an empty extension, so "v1.2" sorts by its name alone. An application
        // bundle goes on to group 2 and sorts by its extension like a file.
        k.grupo = 1;
    } else {
        k.grupo = 2;
        // The last extension as the path functions define it: none for a name whose only dot
        // leads (".notas") or ends it ("nota.").
        std::string extension = fs::path(name).extension().string();
        // "Foto.PNG" gives the key (2, "png", "foto.png"). Items without an extension have an
        // empty text here and come first in their group.
        k.extension = text::lower(extension.size() > 1 ? extension.substr(1) : "");
    }
    return k;
}

void ordena(std::vector<Elemento>& items)
{
    std::vector<std::pair<Clave, Elemento>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items)
        keyed.emplace_back(clave(item), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first.grupo != b.first.grupo)
            return a.first.grupo < b.first.grupo;
        if (auto c = text::compare(a.first.extension, b.first.extension); c != 0)
            return c < 0;
        // Names that differ only in case, such as "a.txt" and "A.txt", compare equal and keep the
        // order of the listing.
        return text::compare(a.first.nombre, b.first.nombre) < 0;
    });
    items.clear();
    for (auto& [k, item] : keyed)
        items.push_back(std::move(item));
}

std::vector<Vec2> rejilla(std::size_t count, const Pantalla& pantalla)
{
    std::vector<Vec2> positions;
    if (count == 0)
        return positions;
    const float visibleHeight = static_cast<float>(pantalla.visible.height);
    // The cast cuts the fraction: a visible height of 1048 gives 988 / 104 = 9.5, so 9 rows. The
    // minimum of 1 below also keeps the divisions by rows valid on a very low screen.
    long long rows = static_cast<long long>((visibleHeight - 60.0f) / 104.0f);
    rows = std::max(rows, 1LL);
    const long long n = static_cast<long long>(count);
    const long long columns = (n + rows - 1) / rows;
    // Uncapped, this step puts the last column 72 points from the left edge, so many columns move
    // closer together instead of running off the screen. The max avoids dividing by zero for a
    // single column.
    float step = (static_cast<float>(pantalla.frame.width) - 144.0f) / static_cast<float>(std::max(columns - 1, 1LL));
    step = std::min(step, 110.0f);
    // The band above the visible area (the top panel), in double as the frames are, then single.
    const float top = static_cast<float>(pantalla.visible.y - pantalla.frame.y) + 54.0f;
    const float right = static_cast<float>(pantalla.frame.x) + static_cast<float>(pantalla.frame.width) - 72.0f;
    positions.reserve(count);
    for (long long i = 0; i < n; ++i) {
        const long long column = i / rows;
        const long long row = i % rows;
        // With a 1920-wide frame at 0,0, a visible area starting at y 32, 9 rows and 20 icons,
        // there are 3 columns and the step is capped at 110. Icon 10 is then in column 1, row 1: x
        // = 1848 - 110 = 1738, y = 104 + 86 = 190.
        positions.emplace_back(right - static_cast<float>(column) * step, static_cast<float>(row) * 104.0f + top);
    }
    return positions;
}

namespace {

// The primary screen, asked on the main thread (the screen list belongs to the GUI thread).
std::optional<Pantalla> primaryScreen()
{
    if (pantallaPrueba)
        return pantallaPrueba;
    // The call waits for the main thread, so it belongs on a worker, as in alineaEscritorio.
    auto screens = dispatch::mainQueue().sync([] { return Screens::all(); });
    if (screens.empty())
        return std::nullopt;
    const Screen& s = screens.front();
    return Pantalla { { s.frame.x, s.frame.y, s.frame.width, s.frame.height },
                      { s.visible.x, s.visible.y, s.visible.width, s.visible.height } };
}

std::vector<Elemento> listDesktop(const fs::path& folder)
{
    std::vector<Elemento> items;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened looks empty to alineaEscritorio, which then reports 0 icons
    // and no error.
    if (ec)
        return items;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return {};
        const fs::path& path = it->path();
        if (path.filename().native().starts_with('.'))
            continue;
        std::error_code e;
        // The item itself: a link to a folder is no folder of the desktop. An application bundle
        // is a folder that the desktop shows as one item, as the reader does.
        const bool isDirectory = fs::is_directory(it->symlink_status(e)) && !e;
        items.push_back({ path, isDirectory, isDirectory && Clasificador::esAplicacion(path) });
    }
    return items;
}

} // namespace

} // namespace korvel::Alinea

namespace korvel::FileOps {

void alineaEscritorio(AlineaDone done)
{
    dispatch::global([done = std::move(done)] {
        // Holds done by reference, which is enough because finish is only called while this job
        // runs; the block it queues takes its own copy.
        auto finish = [&done](int count, std::optional<std::string> error) {
            dispatch::main([done, count, error = std::move(error)] { done(count, error); });
        };
        auto folder = DesktopShell::desktopFolder();
        if (!folder) {
            finish(0, std::string("no encuentro la carpeta del escritorio"));
            return;
        }
        // Checked before the listing, so a desktop that arranges itself costs no directory walk or
        // sort.
        if (!desktopIsFreeform()) {
            finish(0, std::string(Alinea::ordenAutomatico));
            return;
        }
        std::vector<Alinea::Elemento> items = Alinea::listDesktop(*folder);
        Alinea::ordena(items);
        if (items.empty()) {
            finish(0, std::nullopt);
            return;
        }
        auto screen = Alinea::primaryScreen();
        if (!screen) {
            finish(0, std::nullopt);
            return;
        }
        std::vector<Vec2> grid = Alinea::rejilla(items.size(), *screen);
        std::vector<IconPosition> positions;
        positions.reserve(items.size());
        // rejilla returns exactly items.size() points, so grid[i] exists for every item.
        for (std::size_t i = 0; i < items.size(); ++i)
            positions.emplace_back(items[i].url, grid[i]);
        const int count = static_cast<int>(items.size());
        // The callback copies done and count because it may run after this job and its locals are
        // gone.
        setPositions(std::move(positions), [done, count](std::optional<std::string> error) {
            if (error)
                done(0, error);
            else
                done(count, std::nullopt);
        });
    });
}

} // namespace korvel::FileOps
