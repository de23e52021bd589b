// The X11 window list against real windows on the test's X server: the test maps its own windows with
// chosen sizes, owners and opacities and reads them back.

#include "Korvel/platform/WindowList.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <string>

using namespace korvel::WindowList;

namespace {

// Fixture with its own X connection, apart from the code under test, which finds the server
// through DISPLAY. Windows go into `made`, which lets ours() pick them out of everything on the
// server and TearDown destroy them.
class XWindows : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves `conn` null; the test body does not run, but TearDown still does
        // and checks for that.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server";
        conn = xcb_connect(nullptr, &screenNumber);
        // xcb_connect returns a connection object even when it fails, so the error state has to be
        // asked for.
        ASSERT_FALSE(xcb_connection_has_error(conn));
        // The atoms are requested in one batch; the replies call collects them and frees the
        // cookies.
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn, &ewmh);
        ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr));
        const char name[] = "_NET_WM_WINDOW_OPACITY";
        // X names are counted, not terminated, so the closing NUL is left out of the length. The 0
        // lets the server create the atom if nobody has used the name yet.
        auto* reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof name - 1, name), nullptr);
        opacityAtom = reply->atom;
        std::free(reply);
    }

    void TearDown() override
    {
        if (!conn)
            return;
        for (xcb_window_t w : made)
            xcb_destroy_window(conn, w);
        // Sends the queued destroy requests and waits until they are handled, so the next test
        // does not find these windows in the list.
        sync();
        // Frees what the EWMH struct holds; the connection itself is closed separately, after
        // this.
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(conn);
    }

    // Creates and maps a borderless top-level window. Owner and opacity are set before the map
    // request, so they are there when the window first shows; without a value the property is left
    // out altogether. The requests are only queued here, and sync(), which ours() calls first,
    // pushes them through.
    xcb_window_t make(int x, int y, int w, int h, std::optional<std::uint32_t> pid, std::optional<double> opacity = {})
    {
        xcb_screen_t* screen = ewmh.screens[screenNumber];
        xcb_window_t id = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        if (pid)
            xcb_ewmh_set_wm_pid(&ewmh, id, *pid);
        if (opacity) {
            // Opacity is a 32-bit fraction of full scale. 0.25 gives 1073741823.75, cut to
            // 1073741823, so it reads back very slightly low; 1.0 gives exactly 4294967295.
            std::uint32_t v = static_cast<std::uint32_t>(*opacity * 4294967295.0);
            xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, opacityAtom, XCB_ATOM_CARDINAL, 32, 1, &v);
        }
        xcb_map_window(conn, id);
        made.push_back(id);
        return id;
    }

    // Our requests are processed before anything another connection asks afterwards.
    void sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

    // Our windows in the list. A window manager maps and stacks windows when it gets round to it, so
    // this waits (up to two seconds) until `ready` holds for the list.
    std::vector<Record> ours(const std::function<bool(const std::vector<Record>&)>& ready = {})
    {
        sync();
        std::vector<Record> mine;
        for (int attempt = 0; attempt < 100; ++attempt) {
            mine.clear();
            // Keeps the order of onScreen(), front to back, which the tests rely on when they
            // index the result.
            for (const Record& r : onScreen())
                if (std::find(made.begin(), made.end(), r.id) != made.end())
                    mine.push_back(r);
            if (!ready || ready(mine))
                break;
            // 100 rounds of 20 ms make the two seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // After a timeout this is the last list read, whether `ready` held or not, so callers
        // still have to assert what they waited for.
        return mine;
    }
    // Holds for n windows or more; an exact count is up to the caller's own assertion.
    static std::function<bool(const std::vector<Record>&)> count(std::size_t n)
    {
        return [n](const std::vector<Record>& v) { return v.size() >= n; };
    }
    static std::function<bool(const std::vector<Record>&)> frontIs(xcb_window_t w)
    {
        // The list may still be empty on early attempts, so that is checked before front().
        return [w](const std::vector<Record>& v) { return !v.empty() && v.front().id == w; };
    }

    // An EWMH window manager is running (it keeps the stacking list).
    bool managed()
    {
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_stacking_reply(&ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, screenNumber), &list, nullptr))
            return false;
        // Only the presence of the list matters, so its contents are released at once.
        xcb_ewmh_get_windows_reply_wipe(&list);
        return true;
    }

    // Stays null when SetUp skips, which is how TearDown knows there is nothing to release.
    xcb_connection_t* conn = nullptr;
    int screenNumber = 0;
    xcb_ewmh_connection_t ewmh {};
    xcb_atom_t opacityAtom = XCB_ATOM_NONE;
    std::vector<xcb_window_t> made;
    // Only has to differ from the test's own process id; no test starts such a process.
    const std::uint32_t otherPid = static_cast<std::uint32_t>(::getpid()) + 1;
};

} // namespace

