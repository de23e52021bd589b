// The file managers that keep desktop icon positions in GIO file metadata (IconPositions.h).

#include "Korvel/platform/IconPositions.h"

#include "Korvel/core/Text.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace korvel {

namespace {

// These managers place the top-left corner of the icon's 48-pixel square at the stored position
// (at the desktop's standard zoom, which is the one the desktop uses); our points are its centre.
constexpr int iconHalf = 24;

template <typename T>
struct GObjectFree {
    void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectFree<T>>;

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// Every desktop other than caja and nemo falls to "nautilus", so a new file manager with its own
// attribute needs a case here.
std::string keyOf(IconDesktop desktop)
{
    switch (desktop) {
    case IconDesktop::caja:
        return "caja";
    case IconDesktop::nemo:
        return "nemo";
    default:
        return "nautilus";
    }
}

// "x,y" as the managers write it (blanks around the numbers allowed, nothing after them).
std::optional<LayoutPoint> parsePosition(const char* s)
{
    if (!s)
        return std::nullopt;
    int x = 0, y = 0;
    char extra = 0;
    // The final %c only catches leftovers: "100,200" fills two fields and gives the centre (124,
    // 224), "100,200 x" fills three and is refused, and "100" fills one and is refused.
    if (std::sscanf(s, " %d , %d %c", &x, &y, &extra) != 2)
        return std::nullopt;
    return LayoutPoint {x + iconHalf, y + iconHalf};
}

class MetadataPositions final : public IconPositions {
public:
    MetadataPositions(IconDesktop desktop, IconPositionsPlace place)
        : m_desktop(desktop), m_place(std::move(place)), m_manager(keyOf(desktop)),
          m_positionKey("metadata::" + m_manager + "-icon-position"),
          m_timestampKey("metadata::" + m_manager + "-icon-position-timestamp")
    {
    }

    IconDesktop desktop() const override { return m_desktop; }

    std::map<std::string, LayoutPoint> read(const std::vector<std::string>& names) override
    {
        // Items stranded under a hidden name go back first, or the listing below would show them
        // under a name no caller asks for.
        IconReappear::recoverHidden(m_place.folder);
        std::map<std::string, LayoutPoint> all;
        GPtr<GFile> folder(g_file_new_for_path(m_place.folder.c_str()));
        // The enumerator fills in just the attributes asked for, so standard::name must be in the
        // list for the name lookup below.
        const std::string attributes = "standard::name," + m_positionKey;
        // One listing fetches all positions in a single pass. Links are not followed, so a
        // symbolic link on the desktop is read for its own position, as write() stores it.
        GPtr<GFileEnumerator> list(g_file_enumerate_children(folder.get(), attributes.c_str(),
                                                             G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
        if (!list)
            return all;
        // A null ends the loop both at the end of the folder and on an error; positions gathered
        // before an error are kept.
        while (GFileInfo* raw = g_file_enumerator_next_file(list.get(), nullptr, nullptr)) {
            GPtr<GFileInfo> info(raw);
            const char* name = g_file_info_get_name(info.get());
            if (!name)
                continue;
            // An item without the attribute yields a null string, which parsePosition() turns into
            // no position.
            if (auto at = parsePosition(g_file_info_get_attribute_string(info.get(), m_positionKey.c_str())))
                all[name] = *at;
        }
        // The listing covers the whole folder, so the result is cut down to the names asked for; a
        // name given twice still gives one entry.
        std::map<std::string, LayoutPoint> out;
        for (const auto& n : names)
            if (auto it = all.find(n); it != all.end())
                out.insert(*it);
        return out;
    }

    bool arrangedAutomatically() override
    {
        // Only this manager's desktop has an automatic arrangement of its own ("Auto-arrange"),
        // kept on the desktop folder; the others always leave icons where they were put.
        if (m_desktop != IconDesktop::nemo)
            return false;
        GPtr<GFile> folder(g_file_new_for_path(m_place.folder.c_str()));
        const std::string key = "metadata::nemo-icon-view-auto-layout";
        GPtr<GFileInfo> info(g_file_query_info(folder.get(), key.c_str(), G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        // The string belongs to info, so it can be used only while info lives. A folder that
        // cannot be queried, or has no such attribute, counts as not arranged.
        const char* value = info ? g_file_info_get_attribute_string(info.get(), key.c_str()) : nullptr;
        return value && std::string(value) == "true";
    }

    std::optional<std::string> write(const std::vector<IconPlacement>& placements) override
    {
        // This comes before the lstat() checks, which would otherwise skip a stranded item as
        // missing.
        IconReappear::recoverHidden(m_place.folder);
        std::optional<std::string> error;
        const std::string stamp = std::to_string(static_cast<long long>(std::time(nullptr)));
        // Two passes: the positions are stored first, and only items whose metadata was accepted
        // are made to reappear, since the file manager looks at the attribute at that moment.
        std::vector<std::string> written;
        for (const auto& p : placements) {
            const std::filesystem::path item = m_place.folder / p.name;
            struct stat st {};
            // lstat() looks at the link itself, so a link with a missing target still counts as an
            // item.
            if (::lstat(item.c_str(), &st) != 0)
                continue;
            GPtr<GFile> file(g_file_new_for_path(item.c_str()));
            GPtr<GFileInfo> info(g_file_info_new());
            // Widened before subtracting so that a coordinate near the lowest int cannot overflow.
            // The centre (124, 224) is stored as "100,200", the reverse of parsePosition().
            const std::string value = fmt::format("{},{}", static_cast<long long>(p.at.x) - iconHalf,
                                                  static_cast<long long>(p.at.y) - iconHalf);
            g_file_info_set_attribute_string(info.get(), m_positionKey.c_str(), value.c_str());
            g_file_info_set_attribute_string(info.get(), m_timestampKey.c_str(), stamp.c_str());
            GError* raw = nullptr;
            if (!g_file_set_attributes_from_info(file.get(), info.get(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &raw)) {
                std::unique_ptr<GError, GErrorFree> e(raw);
                error = std::string("no se han podido guardar las posiciones en los metadatos del gestor de archivos: ") + (e ? e->message : "unknown error");
                // One refused item does not stop the others; the caller gets the text of the last
                // failure.
                continue;
            }
            written.push_back(p.name);
        }
        for (const auto& name : written)
            if (!IconReappear::reappear(m_place.folder, name))
                error = "no se ha podido mover el icono de " + text::toValidUtf8(name);
        return error;
    }

private:
    IconDesktop m_desktop;
    IconPositionsPlace m_place;
    // Must stay declared before the two keys: members are initialised in declaration order, and
    // both keys are built from this one.
    std::string m_manager;
    std::string m_positionKey;
    std::string m_timestampKey;
};

} // namespace

namespace IconPositionsFor {

std::unique_ptr<IconPositions> fileManagerMetadata(IconDesktop desktop, const IconPositionsPlace& place)
{
    return std::make_unique<MetadataPositions>(desktop, place);
}

} // namespace IconPositionsFor

} // namespace korvel
