/*
 * Supplies the object that reads and writes icon positions for a given desktop. The factory at the
 * end picks an implementation from the desktop's kind; the two defined here cover the program's
 * own layout file and desktops whose positions cannot be set. Both follow the same contract for
 * writing: no value means success, and a text is the reason for failure.
 */
#include "Korvel/platform/IconPositions.h"

namespace korvel {

namespace {

// Our own store: the positions are ours to keep, and no other program draws them.
class StorePositions final : public IconPositions {
public:
    explicit StorePositions(std::filesystem::path file) : m_file(std::move(file)) {}

    IconDesktop desktop() const override { return IconDesktop::store; }

    std::map<std::string, LayoutPoint> read(const std::vector<std::string>& names) override
    {
        // A new store is loaded on every call, so this object keeps only the file's path and no
        // positions between calls.
        LayoutStore store(m_file);
        store.load();
        std::map<std::string, LayoutPoint> out;
        // A name without a stored position is left out of the map, so callers must expect fewer
        // entries than names.
        for (const auto& name : names)
            if (auto at = store.position(name))
                out[name] = *at;
        return out;
    }

    bool arrangedAutomatically() override
    {
        LayoutStore store(m_file);
        store.load();
        return store.arrangedAutomatically();
    }

    std::optional<std::string> write(const std::vector<IconPlacement>& placements) override
    {
        LayoutStore store(m_file);
        store.load();
        // Nothing to do counts as success, and the file is not saved.
        if (store.arrangedAutomatically() || placements.empty())
            return std::nullopt;
        for (const auto& p : placements)
            store.setPosition(p.name, p.at);
        // One save covers the whole batch, after all placements are set.
        if (!store.save())
            return std::string("no se han podido guardar las posiciones de los iconos");
        return std::nullopt;
    }

private:
    std::filesystem::path m_file;
};

class UnsupportedPositions final : public IconPositions {
public:
    IconDesktop desktop() const override { return IconDesktop::unsupported; }
    std::map<std::string, LayoutPoint> read(const std::vector<std::string>&) override { return {}; }
    // Answering false lets a caller that checks this first go on to write() and get its reason,
    // instead of stopping early as if all were well.
    bool arrangedAutomatically() override { return false; }
    std::optional<std::string> write(const std::vector<IconPlacement>& placements) override
    {
        if (placements.empty())
            return std::nullopt;
        return std::string("el programa que dibuja este escritorio guarda las posiciones de los iconos donde ningún otro programa puede cambiarlas");
    }
};

} // namespace

namespace IconPositionsFor {

std::unique_ptr<IconPositions> store(const IconPositionsPlace& place)
{
    return std::make_unique<StorePositions>(place.layoutFile);
}

std::unique_ptr<IconPositions> unsupported()
{
    return std::make_unique<UnsupportedPositions>();
}

std::unique_ptr<IconPositions> make(IconDesktop desktop, const IconPositionsPlace& place)
{
    switch (desktop) {
    case IconDesktop::store:
        return store(place);
    case IconDesktop::caja:
    case IconDesktop::nemo:
    case IconDesktop::nautilus:
        return fileManagerMetadata(desktop, place);
    case IconDesktop::xfce:
        return xfce(place);
    case IconDesktop::lxqt:
    case IconDesktop::lxde:
        return pcmanfm(desktop, place);
    case IconDesktop::unsupported:
        // Leaves the switch for the shared return below, which also catches a value outside the
        // enumerators, so the result is never null here.
        break;
    }
    return unsupported();
}

} // namespace IconPositionsFor

} // namespace korvel
