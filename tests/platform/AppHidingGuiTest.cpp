// Hiding other programs on the test's X server: real client programs (xclock, xlogo, xeyes) under
// openbox are iconified by process and only those are brought back; nothing happens without a
// window manager.

#include "Korvel/platform/AppHiding.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/TempHome.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace korvel;
using korvel::testing::ChildProgram;
using namespace std::chrono_literals;

namespace {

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

class OtherPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server";
        c = xcb_connect(nullptr, &screen);
        ASSERT_FALSE(xcb_connection_has_error(c));
        ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
        before = rootProperties();
    }
    void TearDown() override
    {
        if (!c)
            return;
        programs.clear();
        wm.reset();
        // A window manager leaves its root properties behind; the next test finds the server as it was.
        for (auto a : rootProperties())
            if (std::find(before.begin(), before.end(), a) == before.end())
                xcb_delete_property(c, root(), a);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(c);
    }

    xcb_window_t root() const { return ewmh.screens[screen]->root; }
    std::vector<xcb_atom_t> rootProperties()
    {
        std::vector<xcb_atom_t> out;
        if (auto r = xcb_list_properties_reply(c, xcb_list_properties(c, root()), nullptr)) {
            auto* atoms = xcb_list_properties_atoms(r);
            out.assign(atoms, atoms + xcb_list_properties_atoms_length(r));
            std::free(r);
        }
        return out;
    }
    bool hasWindowManager()
    {
        // One that ended leaves the root's property behind: its check window must still name itself.
        xcb_window_t w = 0, self = 0;
        return xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root()), &w, nullptr)
            && xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, w), &self, nullptr)
            && self == w;
    }
    bool hasClientList()
    {
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen), &list, nullptr))
            return false;
        xcb_ewmh_get_windows_reply_wipe(&list);
        return true;
    }
    // The managed windows of a program, by its class (not every program says its process).
    std::vector<xcb_window_t> windowsOf(const std::string& instance)
    {
        std::vector<xcb_window_t> out;
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen), &list, nullptr))
            return out;
        for (std::uint32_t i = 0; i < list.windows_len; ++i) {
            auto* r = xcb_get_property_reply(
                c, xcb_get_property(c, 0, list.windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
            if (r) {
                std::string value(static_cast<const char*>(xcb_get_property_value(r)), std::size_t(xcb_get_property_value_length(r)));
                if (value.rfind(instance + '\0', 0) == 0)
                    out.push_back(list.windows[i]);
                std::free(r);
            }
        }
        xcb_ewmh_get_windows_reply_wipe(&list);
        return out;
    }
    xcb_window_t start(const char* program)
    {
        programs.emplace_back(std::make_unique<ChildProgram>(std::vector<std::string> { program }));
        const pid_t pid = programs.back()->pid;
        // Its own window when the program says its process; otherwise any of its class (the only
        // ones on the test's server).
        std::vector<xcb_window_t> windows;
        EXPECT_TRUE(waitFor([&] {
            windows.clear();
            for (auto w : windowsOf(program)) {
                std::uint32_t owner = 0;
                bool says = xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, w), &owner, nullptr);
                if (!says || pid_t(owner) == pid)
                    windows.push_back(w);
            }
            return !windows.empty();
        })) << program;
        return windows.empty() ? 0 : windows.front();
    }
    bool everyIconified(const AppHiding::Group& g, bool iconified)
    {
        return std::all_of(g.begin(), g.end(), [&](std::uint32_t w) { return AppHiding::isIconified(w) == iconified; });
    }

    xcb_connection_t* c = nullptr;
    int screen = 0;
    xcb_ewmh_connection_t ewmh {};
    std::vector<xcb_atom_t> before;
    TempHome home; // openbox keeps its files here
    std::optional<ChildProgram> wm;
    std::vector<std::unique_ptr<ChildProgram>> programs;
};

TEST_F(OtherPrograms, OnlyTheProgramsHiddenHereComeBack)
{
    if (!hasWindowManager()) {
        // No window manager: nothing to ask, nothing hidden.
        {
            ChildProgram clock({ "xclock" });
            std::this_thread::sleep_for(300ms);
            EXPECT_TRUE(AppHiding::hideOthers(::getpid()).empty());
        } // gone before a window manager could list it
        ::setenv("HOME", home.home().c_str(), 1);
        wm.emplace(std::vector<std::string> { "openbox" });
        // Managing from then on: the check window comes first, the client list once it has started.
        ASSERT_TRUE(waitFor([&] { return hasWindowManager() && hasClientList(); }));
        std::this_thread::sleep_for(300ms);
    }
    const xcb_window_t clock = start("xclock");
    const xcb_window_t logo = start("xlogo");
    const xcb_window_t eyes = start("xeyes");
    ASSERT_TRUE(clock && logo && eyes);
    // The user had minimised one already.
    AppHiding::hideAgain({ { eyes } });
    ASSERT_TRUE(waitFor([&] { return AppHiding::isIconified(eyes); }));

    auto groups = AppHiding::hideOthers(::getpid());
    auto has = [&](xcb_window_t w) {
        return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return std::find(g.begin(), g.end(), w) != g.end(); });
    };
    EXPECT_TRUE(has(clock));
    EXPECT_TRUE(has(logo));
    EXPECT_FALSE(has(eyes));
    for (const auto& g : groups)
        EXPECT_TRUE(waitFor([&] { return everyIconified(g, true); }));

    // Shown again meanwhile (by the user or the program): the second pass hides it again.
    xcb_map_window(c, logo);
    xcb_flush(c);
    ASSERT_TRUE(waitFor([&] { return !AppHiding::isIconified(logo); }));
    AppHiding::hideAgain(groups);
    EXPECT_TRUE(waitFor([&] { return AppHiding::isIconified(logo); }));

    AppHiding::restore(groups);
    EXPECT_TRUE(waitFor([&] { return !AppHiding::isIconified(clock) && !AppHiding::isIconified(logo); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(AppHiding::isIconified(eyes));

    // As if we were xclock: its own window stays.
    auto asClock = AppHiding::hideOthers(programs.front()->pid);
    for (const auto& g : asClock)
        EXPECT_EQ(std::find(g.begin(), g.end(), clock), g.end());
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(AppHiding::isIconified(clock));
    AppHiding::restore(asClock);
}

} // namespace
