#pragma once
// The Qt application object the offline benchmarks need for the renderer's text and the sprites:
// on the display when there is one, else on the offscreen platform.

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

namespace korvel::benchgui {

inline void ensure()
{
    if (QCoreApplication::instance())
        return;
    if (!std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_offline";
    static char* argv[] = { name, nullptr };
    new QGuiApplication(argc, argv);
}

} // namespace korvel::benchgui
