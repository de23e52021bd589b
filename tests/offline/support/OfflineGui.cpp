/*
 * Creates one QGuiApplication on the first call and leaves it alive for the process; later calls
 * find it and return.
 */
#include "offline/support/OfflineGui.h"

#include <QGuiApplication>

#include <cstdlib>

namespace korvel::offlinetest {

void ensureGui()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because Qt keeps referring to argc and argv after construction.
    static int argc = 1;
    static char name[] = "offline-tests";
    static char* argv[] = { name, nullptr };
    new QGuiApplication(argc, argv);
}

} // namespace korvel::offlinetest
