#pragma once
// The panel's header: the robot, the product's title with a subtitle (the robot's status while a
// run is on the stage, the tagline otherwise), the information button between runs or the sound
// button during one, and the button that offers the application menu (there is no global menu bar
// on Linux).

#include "Korvel/app/Model.h"

#include <QWidget>

#include <functional>

namespace korvel {

class ElidedLabel;
class GlyphButton;

class PanelHeader final : public QWidget {
public:
    PanelHeader(Model& model, QWidget* parent = nullptr);
    void refresh();

    // Asked for by the menu button, with the point below it on the screen.
    std::function<void(const QPoint& globalPos)> menuAsked;

    GlyphButton* infoButton() const { return m_info; }
    GlyphButton* soundButton() const { return m_sound; }
    GlyphButton* menuButton() const { return m_menu; }
    const ElidedLabel* subtitleLabel() const { return m_subtitle; }

private:
    Model& m_model;
    ElidedLabel* m_subtitle;
    GlyphButton* m_info;
    GlyphButton* m_sound;
    GlyphButton* m_menu;
};

} // namespace korvel