TEST_F(XWindows, ListsMappedWindowsFrontToBackWithTheirProperties)
{
    // A new X window goes on top of its siblings, so making them in this order stacks them from
    // back to front.
    xcb_window_t back = make(100, 80, 640, 400, otherPid);
    xcb_window_t middle = make(300, 200, 500, 300, static_cast<std::uint32_t>(::getpid()), 0.25);
    xcb_window_t front = make(50, 500, 300, 200, std::nullopt, 1.0);

    std::vector<Record> got = ours(count(3));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, front);
    EXPECT_EQ(got[1].id, middle);
    EXPECT_EQ(got[2].id, back);

    // A window manager may place the window and frame it; without one it is where it was made.
    EXPECT_EQ(got[2].bounds.width >= 640 && got[2].bounds.height >= 400, true);
    if (!managed()) {
        EXPECT_EQ(got[2].bounds, (PixelRect {100, 80, 640, 400}));
    }
    EXPECT_EQ(got[2].pid, std::optional<std::int64_t>(otherPid));
    // No property means no value, which is kept apart from an explicit 1.0, as in got[0] below.
    EXPECT_FALSE(got[2].opacity);
    EXPECT_TRUE(got[2].viewable);
    EXPECT_TRUE(got[2].ordinary);

    EXPECT_EQ(got[1].pid, std::optional<std::int64_t>(::getpid()));
    ASSERT_TRUE(got[1].opacity);
    // The tolerance covers the fraction cut off when make() turned 0.25 into an integer.
    EXPECT_NEAR(*got[1].opacity, 0.25, 1e-6);

    EXPECT_FALSE(got[0].pid);
    ASSERT_TRUE(got[0].opacity);
    EXPECT_DOUBLE_EQ(*got[0].opacity, 1.0);
}

