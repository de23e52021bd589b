/*
 * Checks the screen list in its two states: empty until a source is installed, then filled from a
 * live QGuiApplication once useGuiApplication() has been called.
 */
#include "Korvel/platform/ScreensQt.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

namespace korvel {
namespace {

TEST(Screens, NoneWithoutAnApplication)
{
    EXPECT_TRUE(Screens::all().empty());
    Screen s = Screens::ofSize(800, 600);
    EXPECT_EQ(s.frame, (ScreenRect { 0, 0, 800, 600 }));
    EXPECT_EQ(s.primaryFrame, s.frame);
}

TEST(Screens, ThePrimaryScreenComesFirstInTopLeftCoordinates)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    int argc = 1;
    // Qt keeps using argc and argv for as long as the application lives, so they are writable
    // locals declared before app and outlive it.
    char name[] = "ScreensGuiTest";
    char* argv[] = { name, nullptr };
    QGuiApplication app(argc, argv);
    EXPECT_TRUE(Screens::all().empty()) << "the list before the GUI layer gives its own";
    Screens::useGuiApplication();
    auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    const Screen& first = screens.front();
    EXPECT_EQ(first.frame, first.primaryFrame);
    EXPECT_GT(first.frame.width, 0);
    EXPECT_GT(first.frame.height, 0);
    EXPECT_LE(first.visible.width, first.frame.width);
    EXPECT_LE(first.visible.height, first.frame.height);
    // app ends with this test, so the source that reads from it is taken out first.
    Screens::setSource(nullptr);
}

} // namespace
} // namespace korvel
