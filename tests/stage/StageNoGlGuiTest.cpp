// A session whose window system offers no OpenGL at all (Qt's X11 platform with its GL integration
// switched off, as on a server without GLX or EGL): the stage reports it to the caller as a failure
// with a readable reason, opens no window and does not crash. Its own process, because the choice is
// made once, when the application object starts.

#include "Korvel/stage/StageView.h"

#include "fixtures/x11/XSession.h"
#include "stage/support/StageSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

using namespace korvel;

namespace {

const bool noGl = [] {
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    return true;
}();

TEST(StageWithoutGl, IsAFailureForTheCallerNotACrash)
{
    ASSERT_TRUE(noGl);
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    stagetest::ensureGui();
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "not on X11";
    XClient x;
    ASSERT_TRUE(x.ok());
    const std::size_t before = x.stacking().size();

    auto made = StageView::create(nullptr);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message(), "no hay OpenGL utilizable en esta pantalla");
    EXPECT_TRUE(QGuiApplication::allWindows().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(x.stacking().size(), before);
}

} // namespace
