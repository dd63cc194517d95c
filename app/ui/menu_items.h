#pragma once

// Making the items of the main window's menus: every builder names its items with their designed
// object names through these, so the layout pass finds them.

#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace qv {

/// A new item at the end of `menu`; a check item when `checkable`.
QAction* AddMenuItem(QMenu* menu, const QString& caption, const char* name, bool checkable = false);
/// A new submenu at the end of `parent` (a menu bar or a menu).
QMenu* AddSubmenu(QWidget* parent, const QString& caption, const char* name);
/// The submenu `name` of `parent`; made at its end when no builder has made it yet. Menus that
/// several command sets fill ("Extra", "Cutting") are reached this way.
QMenu* SubmenuNamed(QMenu* parent, const QString& caption, const char* name);

} // namespace qv
