// The command surface as a whole: the check marks that follow their settings each time their menu
// opens, and the final arrangement of the menus and the toolbar.
#include "app/ui/main_window.h"

#include "app/ui/menu_items.h"
#include "app/ui/menu_layout_pass.h"
#include "app/ui/menu_tracker.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace qv {

namespace {

// The toolbar's overflow button lists the commands that did not fit as a menu. The toolbar's own
// answer, expanding the bar in place, shows nothing in a window whose toolbar rows are full, so
// the commands past the window's edge could not be reached without widening the window. The
// toolbar switches its button between its own two ways as the window resizes, so the press is
// taken before the button sees it.
class OverflowMenu : public QObject {
public:
    OverflowMenu(QToolBar& toolbar, QToolButton& button) : QObject(&button), toolbar_(toolbar), button_(button) {
        menu_ = new QMenu(&button);
        menu_->setObjectName("ToolbarOverflowMenu");
        button.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) showMenu();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }

private:
    void showMenu() {
        menu_->clear();
        for (QAction* a : toolbar_.actions()) {
            const QWidget* shown = toolbar_.widgetForAction(a);
            // What the bar shows stays there; widgets cannot move into a menu.
            if (!a->isVisible() || (shown && !shown->isHidden()) || qobject_cast<QWidgetAction*>(a)) continue;
            if (!a->isSeparator())
                menu_->addAction(a);
            else if (!menu_->isEmpty() && !menu_->actions().constLast()->isSeparator())
                menu_->addSeparator();
        }
        if (menu_->isEmpty()) return;
        menu_->exec(button_.mapToGlobal(QPoint(0, button_.height())));
    }

    QToolBar& toolbar_;
    QToolButton& button_;
    QMenu* menu_ = nullptr;
};

} // namespace

void TripMainForm::createCommandSurfaceItems() {
    // Switches whose mark is the setting: the mark shows the setting whenever the menu opens (a
    // project or an open may have changed it), and a click changes the setting at once.
    connect(File1, &QMenu::aboutToShow, this, [this] {
        findremoteauto1->setChecked(appState_.form.MeshForMNOnly);
        Showdatafilter1->setChecked(appState_.form.ShowDataFilter);
    });
    connect(Inversion1, &QMenu::aboutToShow, this, [this] { Showprogress1->setChecked(settings_.ShowProgress); });
    connect(Showprogress1, &QAction::toggled, this, [this](bool on) { settings_.ShowProgress = on; });
    connect(Model1, &QMenu::aboutToShow, this, [this] {
        Colorscaleauto1->setChecked(settings_.ColorScaleAuto);
        N2Dmode1->setChecked(appState_.project.TwoDMode);
    });
    connect(Colorscaleauto1, &QAction::toggled, this, [this](bool on) { settings_.ColorScaleAuto = on; });
}

void TripMainForm::arrangeCommandSurface() {
    auto* toolbar = findChild<QToolBar*>("dfsToolBar1");
    ArrangeCommandSurface(*menuBar(), *toolbar);
    if (auto* more = toolbar->findChild<QToolButton*>("qt_toolbar_ext_button")) new OverflowMenu(*toolbar, *more);
    if (ComboBox2->toolTip().isEmpty()) ComboBox2->setToolTip("Right click for set window size");
}

} // namespace qv
