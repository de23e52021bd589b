// Marking a plain unmapped window as the stage, read back from the server: what a toolkit put into
// _NET_WM_STATE is kept, nothing is listed twice, and a window that does not exist is refused.

#include "Korvel/platform/WindowProperties.h"

#include "fixtures/x11/XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace korvel;

namespace {

TEST(WindowProperties, MergesTheStageStatesIntoWhatIsThere)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    XClient x;
    ASSERT_TRUE(x.ok());
    xcb_connection_t* c = x.conn();
    const xcb_window_t w = xcb_generate_id(c);
    // The window is never mapped, so the properties read back are those set through this
    // connection.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, x.root(), 0, 0, 640, 480, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t below = x.atom("_NET_WM_STATE_BELOW"), modal = x.atom("_NET_WM_STATE_MODAL");
    const xcb_atom_t before[] = { modal, below };
    // Stands in for a toolkit's earlier setting. The X server handles one connection's requests in
    // order, so these two atoms are in place before markAsStage runs.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, before);

    ASSERT_TRUE(WindowProperties::markAsStage(c, w, 640, 480));
    // The second call must add nothing: states already present may not appear twice.
    ASSERT_TRUE(WindowProperties::markAsStage(c, w, 640, 480));
    std::vector<std::string> state = x.atoms(w, "_NET_WM_STATE");
    // The order of the atoms carries no meaning, so it is sorted out of the comparison.
    std::sort(state.begin(), state.end());
    EXPECT_EQ(state, (std::vector<std::string> { "_NET_WM_STATE_BELOW", "_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_PAGER",
                                                 "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_STICKY" }));
    // One rectangle, x, y, width and height, covering the whole window.
    EXPECT_EQ(x.values(w, "_NET_WM_OPAQUE_REGION"), (std::vector<std::uint32_t> { 0, 0, 640, 480 }));
    // In EWMH a user time of 0 asks that the window not get the focus when it is mapped.
    EXPECT_EQ(x.values(w, "_NET_WM_USER_TIME"), std::vector<std::uint32_t> { 0 });
    auto a = x.attributes(w);
    ASSERT_TRUE(a);
    // The window must remain one that a window manager handles.
    EXPECT_FALSE(a->override_redirect);
    xcb_destroy_window(c, w);
    // Makes sure the server has destroyed the window before its id is tried again.
    x.sync();

    EXPECT_FALSE(WindowProperties::markAsStage(c, w, 640, 480)) << "a destroyed window";
    EXPECT_FALSE(WindowProperties::markAsStage(nullptr, w, 640, 480));
}

} // namespace
