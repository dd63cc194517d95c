// The main menu, its tracking and the small commands of the Help and File menus.
#include "app/ui/main_window.h"

#include "app/ui/file_menu_opens.h"
#include "app/ui/menu_items.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/user_prompts.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QSplashScreen>
#include <QToolBar>
#include <QTimer>
#include <QUrl>

namespace qv {

namespace {

// A lone Alt does not put the menu bar into keyboard mode: the window's keys belong to the model
// section, and a menu bar that takes them after a stray Alt swallows the user's next keys.
class NoAltMenuStyle : public QProxyStyle {
public:
    // Answers one hint itself and hands the rest to the base proxy style, so the bar keeps its
    // normal look and its other behaviour.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Milliseconds, as QTimer::singleShot takes them: the About picture closes itself after 20
// seconds.
constexpr int SplashMs = 20000;
constexpr const char* ManualFile = "Quarvelin_eng.pdf";

} // namespace

// Creates the actions first, then connects them, then hands the finished bar to the tracker and
// the Recent submenu to its file list. settingsPath_ is read here, so it has to be set before this
// runs, and applySettingsToMenus() can only follow it because it uses the actions made here.
void TripMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    // QWidget::setStyle does not take ownership, so the style is made a child of the bar and is
    // deleted with it.
    auto* style = new NoAltMenuStyle;
    style->setParent(bar);
    bar->setStyle(style);

    File1 = AddSubmenu(bar, "File", "File1");
    Openfile1 = AddMenuItem(File1, "Open file", "Openfile1");
    Datatextexcel1 = AddMenuItem(File1, "Import text/excel", "Datatextexcel1");
    SetMenuHint(Datatextexcel1,
                "Imports data from arbitrary multi-columns text/excel file|Data headers and units assigned in firsts rows of table.");
    Savefile1 = AddMenuItem(File1, "Save file", "Savefile1");
    Editfile1 = AddMenuItem(File1, "Edit file", "Editfile1");
    Recent1 = AddSubmenu(File1, "Recent", "Recent1");
    Exit1 = AddMenuItem(File1, "Exit", "Exit1");

    Options1 = AddSubmenu(bar, "Options", "Options1");
    Inversion1 = AddSubmenu(Options1, "Inversion", "Inversion1");
    Showprogress1 = AddMenuItem(Inversion1, "Show progress", "Showprogress1", true);
    Model1 = AddSubmenu(Options1, "Model", "Model1");
    N2Dmode1 = AddMenuItem(Model1, "2D mode", "N2Dmode1", true);
    Colorscaleauto1 = AddMenuItem(Model1, "Colorscale auto", "Colorscaleauto1", true);
    Setsurveylines1 = AddMenuItem(Options1, "Set survey lines", "Setsurveylines1");
    Boreholes1 = AddSubmenu(Options1, "Boreholes", "Boreholes1");
    CreateEditboreholedata1 = AddMenuItem(Boreholes1, "Create/Edit borehole data", "CreateEditboreholedata1");
    Loadboreholedata1 = AddMenuItem(Boreholes1, "Load borehole data", "Loadboreholedata1");
    Removeboreholedata1 = AddMenuItem(Boreholes1, "Remove borehole data", "Removeboreholedata1");

    Buffer1 = AddSubmenu(bar, "Buffer", "Buffer1");

    Help1 = AddSubmenu(bar, "Help", "Help1");
    About1 = AddMenuItem(Help1, "About", "About1");
    Context1 = AddMenuItem(Help1, "Manual", "Context1");
    Restartlibrary1 = AddMenuItem(Help1, "Restart library", "Restartlibrary1");
    Bingmapsapikey1 = AddMenuItem(Help1, "Bing maps api_key", "Bingmapsapikey1");

    // Switches and choices run without closing their menu.
    SetMenuTag(N2Dmode1, KeepMenuOpenTag);

    connect(Openfile1, &QAction::triggered, this, &TripMainForm::SpeedButton2Click);
    // The lambda drops the checked flag that triggered carries, so SpeedButton3Click runs with its
    // own defaults. The toolbar's save button calls it the same way.
    connect(Savefile1, &QAction::triggered, this, [this] { SpeedButton3Click(); });
    connect(Editfile1, &QAction::triggered, this, &TripMainForm::Editfile1Click);
    connect(Datatextexcel1, &QAction::triggered, this, &TripMainForm::Datatextexcel1Click);
    connect(Exit1, &QAction::triggered, this, &TripMainForm::Exit1Click);
    connect(Setsurveylines1, &QAction::triggered, this, &TripMainForm::Setsurveylines1Click);
    connect(CreateEditboreholedata1, &QAction::triggered, this, &TripMainForm::CreateEditboreholedata1Click);
    connect(Loadboreholedata1, &QAction::triggered, this, &TripMainForm::Loadboreholedata1Click);
    connect(Removeboreholedata1, &QAction::triggered, this, &TripMainForm::Removeboreholedata1Click);