TEST_F(XWindows, RaisingAWindowMovesItToTheFront)
{
    xcb_window_t a = make(0, 0, 400, 300, otherPid);
    xcb_window_t b = make(50, 50, 400, 300, otherPid);
    // Waits until b is in front first, so that a reaching the front later can only come from the
    // raise.
    ASSERT_EQ(ours(frontIs(b)).front().id, b);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(conn, a, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    EXPECT_EQ(ours(frontIs(a)).front().id, a);
}

TEST_F(XWindows, UnmappedAndOverrideRedirectWindowsAreNotUsable)
{
    xcb_window_t hidden = make(0, 0, 400, 300, otherPid);
    // A window manager maps it on request; unmapping before that would not withdraw it.
    ours([hidden](const std::vector<Record>& v) {
        return std::any_of(v.begin(), v.end(), [hidden](const Record& r) { return r.id == hidden && r.viewable; });
    });
    // X keeps an unmapped window in existence, so without a window manager it is still listed,
    // only not viewable.
    xcb_unmap_window(conn, hidden);
    xcb_screen_t* screen = ewmh.screens[screenNumber];
    xcb_window_t popup = xcb_generate_id(conn);
    const std::uint32_t overrideRedirect = 1;
    // Override-redirect is set at creation, before mapping, so a window manager leaves the pop-up
    // alone from the start.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, popup, screen->root, 10, 10, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(conn, popup);
    // Created without make(), so it has to be recorded by hand for ours() and TearDown.
    made.push_back(popup);
    xcb_window_t dock = make(0, 0, 400, 300, otherPid);
    // The type is set after make() has already asked for the mapping, so the window may briefly
    // look ordinary; the wait below therefore also requires usable() to be empty.
    xcb_ewmh_set_wm_window_type(&ewmh, dock, 1, &ewmh._NET_WM_WINDOW_TYPE_DOCK);

    // Without a window manager all three are listed and marked; a window manager lists only the
    // windows it manages, so the hidden one and the pop-up do not appear at all.
    const std::size_t listed = managed() ? 1 : 3;
    std::vector<Record> got = ours([listed](const std::vector<Record>& v) {
        // An exact count, because under a window manager the wait is also for the hidden window to
        // drop out of the list.
        return v.size() == listed && usable(v, ScreenFrame {}, ::getpid()).empty();
    });
    EXPECT_EQ(got.size(), managed() ? 1u : 3u);
    for (const Record& r : got) {
        if (r.id == hidden)
            EXPECT_FALSE(r.viewable);
        else
            EXPECT_FALSE(r.ordinary) << r.id;
    }
    EXPECT_TRUE(usable(got, ScreenFrame {}, ::getpid()).empty());
}

TEST_F(XWindows, UsableOnScreenKeepsOtherProcessesLargeOpaqueWindowsInPoints)
{
    // At the two pixels per point used below, 800 × 600 becomes 400 × 300 points. Each of the
    // other three windows breaks one rule: own process, opacity 0.3, or a width of 200 pixels,
    // which is only 100 points.
    xcb_window_t kept = make(200, 100, 800, 600, otherPid);
    xcb_window_t mine = make(300, 150, 800, 600, static_cast<std::uint32_t>(::getpid()));
    xcb_window_t seeThrough = make(400, 200, 800, 600, otherPid, 0.3);
    xcb_window_t narrow = make(500, 250, 200, 600, otherPid);
    // Under a window manager the windows settle (placed, framed) a moment after they appear.
    std::vector<Record> records = ours(count(4));
    // Two equal readings in a row count as settled. After 50 rounds the test goes on with the
    // latest one.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<Record> again = ours(count(4));
        if (again == records)
            break;
        records = again;
    }
    ASSERT_EQ(records.size(), 4u);

    const ScreenFrame screen {100, 50, 2};
    // Works from the bounds read back, not from those asked for, so it also fits windows that a
    // manager has moved. For `kept` unmoved: (200 - 100) / 2 = 50 and (100 - 50) / 2 = 25. An
    // unknown id gives default bounds.
    auto converted = [&](xcb_window_t id) {
        for (const Record& r : records)
            if (r.id == id)
                return Bounds {(r.bounds.x - 100) / 2.0, (r.bounds.y - 50) / 2.0, r.bounds.width / 2.0, r.bounds.height / 2.0};
        return Bounds {};
    };
    // Reads the window list afresh, so its bounds agree with `records` only once the windows stand
    // still.
    std::vector<Bounds> got = usableOnScreen(screen);
    // Looks for single entries instead of comparing whole lists, since other programs may have
    // windows on the same server.
    auto listed = [&](Bounds b) { return std::find(got.begin(), got.end(), b) != got.end(); };
    EXPECT_TRUE(listed(converted(kept)));
    EXPECT_FALSE(listed(converted(mine)));
    EXPECT_FALSE(listed(converted(seeThrough)));
    EXPECT_FALSE(listed(converted(narrow)));
    if (!managed()) {
        EXPECT_EQ(converted(kept), (Bounds {50, 25, 400, 300}));
    }
}

// Uses no fixture, as it must run without a server.
TEST(WindowListNoServer, EmptyWithoutAnXServer)
{
    const char* saved = std::getenv("DISPLAY");
    // Copied, because the pointer from getenv may no longer be valid once the environment changes.
    std::string keep = saved ? saved : "";
    ::unsetenv("DISPLAY");
    EXPECT_TRUE(onScreen().empty());
    ::setenv("DISPLAY", ":987", 1);
    EXPECT_TRUE(usableOnScreen(ScreenFrame {}).empty());
    // The environment belongs to the whole process and the X tests read DISPLAY, so it is put
    // back, including the case where it was not set.
    if (saved)
        ::setenv("DISPLAY", keep.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}
