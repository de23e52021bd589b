#pragma once
// The settings between runs: where the desktop comes from, what happens at the end, the show's
// switches, the note line, the catalogue search, the start button and the safety footnote. Every
// control writes its model member; a refresh puts the model's values back without telling the
// controls' callbacks, so a refresh never writes the model.

#include "Korvel/app/Model.h"

#include <QWidget>

namespace korvel {

class Buscador;
class ElidedLabel;
class FootnoteIcon;
class PanelButton;
class PanelSwitch;
class SegmentedPicker;
class TextLabel;

class SettingsView final : public QWidget {
public:
    SettingsView(Model& model, QWidget* parent = nullptr);
    void refresh();

    SegmentedPicker* sourcePicker() const { return m_source; }
    SegmentedPicker* modePicker() const { return m_mode; }
    PanelSwitch* skipSwitch() const { return m_skip; }
    PanelSwitch* windowSwitch() const { return m_windows; }
    PanelSwitch* catSwitch() const { return m_cat; }
    QWidget* archiveRow() const { return m_archiveRow; }
    const TextLabel* blurb() const { return m_blurb; }
    const TextLabel* noteLine() const { return m_note; }
    const TextLabel* footnoteText() const { return m_footnote; }
    PanelButton* startButton() const { return m_start; }
    Buscador* buscador() const { return m_buscador; }

private:
    Model& m_model;
    SegmentedPicker* m_source;
    SegmentedPicker* m_mode;
    TextLabel* m_blurb;
    QWidget* m_archiveRow;
    ElidedLabel* m_archivePath;
    PanelSwitch* m_skip;
    QWidget* m_skipRow;
    PanelSwitch* m_windows;
    PanelSwitch* m_cat;
    TextLabel* m_note;
    Buscador* m_buscador;
    PanelButton* m_start;
    FootnoteIcon* m_footIcon;
    TextLabel* m_footnote;
};

} // namespace korvel
