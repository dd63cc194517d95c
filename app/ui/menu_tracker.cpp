/*
 * Runs chosen menu items while their menu stays open, and reports right clicks on items. An event
 * filter sits on the menu bar and on the menus reached through it; watch() installs it, and added
 * actions extend it to new submenus. Clicks and Enter reach runKeptOpen, which asks the callback
 * and either triggers the item itself or leaves the event to Qt. Tags and hints are kept as
 * dynamic properties on the actions, so they need no table here.
 */
#include "app/ui/menu_tracker.h"

#include <QAction>
#include <QActionEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

namespace qv {

namespace {

constexpr const char* TagProperty = "Tag";
constexpr const char* HintProperty = "Hint";
constexpr const char* WatchedProperty = "qvMenuTracked";

} // namespace

void SetMenuTag(QAction* item, int tag) { item->setProperty(TagProperty, tag); }

int MenuTag(const QAction* item) { return item->property(TagProperty).toInt(); }

void SetMenuHint(QAction* item, const QString& hint) { item->setProperty(HintProperty, hint); }

QString MenuHint(const QAction* item) { return item->property(HintProperty).toString(); }

// Blanks are merged against the text built so far: in "a|!b" the "|" becomes a blank and the "!"
// is dropped after it, giving "a b". A separator at the start or end still leaves one blank.
QString MenuHintText(const QString& hint) {
    QString text;
    text.reserve(hint.size());
    for (QChar c : hint) {
        if (c == '|' || c == '!') c = ' ';
        if (c == ' ' && text.endsWith(' ')) continue;
        text += c;
    }
    return text;
}

MenuTracker::MenuTracker(QMenuBar* bar, CloseDecision closeNormally, QObject* parent)
    : QObject(parent), closeNormally_(std::move(closeNormally)) {
    watch(bar);
}

void MenuTracker::watch(QWidget* menuOrBar) {
    // The mark ends the walk at a menu that was already reached, for example through a second
    // action.
    if (menuOrBar->property(WatchedProperty).toBool()) return;
    menuOrBar->setProperty(WatchedProperty, true);
    menuOrBar->installEventFilter(this);
    // Submenus already in place send no ActionAdded event any more, so they are walked here.
    for (QAction* action : menuOrBar->actions())
        if (QMenu* sub = QMenu::menuInAction(action)) watch(sub);
}

bool MenuTracker::runKeptOpen(QMenu* menu, QAction* item) {
    // False hands the event back to Qt, which deals with separators, disabled items and items that
    // open a submenu in its usual way.
    if (!menu->isEnabled() || !item || item->isSeparator() || !item->isEnabled() || QMenu::menuInAction(item))
        return false;
    // Without a callback every menu closes normally.
    if (!closeNormally_ || closeNormally_(menu, item)) return false;
    // Triggering comes first, so the repaint shows the new check mark. The caller then returns
    // true to Qt, which keeps the menu from running the item a second time and closing.
    item->trigger();
    menu->update();
    return true;
}

bool MenuTracker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ActionAdded) {
        if (QMenu* sub = QMenu::menuInAction(static_cast<QActionEvent*>(event)->action())) watch(sub);
        // Not swallowed: the menu or bar must still handle its own new action.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && onRightClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint at = mouse->position().toPoint();
            QAction* item = nullptr;
            if (auto* menu = qobject_cast<QMenu*>(watched))
                item = menu->actionAt(at);
            else if (auto* bar = qobject_cast<QMenuBar*>(watched))
                item = bar->actionAt(at);
            // Swallowed on an item: a menu would otherwise run it as if it were left-clicked.
            if (item) {
                onRightClick(item);
                return true;
            }
        }
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    // New submenus and right clicks are handled above this line, so they work on the bar too and
    // with tracking switched off.
    if (!menu || !tracking_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        return runKeptOpen(menu, menu->actionAt(mouse->position().toPoint()));
    }
    case QEvent::MouseButtonDblClick: {
        // A double click comes as press, release, double click, release: on an option item the two
        // releases run it twice already, as two clicks would. Other items take it as a press.
        QAction* item = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        return item && closeNormally_ && !closeNormally_(menu, item);
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        // A key press has no position; the highlighted item takes the place of the clicked one.
        return runKeptOpen(menu, menu->activeAction());
    }
    default:
        return false;
    }
}

} // namespace qv
