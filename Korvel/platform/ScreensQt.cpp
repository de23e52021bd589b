/*
 * Builds the list from Qt's screens on each call and plugs that builder into Screens as its
 * source.
 */
#include "Korvel/platform/ScreensQt.h"

#include <QGuiApplication>
#include <QScreen>

namespace korvel::Screens {

namespace {

ScreenRect rectOf(const QRect& r) { return { double(r.x()), double(r.y()), double(r.width()), double(r.height()) }; }

} // namespace

std::vector<Screen> ofGuiApplication()
{
    std::vector<Screen> out;
    // The instance may be null or a plain QCoreApplication; the cast gives null for both.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return out;
    QList<QScreen*> screens = QGuiApplication::screens();
    // Moves the primary to the front wherever Qt lists it, without listing it twice.
    screens.removeAll(primary);
    screens.prepend(primary);
    const ScreenRect primaryFrame = rectOf(primary->geometry());
    for (QScreen* s : screens)
        out.push_back({ rectOf(s->geometry()), primaryFrame, rectOf(s->availableGeometry()) });
    return out;
}

void useGuiApplication() { setSource(&ofGuiApplication); }

} // namespace korvel::Screens
