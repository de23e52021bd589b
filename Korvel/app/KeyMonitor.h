#pragma once
// The application-wide key monitor: while a run is on the stage, Escape stops it and Space pauses
// and resumes the robot, whichever window has the focus; while file operations are applying every
// key is swallowed, shortcuts included. With no run on the stage every key reaches the focused
// control unchanged (a text field of the catalogue search gets its blanks).
//
// Keys are told apart by Qt key, not by keyboard layout. A swallowed Space is swallowed on release
// too: a focused button clicks when Space is released, and it must never click.

#include <QObject>

#include <functional>

namespace korvel {

class KeyMonitor final : public QObject {
public:
    struct Hooks {
        std::function<bool()> stageUp;   // a run is on the stage
        std::function<bool()> applying;  // file operations or icon moves are in progress
        std::function<void()> escape;    // stop the run and restore the desktop view
        std::function<void()> space;     // pause or resume (does nothing without a simulation)
    };

    explicit KeyMonitor(Hooks hooks, QObject* parent = nullptr) : QObject(parent), m_hooks(std::move(hooks)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Hooks m_hooks;
};

} // namespace korvel
