#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace qv {

/// The Tag of menu items that run while their menu stays open (switches and choices of settings),
/// so that a user can change several of them in one visit and watch their check marks change.
constexpr int KeepMenuOpenTag = 999;

void SetMenuTag(QAction* item, int tag);
/// 0 when the item has no tag.
int MenuTag(const QAction* item);

/// The hint of a menu item, shown in the help window when the user right-clicks the item.
void SetMenuHint(QAction* item, const QString& hint);
QString MenuHint(const QAction* item);
/// A hint as the help window shows it: every "|" and "!" becomes a blank and runs of blanks
/// become one blank ("Line search|used with|Occam" reads "Line search used with Occam").
QString MenuHintText(const QString& hint);

/// Lets chosen menu items run their command without closing the menu. Watches every menu under a
/// menu bar, including menus added later; a click or Enter on an item asks the decision callback,
/// which answers whether the menu closes as usual. When it does not, the tracker triggers the item
/// itself, swallows the event and repaints the menu in place.
class MenuTracker : public QObject {
    Q_OBJECT
public:
    /// Answers true to let the menu close normally.
    using CloseDecision = std::function<bool(QMenu* menu, QAction* item)>;

    /// Tracking starts switched on.
    MenuTracker(QMenuBar* bar, CloseDecision closeNormally, QObject* parent = nullptr);

    void setTracking(bool on) { tracking_ = on; }
    bool tracking() const { return tracking_; }

    /// Called with the item under a right click in a watched menu or on the menu bar. The click
    /// neither runs the item nor closes its menu.
    std::function<void(QAction* item)> onRightClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* menuOrBar);
    /// Runs `item` with the menu kept open when the decision says so; true when it did.
    bool runKeptOpen(QMenu* menu, QAction* item);

    CloseDecision closeNormally_;
    bool tracking_ = true;
};

} // namespace qv
