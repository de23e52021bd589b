#pragma once
// The application object the offline tools paint with, for tests that call them in process
// (offscreen: these tests never need a display).

namespace korvel::offlinetest {

void ensureGui();

} // namespace korvel::offlinetest
