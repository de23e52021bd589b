/*
 * Holds both menus as constant row tables and builds the toolkit objects from them. fillMenu()
 * turns rows into menu items, and installShortcuts() turns the application rows that have a key
 * into shortcuts. Both pass the row's action to the caller's callback, so that value is the link
 * between a title and its effect.
 */
#include "Korvel/app/Menus.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QWidget>

#include <array>

namespace korvel {

namespace {

using A = MenuAction;

constexpr std::array appRows {
    MenuRow { A::about, "Acerca de Plumeta" },
    MenuRow { A::catalogo, "Catálogo: ¿dónde está…?", 'k' },
    MenuRow { A::alinea, "Alinear el escritorio" },
    MenuRow { A::archivo, "Elegir carpeta del archivo…" },
    MenuRow { A::masInventos, "Más inventos gratis de Grupo Bravel" },
    MenuRow { A::separator, "" },
    MenuRow { A::hide, "Ocultar Plumeta", 'h' },
    MenuRow { A::separator, "" },
    MenuRow { A::quit, "Salir de Plumeta", 'q' },
};

constexpr std::array statusRows {
    MenuRow { A::about, "Acerca de Plumeta" },
    MenuRow { A::showPanel, "Mostrar Plumeta" },
    MenuRow { A::catalogo, "Catálogo: ¿dónde está…?" },
    MenuRow { A::alinea, "Alinear el escritorio" },
    MenuRow { A::archivo, "Elegir carpeta del archivo…" },
    MenuRow { A::masInventos, "Más inventos gratis de Grupo Bravel" },
    MenuRow { A::stop, "Parar y dejar el escritorio como estaba" },
    MenuRow { A::separator, "" },
    MenuRow { A::quit, "Salir", 'q' },
};

// 'k' becomes "Ctrl+K", the portable form that QKeySequence parses.
QKeySequence sequence(char key)
{
    return QKeySequence(QString("Ctrl+%1").arg(QChar(key).toUpper()));
}

} // namespace

std::span<const MenuRow> applicationMenu()
{
    return appRows;
}

std::span<const MenuRow> statusMenu()
{
    return statusRows;
}

QString menuText(const MenuRow& row)
{
    QString text = QString::fromUtf8(row.title.data(), static_cast<qsizetype>(row.title.size()));
    // Qt takes a single ampersand as a mnemonic mark and would not show it; doubled, it appears as
    // itself.
    text.replace("&", "&&");
    if (row.key)
        text += "\t" + sequence(row.key).toString(QKeySequence::NativeText);
    return text;
}

void fillMenu(QMenu& menu, std::span<const MenuRow> rows, const std::function<void(MenuAction)>& trigger)
{
    for (const auto& row : rows) {
        // Handled before an action is made, since a separator has no title, key or callback.
        if (row.action == A::separator) {
            menu.addSeparator();
            continue;
        }
        QAction* item = menu.addAction(menuText(row));
        auto action = row.action;
        // The callback and the action are captured by copy: the parameter and the loop variable
        // are gone when the item fires. With the menu as context, the connection ends when the
        // menu is destroyed.
        QObject::connect(item, &QAction::triggered, &menu, [trigger, action] { trigger(action); });
    }
}

void installShortcuts(QWidget& owner, const std::function<void(MenuAction)>& trigger)
{
    // Walks the application rows alone. The status rows repeat 'q', and with two application-wide
    // shortcuts on the same keys Qt reports an ambiguity instead of activating either.
    for (const auto& row : appRows) {
        if (!row.key)
            continue;
        auto* shortcut = new QShortcut(sequence(row.key), &owner);
        shortcut->setContext(Qt::ApplicationShortcut);
        auto action = row.action;
        QObject::connect(shortcut, &QShortcut::activated, &owner, [trigger, action] { trigger(action); });
    }
}

} // namespace korvel
