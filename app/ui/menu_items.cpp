/*
 * Creates menu items and submenus, each appended to its parent under an object name, so that
 * SubmenuNamed can find an earlier submenu again instead of making a second one.
 */
#include "app/ui/menu_items.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace qv {

QAction* AddMenuItem(QMenu* menu, const QString& caption, const char* name, bool checkable) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(checkable);
    return item;
}

QMenu* AddSubmenu(QWidget* parent, const QString& caption, const char* name) {
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(name);
    if (auto* bar = qobject_cast<QMenuBar*>(parent))
        bar->addMenu(menu);
    else
        static_cast<QMenu*>(parent)->addMenu(menu);
    return menu;
}

QMenu* SubmenuNamed(QMenu* parent, const QString& caption, const char* name) {
    // Direct children only: an equally named menu deeper down is not taken. AddSubmenu makes
    // `parent` the QObject parent, so its menus are found here.
    if (auto* menu = parent->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly)) return menu;
    return AddSubmenu(parent, caption, name);
}

} // namespace qv
