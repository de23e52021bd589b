/*
 * Makes a font of the default family, rounding the size because setPixelSize takes an int: 12.5
 * becomes 13.
 */
#include "Korvel/Panel/PanelStyle.h"

namespace korvel::PanelStyle {

QFont font(double pixels, Weight weight)
{
    QFont f;
    f.setPixelSize(static_cast<int>(pixels + 0.5));
    switch (weight) {
    case Weight::regular: f.setWeight(QFont::Normal); break;
    case Weight::medium: f.setWeight(QFont::Medium); break;
    case Weight::semibold: f.setWeight(QFont::DemiBold); break;
    }
    return f;
}

} // namespace korvel::PanelStyle
