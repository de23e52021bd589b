#pragma once
// Pictures of the control panel in nine fixed states, drawn by the panel's own views from made-up
// models, for the documentation and for looking at the panel without running a clean.
//
// Each fixture is a Model filled through its ordinary setters (a fixture that continues the previous
// one keeps its model) and drawn at two pixels per point. Model::persists is switched off before the
// first model exists and stays off, so no fixture writes the user's settings. The fixtures that show a
// run share one simulation over the sample desktop (2560 × 1440 points, its first 30 items seen by the
// robot), never stepped, alive until the last picture is written.
//
// Main thread only, with a QApplication made (the panel is made of widgets; any platform, offscreen
// included).

#include <string>

namespace korvel::PanelShot {

// Writes the nine PNG files, each named "/panel_….png" appended to `folder` as given (the folder is
// not created). A picture that cannot be drawn or written is reported by one line on standard error
// and the others are still written; true when all nine were written. Nothing goes to standard output.
bool render(const std::string& folder);

} // namespace korvel::PanelShot
