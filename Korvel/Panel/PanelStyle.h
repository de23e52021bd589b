#pragma once
// The panel's look in one place: its colours (the dark appearance), its fonts at explicit sizes and
// its fixed measures. Sizes are in device-independent pixels (the points of the layout), so the panel
// is laid out alike at every device pixel ratio.

#include <QColor>
#include <QFont>

namespace korvel::PanelStyle {

// The warm yellow of the primary button, the robot's eye, the progress bar, links and the sample
// desk's safety icon.
inline QColor accent() { return QColor::fromRgbF(1.0f, 0.725f, 0.039f); }
// The support card and its star.
inline QColor amber() { return QColor::fromRgbF(0.98f, 0.72f, 0.2f); }
// The window's background: white 0.09.
inline QColor background() { return QColor::fromRgbF(0.09f, 0.09f, 0.09f); }
// Text colours of the dark appearance.
inline QColor primaryText() { return QColor(255, 255, 255, 217); }
inline QColor secondaryText() { return QColor(235, 235, 245, 153); }
// The platform's standard orange in the dark appearance: warnings, notes, failed results.
inline QColor orange() { return QColor(255, 159, 10); }
inline QColor white(float level, float opacity = 1.0f) { return QColor::fromRgbF(level, level, level, opacity); }

enum class Weight { regular, medium, semibold };
// The system font at `pixels` device-independent pixels.
QFont font(double pixels, Weight weight = Weight::regular);

inline constexpr int panelWidth = 372;

} // namespace korvel::PanelStyle
