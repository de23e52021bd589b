#pragma once
// The screen list of the Qt application object, for Screens::all().

#include "Korvel/platform/Screens.h"

namespace korvel::Screens {

// The screens of the QGuiApplication, the primary one first; empty without one.
std::vector<Screen> ofGuiApplication();

// Makes Screens::all() answer with ofGuiApplication(). Call it once the QGuiApplication exists.
void useGuiApplication();

} // namespace korvel::Screens
