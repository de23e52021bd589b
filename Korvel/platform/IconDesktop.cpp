#include "Korvel/platform/IconDesktop.h"

#include "Korvel/core/Text.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

namespace korvel::IconDesktops {

namespace {

constexpr std::array<std::pair<IconDesktop, std::string_view>, 8> names {{
    {IconDesktop::store, "store"},
    {IconDesktop::caja, "caja"},
    {IconDesktop::nemo, "nemo"},
    {IconDesktop::nautilus, "nautilus"},
    {IconDesktop::xfce, "xfce"},
    {IconDesktop::lxqt, "lxqt"},
    {IconDesktop::lxde, "lxde"},
    {IconDesktop::unsupported, "unsupported"},
}};

// Programs that draw a desktop window, by executable name or WM_CLASS (compared in lower case).
std::optional<IconDesktop> byProgram(const std::string& word)
{
    const std::string w = text::lower(word);
    if (w == "caja")
        return IconDesktop::caja;
    if (w == "nemo" || w == "nemo-desktop")
        return IconDesktop::nemo;
    // The file manager's own desktop (up to its 3.26 releases), its separate desktop program, and
    // the shell extension that took over the desktop and reads the same attribute.
    if (w == "nautilus" || w == "nautilus-desktop" || w == "ding" || w == "com.rastersoft.ding")
        return IconDesktop::nautilus;
    if (w == "xfdesktop")
        return IconDesktop::xfce;
    if (w == "pcmanfm-qt")
        return IconDesktop::lxqt;
    if (w == "pcmanfm")
        return IconDesktop::lxde;
    return std::nullopt;
}

std::optional<IconDesktop> bySession(std::string_view xdg)
{
    // A list such as "ubuntu:GNOME"; the first entry we know decides.
    std::size_t from = 0;
    while (from <= xdg.size()) {
        std::size_t to = xdg.find(':', from);
        if (to == std::string_view::npos)
            to = xdg.size();
        const std::string entry = text::lower(std::string(xdg.substr(from, to - from)));
        if (entry == "mate")
            return IconDesktop::caja;
        if (entry == "x-cinnamon" || entry == "cinnamon")
            return IconDesktop::nemo;
        if (entry == "gnome" || entry == "ubuntu" || entry == "unity" || entry == "budgie")
            return IconDesktop::nautilus;
        if (entry == "xfce")
            return IconDesktop::xfce;
        if (entry == "lxqt")
            return IconDesktop::lxqt;
        if (entry == "lxde")
            return IconDesktop::lxde;
        from = to + 1;
    }
    return std::nullopt;
}

} // namespace

std::string_view name(IconDesktop desktop)
{
    for (const auto& [d, n] : names)
        if (d == desktop)
            return n;
    return "unsupported";
}

std::optional<IconDesktop> fromName(std::string_view name)
{
    for (const auto& [d, n] : names)
        if (n == name)
            return d;
    return std::nullopt;
}

IconDesktop choose(const std::optional<DesktopOwner>& owner, std::string_view xdgCurrentDesktop)
{
    if (!owner)
        return IconDesktop::store;
    // The executable says more than the class, which some programs leave generic ("desktop_window").
    for (const std::string* word : {&owner->program, &owner->wmClass, &owner->wmInstance})
        if (!word->empty())
            if (auto known = byProgram(*word))
                return *known;
    if (auto known = bySession(xdgCurrentDesktop))
        return *known;
    return IconDesktop::unsupported;
}

namespace {
std::atomic<WindowOwnerFinder> windowFinder {nullptr};
}

void useDesktopWindowFinder(WindowOwnerFinder finder)
{
    windowFinder.store(finder);
}

IconDesktop detect()
{
    if (const char* forced = std::getenv(overrideVariable); forced && *forced)
        if (auto chosen = fromName(forced))
            return *chosen;
    const char* xdg = std::getenv("XDG_CURRENT_DESKTOP");
    const WindowOwnerFinder finder = windowFinder.load();
    return choose(finder ? finder() : std::nullopt, xdg ? std::string_view(xdg) : std::string_view());
}

} // namespace korvel::IconDesktops
