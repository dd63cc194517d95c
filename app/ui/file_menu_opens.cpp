/*
 * Shows a recent-files list as items inside a menu that also holds other items. Each setter and
 * AddFile changes its value and then calls RebuildMenu, which drops the items it made last time
 * and inserts new ones from the list. A process-wide set of instance numbers gives each live
 * object its own settings section and item names.
 */
#include "app/ui/file_menu_opens.h"

#include "platform/file_names.h"

#include <QAction>
#include <QMenu>

#include <set>

namespace qv {

namespace {

// Live instances by number: a new one takes the smallest free number, so a window created again
// finds its own list.
std::set<int>& liveInstances() {
    static std::set<int> numbers;
    return numbers;
}

// Takes the lowest number not in use: with 1 and 3 live, the next instance gets 2. The destructor
// frees the number again.
int takeInstanceNumber() {
    int n = 1;
    while (liveInstances().count(n)) ++n;
    liveInstances().insert(n);
    return n;
}

} // namespace

// The initialisers depend on each other: the number gives the suffix and the suffix the section
// name, so the members must stay declared in this order.
TFileMenuOpens::TFileMenuOpens(QObject* owner, const QString& settingsPath)
    : QObject(owner), instance_(takeInstanceNumber()), suffix_(instance_ == 1 ? QString() : QString::number(instance_)),
      files_(settingsPath, "FileOpen" + suffix_) {}

TFileMenuOpens::~TFileMenuOpens() { liveInstances().erase(instance_); }

void TFileMenuOpens::setOnAction(Action action) {
    onAction_ = std::move(action);
    RebuildMenu();
}

void TFileMenuOpens::setMenus(QMenu* menu) {
    menus_ = menu;
    RebuildMenu();
}

void TFileMenuOpens::setMenuIndex(int index) {
    menuIndex_ = index;
    RebuildMenu();
}

void TFileMenuOpens::setNumbers(int numbers) {
    files_.SetNumbers(numbers);
    RebuildMenu();
}

void TFileMenuOpens::AddFile(const QString& name) {
    files_.AddFile(name);
    RebuildMenu();
}

void TFileMenuOpens::RebuildMenu() {
    // An item already destroyed along with its menu reads as null here, and deleting null does
    // nothing.
    for (const QPointer<QAction>& item : items_) delete item.data();
    items_.clear();
    if (!menus_) return;
    for (const auto& [key, path] : files_.ShownFiles()) {
        // Counts the items inserted so far, so they follow each other in list order from
        // menuIndex_ on.
        const int position = menuIndex_ + static_cast<int>(items_.size());
        const QList<QAction*> existing = menus_->actions();
        if (position > existing.size()) break;
        const QString name = "FileOpen" + suffix_ + QString::number(key);
        // Skips a file whose item name is already taken by a direct child of the menu.
        if (menus_->findChild<QAction*>(name, Qt::FindDirectChildrenOnly)) continue;
        auto* item = new QAction(shownFileName(path), menus_);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, [this, path] {
            if (onAction_) onAction_(path);
        });
        menus_->insertAction(position < existing.size() ? existing[position] : nullptr, item);
        items_.append(item);
    }
}

} // namespace qv
