#pragma once
// The two menus of the application: the application menu (offered from the panel, since Linux has
// no global menu bar) and the tray icon's status menu. Both are data tables that the builder walks,
// so the tests check the very rows the menus are made of.
//
// Keys: the application menu's "k", "h" and "q" work with Ctrl everywhere in the application; they
// are installed once as application-wide shortcuts by the controller (installShortcuts()), and the
// menus only show them, so that no key is claimed twice.

#include <QKeySequence>
#include <QString>

#include <functional>
#include <span>
#include <string_view>

class QMenu;
class QObject;
class QWidget;

namespace korvel {

enum class MenuAction { about, showPanel, catalogo, alinea, archivo, masInventos, stop, hide, quit, separator };

struct MenuRow {
    MenuAction action;
    std::string_view title; // empty for a separator
    char key = 0;           // with Ctrl; 0 for none
};

std::span<const MenuRow> applicationMenu();
std::span<const MenuRow> statusMenu();

// The entry's text: the title, with "&" escaped, and the shortcut after a tab (shown in the
// shortcut column, claimed by nobody).
QString menuText(const MenuRow& row);

// Fills `menu` with the rows; each item calls `trigger` with its action.
void fillMenu(QMenu& menu, std::span<const MenuRow> rows, const std::function<void(MenuAction)>& trigger);

// The application menu's keys as application-wide shortcuts on `owner` (a window of the
// application); each calls `trigger` with its action.
void installShortcuts(QWidget& owner, const std::function<void(MenuAction)>& trigger);

} // namespace korvel
