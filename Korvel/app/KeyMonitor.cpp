/*
 * Sees key events before their target does and asks the hooks whether to pass them on, swallow
 * them or act. For a key it claims, the shortcut override is accepted first, the press that
 * follows may call a hook, and the release is swallowed.
 */
#include "Korvel/app/KeyMonitor.h"

#include <QKeyEvent>

namespace korvel {

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    if (!m_hooks.stageUp || !m_hooks.stageUp())
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool applying = m_hooks.applying && m_hooks.applying();
    const bool ours = applying || key == Qt::Key_Escape || key == Qt::Key_Space;
    if (!ours)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Accepted: the key comes as a key press (swallowed below) instead of firing a shortcut.
        event->accept();
        return true;
    }
    // Auto-repeat is swallowed without acting, so holding Space toggles the pause once.
    if (type == QEvent::KeyPress && !applying && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        if (key == Qt::Key_Escape && m_hooks.escape)
            m_hooks.escape();
        else if (key == Qt::Key_Space && m_hooks.space)
            m_hooks.space();
    }
    return true;
}

} // namespace korvel
