#include "Korvel/fileops/Alinea.h"

#include "Korvel/core/Text.h"

#include <algorithm>

namespace korvel::Alinea {

namespace fs = std::filesystem;

Clave clave(const Elemento& item)
{
    std::string name = item.url.filename().string();
    Clave k;
    k.nombre = text::lower(name);
    if (name == "Plumeta") {
        k.grupo = 0;
    } else if (item.isDirectory && !item.isPackage) {
        k.grupo = 1;
    } else {
        k.grupo = 2;
        // The last extension as the path functions define it: none for a name whose only dot
        // leads (".notas") or ends it ("nota.").
        std::string extension = fs::path(name).extension().string();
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
    long long rows = static_cast<long long>((visibleHeight - 60.0f) / 104.0f);
    rows = std::max(rows, 1LL);
    const long long n = static_cast<long long>(count);
    const long long columns = (n + rows - 1) / rows;
    float step = (static_cast<float>(pantalla.frame.width) - 144.0f) / static_cast<float>(std::max(columns - 1, 1LL));
    step = std::min(step, 110.0f);
    // The band above the visible area (the top panel), in double as the frames are, then single.
    const float top = static_cast<float>(pantalla.visible.y - pantalla.frame.y) + 54.0f;
    const float right = static_cast<float>(pantalla.frame.x) + static_cast<float>(pantalla.frame.width) - 72.0f;
    positions.reserve(count);
    for (long long i = 0; i < n; ++i) {
        const long long column = i / rows;
        const long long row = i % rows;
        positions.emplace_back(right - static_cast<float>(column) * step, static_cast<float>(row) * 104.0f + top);
    }
    return positions;
}

} // namespace korvel::Alinea
