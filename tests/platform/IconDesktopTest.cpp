// Which desktop draws the icons: the table from the desktop window's owner and XDG_CURRENT_DESKTOP,
// and the owner read from a real desktop window on an X server of the test's own.

#include "Korvel/platform/IconDesktop.h"

#include "fixtures/DesktopSession.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace korvel {
namespace {

// One row of the decision table. An empty owner means that no desktop window was found, which is
// not the same as an owner whose names are all empty.
struct DetectionCase {
    const char* label;
    std::optional<DesktopOwner> owner;
    const char* xdg;
    IconDesktop expected;
};

// Every owner built here has the same pid, so the cases differ only in their names.
DesktopOwner owner(const char* program, const char* instance, const char* cls)
{
    return DesktopOwner {program, instance, cls, 4242};
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, GivesTheBackEnd)
{
    const DetectionCase& c = GetParam();
    EXPECT_EQ(IconDesktops::choose(c.owner, c.xdg), c.expected)
        << c.label << ": got " << IconDesktops::name(IconDesktops::choose(c.owner, c.xdg));
}

// The rows show the order of the decision. Without a desktop window the result is store, whatever
// the session. A known owner wins over the session, so caja under XFCE is still caja. An unknown
// owner leaves the choice to the session, where each name in a list counts: Budgie:GNOME gives
// nautilus. If neither helps, the result is unsupported.
INSTANTIATE_TEST_SUITE_P(
    Owners, Detection,
    ::testing::Values(
        DetectionCase {"no desktop window, in any session", std::nullopt, "MATE", IconDesktop::store},
        DetectionCase {"no desktop window, no session", std::nullopt, "", IconDesktop::store},
        DetectionCase {"caja on MATE", owner("caja", "desktop_window", "Caja"), "MATE", IconDesktop::caja},
        DetectionCase {"caja started by hand elsewhere", owner("caja", "desktop_window", "Caja"), "XFCE", IconDesktop::caja},
        DetectionCase {"nemo-desktop on Cinnamon", owner("nemo-desktop", "nemo-desktop", "Nemo-desktop"), "X-Cinnamon", IconDesktop::nemo},
        DetectionCase {"old nautilus desktop", owner("nautilus", "desktop_window", "Nautilus"), "GNOME", IconDesktop::nautilus},
        DetectionCase {"the desktop-icons shell extension", owner("gjs", "ding", "com.rastersoft.ding"), "ubuntu:GNOME", IconDesktop::nautilus},
        DetectionCase {"xfdesktop", owner("xfdesktop", "xfdesktop", "Xfdesktop"), "XFCE", IconDesktop::xfce},
        DetectionCase {"pcmanfm-qt on LXQt", owner("pcmanfm-qt", "pcmanfm-qt", "pcmanfm-qt"), "LXQt", IconDesktop::lxqt},
        DetectionCase {"pcmanfm on LXDE", owner("pcmanfm", "pcmanfm", "Pcmanfm"), "LXDE", IconDesktop::lxde},
        DetectionCase {"class alone, no pid", DesktopOwner {"", "desktop_window", "Caja", std::nullopt}, "", IconDesktop::caja},
        DetectionCase {"unknown owner on MATE", owner("python3", "desk", "Desk"), "MATE", IconDesktop::caja},
        DetectionCase {"unknown owner on Cinnamon", owner("python3", "desk", "Desk"), "X-Cinnamon", IconDesktop::nemo},
        DetectionCase {"unknown owner, list of sessions", owner("python3", "desk", "Desk"), "Budgie:GNOME", IconDesktop::nautilus},
        DetectionCase {"unknown owner on XFCE", owner("python3", "desk", "Desk"), "XFCE", IconDesktop::xfce},
        DetectionCase {"unknown owner on LXQt", owner("python3", "desk", "Desk"), "LXQt", IconDesktop::lxqt},
        DetectionCase {"plasmashell on KDE", owner("plasmashell", "plasmashell", "plasmashell"), "KDE", IconDesktop::unsupported},
        DetectionCase {"unknown owner, no session", owner("", "", ""), "", IconDesktop::unsupported}));

TEST(IconDesktop, NamesRoundTripAndTheOverrideChoosesWithoutLooking)
{
    for (IconDesktop d : {IconDesktop::store, IconDesktop::caja, IconDesktop::nemo, IconDesktop::nautilus, IconDesktop::xfce,
                          IconDesktop::lxqt, IconDesktop::lxde, IconDesktop::unsupported})
        EXPECT_EQ(IconDesktops::fromName(IconDesktops::name(d)), d);
    // Names are matched with their exact case, so the window class Caja is not a valid override.
    EXPECT_EQ(IconDesktops::fromName("Caja"), std::nullopt);

    TempHome home; // sets the override to "store"
    EXPECT_EQ(IconDesktops::detect(), IconDesktop::store);
    ::setenv(IconDesktops::overrideVariable, "xfce", 1);
    // No desktop window exists in this test, so the result can only come from the override.
    EXPECT_EQ(IconDesktops::detect(), IconDesktop::xfce);
}

// Looks up an atom by name and creates it if the server doesn't have it yet. The reply is
// allocated by xcb and has to be freed; a failed request gives XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

TEST(IconDesktop, ReadsTheOwnerOfARealDesktopWindow)
{
    std::string why;
    if (!DesktopSession::available({}, why))
        GTEST_SKIP() << why;
    TempHome home;
    DesktopSession session(DesktopSession::x);
    ASSERT_TRUE(session.ok());
    // The empty server is checked first, so that the owner found later can only come from the
    // window made below.
    EXPECT_EQ(IconDesktops::desktopWindowOwner(), std::nullopt) << "a bare X server has no desktop window";
    EXPECT_EQ(IconDesktops::choose(IconDesktops::desktopWindowOwner(), "MATE"), IconDesktop::store);

    xcb_connection_t* c = xcb_connect(session.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1600, 900, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t type = intern(c, "_NET_WM_WINDOW_TYPE"), desktop = intern(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // The window type is what marks this as a desktop window; the property is a list of 32-bit
    // atoms, here with one element.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &desktop);
    // Using the test's own process gives a pid that surely exists and whose executable name is
    // known.
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // WM_CLASS holds two strings one after the other, instance and class, each ended by a null.
    // sizeof counts both nulls, 14 + 1 + 4 + 1 = 20 bytes; strlen would stop after the instance
    // and lose the class.
    static const char cls[] = "desktop_window\0Caja";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof cls, cls);
    xcb_map_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: all of it is done

    auto found = IconDesktops::desktopWindowOwner();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, static_cast<std::int64_t>(::getpid()));
    // The name has 24 characters, more than the 15 that Linux keeps as a process's short name, so
    // it has to come from the executable itself.
    EXPECT_EQ(found->program, "platform_IconDesktopTest") << "the executable behind the pid";
    EXPECT_EQ(found->wmInstance, "desktop_window");
    EXPECT_EQ(found->wmClass, "Caja");
    // The program is this test and the session is empty, so the window's class alone leads to
    // caja.
    EXPECT_EQ(IconDesktops::choose(found, ""), IconDesktop::caja);

    ::unsetenv(IconDesktops::overrideVariable);
    EXPECT_EQ(IconDesktops::detect(), IconDesktop::store) << "no finder handed over: no desktop window is looked for";
    // detect() looks for a window only through a function handed to it. With the same window still
    // on screen, the result changes from store to caja.
    IconDesktops::useDesktopWindowFinder(&IconDesktops::desktopWindowOwner);
    EXPECT_EQ(IconDesktops::detect(), IconDesktop::caja);
    // The finder is shared by the whole process and is taken back so that it doesn't affect later
    // calls.
    IconDesktops::useDesktopWindowFinder(nullptr);

    xcb_unmap_window(c, w);
    // Another round trip: the server has to have handled the unmapping before the owner is asked
    // for again.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(IconDesktops::desktopWindowOwner(), std::nullopt) << "an unmapped desktop window draws nothing";
    xcb_disconnect(c);
}

} // namespace
} // namespace korvel
