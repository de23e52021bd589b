/*
 * Holds one process-wide source function and asks it anew on every call, keeping no list of its
 * own.
 */
#include "Korvel/platform/Screens.h"

#include <atomic>

namespace korvel::Screens {

namespace {

std::atomic<Source> installed { nullptr };

} // namespace

std::vector<Screen> all()
{
    // Loaded once, so the null check and the call see the same pointer.
    Source source = installed.load();
    return source ? source() : std::vector<Screen> {};
}

void setSource(Source source) { installed.store(source); }

Screen ofSize(double width, double height)
{
    ScreenRect r { 0, 0, width, height };
    return { r, r, r };
}

} // namespace korvel::Screens
