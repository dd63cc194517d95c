// The command surface as a whole: the check marks that follow their settings each time their menu
// opens, and the final arrangement of the menus and the toolbar.
#include "app/ui/trip_main_form.h"

#include "app/ui/menu_items.h"
#include "app/ui/menu_layout_pass.h"
#include "app/ui/menu_tracker.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace qv {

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
    ArrangeCommandSurface(*menuBar(), *findChild<QToolBar*>("dfsToolBar1"));
    if (ComboBox2->toolTip().isEmpty()) ComboBox2->setToolTip("Right click for set window size");
}

} // namespace qv
