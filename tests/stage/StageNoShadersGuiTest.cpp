// A build whose resources are missing (here an empty resources folder): the renderer cannot read
// its shaders, and the stage reports that as a failure the user can read, with the renderer's own
// words kept after it, and leaves no window. Its own process, because the resource folder is chosen
// from the environment before anything is drawn.

#include "Korvel/stage/StageView.h"

#include "fixtures/TempHome.h"
#include "stage/support/StageSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

using namespace korvel;

namespace {

TEST(StageWithoutShaders, SaysInSpanishWhyItCannotStart)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    TempDir empty;
    ::setenv("PLUMETA_RESOURCES_DIR", empty.path().c_str(), 1);
    stagetest::ensureGui();

    auto made = StageView::create(nullptr);
    ASSERT_FALSE(made.ok());
    const std::string message = made.error().message();
    EXPECT_EQ(message.rfind("no se ha podido preparar el dibujo del escenario (", 0), 0u) << message;
    EXPECT_NE(message.find("shader"), std::string::npos) << message;
    QCoreApplication::processEvents();
    for (QWindow* w : QGuiApplication::allWindows())
        EXPECT_FALSE(w->isVisible()) << "a window was left on the screen";
}

} // namespace
