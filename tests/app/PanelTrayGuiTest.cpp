// The application as a desktop user meets it: on an X server with a window manager (openbox) and a
// real XEmbed system tray (trayer), `plumeta` without arguments shows its panel at the bottom-right
// of the work area, floating on every desktop, registers its tray icon, and quits on Ctrl+Q with
// status 0. Read back with xcb, driven with xdotool.

#include "app/support/AppTesting.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using namespace korvel;
using korvel::testing::ChildProgram;
using namespace std::chrono_literals;

namespace {

class X {
public:
    X() : c(xcb_connect(nullptr, nullptr)) {}
    ~X() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

    xcb_atom_t atom(const char* name)
    {
        auto r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t w, const char* name, xcb_atom_t type)
    {
        std::vector<std::uint32_t> out;
        auto r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(name), type, 0, 1024), nullptr);
        if (r && r->format == 32) {
            auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }

    std::string wmClass(xcb_window_t w)
    {
        std::string out;
        auto r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        if (r)
            out.assign(static_cast<char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return out; // "instance\0Class\0"
    }

    std::vector<xcb_window_t> children(xcb_window_t w)
    {
        std::vector<xcb_window_t> out;
        if (auto r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
            auto* kids = xcb_query_tree_children(r);
            out.assign(kids, kids + xcb_query_tree_children_length(r));
            std::free(r);
        }
        return out;
    }

    // Every window below `w` with its chain of ancestors' classes.
    void walk(xcb_window_t w, std::vector<std::string>& chain,
              const std::function<void(xcb_window_t, const std::vector<std::string>&)>& visit)
    {
        for (auto child : children(w)) {
            chain.push_back(wmClass(child));
            visit(child, chain);
            walk(child, chain, visit);
            chain.pop_back();
        }
    }

    std::optional<xcb_window_t> selectionOwner(const char* name)
    {
        auto r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(name)), nullptr);
        std::optional<xcb_window_t> owner;
        if (r && r->owner)
            owner = r->owner;
        std::free(r);
        return owner;
    }

    xcb_connection_t* c;
};

// The root window's properties as they were: a window manager leaves its own behind when it ends
// (the supporting-WM check, the client lists), and later tests must find the server as it was.
struct RootProperties {
    X& x;
    std::vector<xcb_atom_t> before = list();

    std::vector<xcb_atom_t> list()
    {
        std::vector<xcb_atom_t> out;
        if (auto r = xcb_list_properties_reply(x.c, xcb_list_properties(x.c, x.root()), nullptr)) {
            auto* atoms = xcb_list_properties_atoms(r);
            out.assign(atoms, atoms + xcb_list_properties_atoms_length(r));
            std::free(r);
        }
        return out;
    }
    ~RootProperties()
    {
        for (auto a : list())
            if (std::find(before.begin(), before.end(), a) == before.end())
                xcb_delete_property(x.c, x.root(), a);
        std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    }
};

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

bool hasClass(const std::string& wmClass, const char* instance)
{
    return wmClass.rfind(std::string(instance) + '\0', 0) == 0;
}

TEST(PanelTray, PanelAtTheBottomRightTrayIconAndCtrlQ)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "gui tests need the X server of scripts/test";
    X x;
    ASSERT_TRUE(x.ok());
    // The tray and the window manager get no session bus either (see runPlumeta).
    TempDir noBus;
    korvel::testing::ScopedEnv bus;
    bus.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (noBus / "no-bus").string());

    // A window manager and a tray of our own when the server has none, ended before the root's
    // properties are put back. They start in the test's home, where openbox keeps its log.
    TempHome home;
    RootProperties rootAsItWas { x };
    std::optional<ChildProgram> wm, tray;
    if (x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty()) {
        wm.emplace(std::vector<std::string> { "openbox" });
        ASSERT_TRUE(waitFor([&] { return !x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }));
    }
    if (!x.selectionOwner("_NET_SYSTEM_TRAY_S0")) {
        tray.emplace(std::vector<std::string> { "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                                "--width", "120", "--height", "24" });
        ASSERT_TRUE(waitFor([&] { return x.selectionOwner("_NET_SYSTEM_TRAY_S0").has_value(); }));
    }

    auto run = std::async(std::launch::async, [&] {
        return korvel::testing::runPlumeta(home.home(), {}, { { "DISPLAY", std::string(display) } });
    });

    // The panel: a mapped plumeta window that is not inside the tray.
    std::optional<xcb_window_t> panel, icon;
    ASSERT_TRUE(waitFor([&] {
        panel.reset(), icon.reset();
        std::vector<std::string> chain;
        x.walk(x.root(), chain, [&](xcb_window_t w, const std::vector<std::string>& classes) {
            if (!hasClass(classes.back(), "plumeta"))
                return;
            bool inTray = false;
            for (const auto& cls : classes)
                inTray = inTray || cls.find("trayer") != std::string::npos;
            auto attrs = xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, w), nullptr);
            bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attrs);
            if (inTray && viewable)
                icon = w;
            else if (viewable && !x.cardinals(w, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL).empty())
                panel = w;
        });
        return panel && icon;
    })) << "panel " << panel.has_value() << ", tray icon " << icon.has_value();

    // Floating above ordinary windows, on every desktop.
    auto states = x.cardinals(*panel, "_NET_WM_STATE", XCB_ATOM_ATOM);
    EXPECT_NE(std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_ABOVE")), states.end());
    EXPECT_EQ(x.cardinals(*panel, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t> { 0xFFFFFFFFu });

    // 28 points from the work area's right and bottom edges.
    auto area = x.cardinals(x.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    ASSERT_GE(area.size(), 4u);
    ASSERT_TRUE(waitFor([&] {
        auto g = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, *panel), nullptr);
        auto t = xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, *panel, x.root(), 0, 0), nullptr);
        bool placed = g && t && int(t->dst_x) + int(g->width) == int(area[0] + area[2]) - 28
                      && int(t->dst_y) + int(g->height) == int(area[1] + area[3]) - 28;
        std::free(g);
        std::free(t);
        return placed;
    }, 3s));

    // Ctrl+Q quits with status 0, once the panel has the keyboard focus (a click on it gives it).
    auto focused = [&] {
        auto r = xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr);
        bool ours = r && (r->focus == *panel || hasClass(x.wmClass(r->focus), "plumeta"));
        std::free(r);
        return ours;
    };
    ASSERT_TRUE(waitFor([&] {
        if (focused())
            return true;
        auto g = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, *panel), nullptr);
        auto t = xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, *panel, x.root(), 0, 0), nullptr);
        if (g && t) {
            ChildProgram click({ "xdotool", "mousemove", std::to_string(t->dst_x + g->width / 3),
                                 std::to_string(t->dst_y + g->height - 8), "click", "1" });
            click.join();
        }
        std::free(g);
        std::free(t);
        std::this_thread::sleep_for(200ms);
        return focused();
    }, 5s)) << "the panel never got the keyboard focus";
    {
        ChildProgram key({ "xdotool", "key", "--clearmodifiers", "ctrl+q" });
        key.join();
    }
    ASSERT_EQ(run.wait_for(20s), std::future_status::ready) << "still running after Ctrl+Q";
    auto r = run.get();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
}

} // namespace