    auto* toolbar = addToolBar("Main");
    toolbar->setObjectName("dfsToolBar1");
    QAction* open = toolbar->addAction("Open data", this, &TripMainForm::SpeedButton2Click);
    open->setObjectName("SpeedButton2");
    QAction* save = toolbar->addAction("Save data", this, [this] { SpeedButton3Click(); });
    save->setObjectName("SpeedButton3");
    connect(About1, &QAction::triggered, this, &TripMainForm::About1Click);
    connect(Context1, &QAction::triggered, this, &TripMainForm::Context1Click);
    connect(Restartlibrary1, &QAction::triggered, this, &TripMainForm::Restartlibrary1Click);
    connect(Bingmapsapikey1, &QAction::triggered, this, &TripMainForm::Bingmapsapikey1Click);
    // "2D mode" toggles its own check mark; the project carries it.
    connect(N2Dmode1, &QAction::toggled, this, [this](bool on) {
        // Unlike triggered, toggled is also emitted when code calls setChecked. If the project
        // already holds TwoDMode = true and the item is then checked to match, on equals the
        // stored value and the project is not marked as changed. This relies on the project's
        // value being stored before the check mark is set.
        if (appState_.project.TwoDMode == on) return; // set from a project or an open
        appState_.project.TwoDMode = on;
        MarkProjectChanged();
    });

    // Nothing in them works before data are loaded.
    Options1->setEnabled(false);
    Buffer1->setEnabled(false);

    // The predicate is true for items without the keep-open tag: "2D mode" gives false, "Open
    // file" gives true.
    menuTracker_ = new MenuTracker(
        bar, [](QMenu*, QAction* item) { return MenuTag(item) != KeepMenuOpenTag; }, this);

    fileMenuOpens_ = new TFileMenuOpens(this, settingsPath_);
    fileMenuOpens_->setOnAction([this](const QString& file) { FileMenuOpens1Action(file); });
    fileMenuOpens_->setMenus(Recent1);
}

// Copies one way, from the settings to the check marks. setChecked emits toggled but not
// triggered, so a handler that must react only to the user's click belongs on triggered.
void TripMainForm::applySettingsToMenus() {
    Showprogress1->setChecked(settings_.ShowProgress);
    Colorscaleauto1->setChecked(settings_.ColorScaleAuto);
}

// Paints the picture in memory and shows it without blocking, so the main window stays usable
// while it is up.
void TripMainForm::About1Click() {
    QPixmap picture(480, 240);
    picture.fill(QColor(32, 64, 112));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(28);
    painter.setFont(font);
    // The two texts share the 240-pixel height: this rectangle spans 0 to 180 and centres the name
    // near y = 90, while the version's starts at 120 and centres it near y = 180.
    painter.drawText(picture.rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, "Quarvelin");
    font.setPointSize(11);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(0, 120, 0, 0), Qt::AlignCenter,
                     tr("Version %1").arg(QApplication::applicationVersion()));
    // Painting has to finish before the splash screen takes its copy of the pixmap.
    painter.end();
    auto* splash = new QSplashScreen(picture);
    // The splash has no parent to delete it, so closing it must. A click on it only hides it; the
    // timer's close then frees it.
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // With the splash as context object, the timer does nothing if the splash is already gone.
    QTimer::singleShot(SplashMs, splash, &QWidget::close);
}

// Looks in the current directory first, then beside the program, and opens the first match with
// the desktop's own viewer. A manual in the working directory therefore takes precedence over the
// installed one.
void TripMainForm::Context1Click() {
    for (const QString& folder : {QDir::currentPath(), QApplication::applicationDirPath()}) {
        const QFileInfo manual(QDir(folder).filePath(ManualFile));
        if (manual.isFile()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(manual.absoluteFilePath()));
            return;
        }
    }
    prompts_->showMessage(QString("File not found - ") + ManualFile);
}

// close() sends the window a close event, so Exit follows the same path as the window's own close
// button.
void TripMainForm::Exit1Click() { close(); }

// The map service has no built-in address or key: this command sets both, the address first.
void TripMainForm::Bingmapsapikey1Click() {
    const auto address = prompts_->askText("Map server", "Map server address (https://...)", settings_.MapServerAddress, false);
    // Cancelling here leaves both the address and the key as they were.
    if (!address) return;
    settings_.MapServerAddress = address->trimmed();
    // The address is already stored at this point, so cancelling this second prompt keeps the new
    // address with the old key. MakeMapService() reads both each time it builds a client, so the
    // next map request uses them without a restart.
    if (const auto key = prompts_->askText("API_KEY", "API_KEY", settings_.MapServiceKey, true))
        settings_.MapServiceKey = *key;
}

} // namespace qv
