// The main window's web services (news, update check, messages, the server choice), its small
// windows (project information, help hints, picture settings, corners, buffer sections, survey
// layout, slice depths), video recording and the "zipped" box of the save dialog.
#include "app/ui/main_window.h"

#include "app/project_summary.h"
#include "app/web_services.h"
#include "app/ui/buffer_sections_dialog.h"
#include "app/ui/help_info_window.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/picture_corners_dialog.h"
#include "app/ui/picture_settings_dialog.h"
#include "app/ui/project_information_dialog.h"
#include "app/ui/record_video_window.h"
#include "app/ui/send_message_dialog.h"
#include "app/ui/surfer_slices_dialog.h"
#include "app/ui/survey_layout_window.h"
#include "app/ui/user_prompts.h"
#include "view3d/ui/chart3d.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace qv {

namespace {

// The two project types of the save dialog, the ones the "zipped" box applies to.
constexpr int ProjectSaveTypes = 2;

/// The web services' questions and messages through the main window's prompts; pages open in the
/// desktop's browser.
class MainWindowWebUi : public WebServicesUi {
public:
    explicit MainWindowWebUi(UserPrompts& prompts) : prompts_(prompts) {}
    void showMessage(const QString& text) override { prompts_.showMessage(text); }
    bool askYesNo(const QString& question) override { return prompts_.askYesNo(question); }
    void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }

private:
    UserPrompts& prompts_; // borrowed
};

} // namespace

// Runs once the prompts, the menu tracker and the Options and Help menus with "Restart library"
// exist, since all of them are used here. Actions are created before their hints and connections,
// which take the pointers as they are at that moment.
void TripMainForm::createShellServices() {
    webUi_ = std::make_unique<MainWindowWebUi>(*prompts_);
    // Takes *webUi_, so the line above has to come first.
    webServices_ = new WebServices(settings_, settingsPath_, "quarvelin/" + QApplication::applicationVersion(),
                                   *webUi_, this);

    // The small windows live as long as the main window, in the order the program makes them.
    prntset_ = std::make_unique<Tprntset>(this);
    bufffrm_ = std::make_unique<Tbufffrm>(this);
    xyzrect_ = std::make_unique<Txyzrect>(this);
    hlpfrm_ = std::make_unique<Thlpfrm>(this);
    msjfrm_ = std::make_unique<Tmsjfrm>(this);
    prjinf_ = std::make_unique<Tprjinf>(this);
    // Evaluated when the window asks, not now, so the summary describes the survey loaded at that
    // time.
    prjinf_->surveyInfo = [this] {
        return QString::fromStdString(SurveySummaryText(appState_.survey, appState_.mesh));
    };
    prjinf_->geographyInfo = [this] { return SurveyGeographyText(); };
    srffrm_ = std::make_unique<Tsrffrm>(this);
    frm2dlines_ = std::make_unique<Tfrm2dlines>(this);

    // Kept as a function member that Createvideo1Click calls through, so the way a file is chosen
    // can be exchanged without touching the video window. An empty string means that no file was
    // chosen.
    videoFileDialog = [this](const QString& suggested) {
        QString file = fileChosenAs(QFileDialog::getSaveFileName(this, "Record video", suggested, "AVI files (*.avi)"),
                                    "Record video", FileUse::Write)
                           .value_or(QString());
        // Only a name without any suffix is completed: "run1" becomes "run1.avi", while "run1.mp4"
        // stays as typed. The empty result of a cancelled dialog must not turn into ".avi".
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) file += ".avi";
        return file;
    };

    // "Options": project information; "Import/Export": video and picture settings.
    Projectinformation1 = new QAction("Project information", Options1);
    Projectinformation1->setObjectName("Projectinformation1");
    // Puts the item at the top of the menu. For an empty menu value(0) gives a null pointer, and
    // insertAction then appends.
    Options1->insertAction(Options1->actions().value(0), Projectinformation1);
    ImportExport1 = Options1->addMenu("Import/Export");
    ImportExport1->setObjectName("ImportExport1");
    Createvideo1 = ImportExport1->addAction("Create video");
    Createvideo1->setObjectName("Createvideo1");
    Outputsettings1 = ImportExport1->addAction("Output settings");
    Outputsettings1->setObjectName("Outputsettings1");

    // "Help": Server and Check for updates before "Restart library"; news and messages at the end.
    Server1 = new QMenu("Server", Help1);
    Server1->setObjectName("Server1");
    Help1->insertMenu(Restartlibrary1, Server1);
    Checkforupdates1 = new QAction("Check for updates ", Help1);
    Checkforupdates1->setObjectName("Checkforupdates1");
    // Each insertion lands directly before "Restart library", so inserting this one second places
    // it below Server.
    Help1->insertAction(Restartlibrary1, Checkforupdates1);
    Shownews1 = Help1->addAction("Show news");
    Shownews1->setObjectName("Shownews1");
    Shownews1->setCheckable(true);
    Sendmessagetous1 = Help1->addAction("Send message to us");
    Sendmessagetous1->setObjectName("Sendmessagetous1");

    // The texts set here are what ShowMenuHint reads back from the clicked item; an item without
    // one shows no hint.
    SetMenuHint(Projectinformation1, "Company, client, territory and other texts of the project");
    SetMenuHint(Createvideo1, "Records the model view|into an AVI file");
    SetMenuHint(Outputsettings1, "Scales and resolution|of pictures");
    SetMenuHint(Checkforupdates1, "Compares this version|with the newest download");
    SetMenuHint(Shownews1, "Shows news of the program|once at start");
    SetMenuHint(Sendmessagetous1, "Sends a short message|to the makers of the program");

    connect(Projectinformation1, &QAction::triggered, this, &TripMainForm::Projectinformation1Click);
    connect(Createvideo1, &QAction::triggered, this, &TripMainForm::Createvideo1Click);
    connect(Outputsettings1, &QAction::triggered, this, &TripMainForm::Outputsettings1Click);
    connect(Checkforupdates1, &QAction::triggered, this, &TripMainForm::Checkforupdates1Click);
    connect(Shownews1, &QAction::triggered, this, &TripMainForm::Shownews1Click);
    connect(Sendmessagetous1, &QAction::triggered, this, &TripMainForm::Sendmessagetous1Click);
    // The list is rebuilt at each opening, so the check marks follow the address in use at that
    // moment.
    connect(Server1, &QMenu::aboutToShow, this, &TripMainForm::fillServerMenu);
    // Brings the check mark in line with the setting again, whatever has changed the setting since
    // the last opening.
    connect(Help1, &QMenu::aboutToShow, this, [this] { Shownews1->setChecked(settings_.NewsShow); });
    Shownews1->setChecked(settings_.NewsShow);
    fillServerMenu();

    // A right click on a menu item travels from the tracker through ShowMenuHint to the hint
    // window.
    menuTracker_->onRightClick = [this](QAction* item) { ShowMenuHint(item); };
    StatusPanel(3)->setText("Use right click on mainmenu for hints");
}

void TripMainForm::fillServerMenu() {
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // refilling does not pile up handlers.
    Server1->clear();
    for (const QString& address : settings_.ServerChoices) {
        QAction* item = Server1->addAction(address);
        item->setCheckable(true);
        // Both sides are reduced by BaseAddress before comparing, so two spellings with the same
        // base count as equal. The items form no exclusive group: the tick is right again after
        // the next refill.
        item->setChecked(BaseAddress(address) == BaseAddress(settings_.ServerAddress));
        // The choice is written to the settings file at close.
        connect(item, &QAction::triggered, this, [this, address] { settings_.ServerAddress = address; });
    }
    // A disabled line tells why there is nothing to choose.
    if (settings_.ServerChoices.isEmpty()) Server1->addAction("No server configured")->setEnabled(false);
}

void TripMainForm::ShowMenuHint(QAction* item) {
    const QString hint = item ? MenuHint(item) : QString();
    if (!hint.isEmpty()) hlpfrm_->showHint(MenuHintText(hint));
}

void TripMainForm::Projectinformation1Click() {
    if (appState_.model.ModelNodes.empty()) return;
    arofstrM& texts = appState_.survey.ProjectTexts;
    // The list is only ever lengthened: missing texts become empty ones, and entries beyond
    // TextCount are kept. This makes the indexing in both loops below valid.
    if (texts.size() < static_cast<std::size_t>(Tprjinf::TextCount)) texts.resize(Tprjinf::TextCount);
    QStringList shown;
    for (int i = 0; i < Tprjinf::TextCount; ++i) shown << QString::fromStdString(texts[i]);
    prjinf_->setTexts(shown);
    prjinf_->exec();
    // The result of exec is not looked at, so edits are taken over however the window was closed.
    const QStringList edited = prjinf_->texts();
    // Compared with the strings that were shown, so opening and closing the window without an edit
    // does not mark the project changed.
    if (edited == shown) return;
    for (int i = 0; i < Tprjinf::TextCount; ++i) texts[i] = edited[i].toStdString();
    MarkProjectChanged();
}

void TripMainForm::Shownews1Click() {
    // The setting leads and the check mark follows. It is written to the settings file at once,
    // unlike the server choice.
    settings_.NewsShow = !settings_.NewsShow;
    Shownews1->setChecked(settings_.NewsShow);
    WriteNewsShow(settingsPath_, settings_.NewsShow);
}

void TripMainForm::Sendmessagetous1Click() {
    if (!webServices_->chatConfigured()) {
        prompts_->showMessage(ChatNotConfiguredText);
        return;
    }
    msjfrm_->setEdits(ReadMessagingEdits(settingsPath_));
    const bool send = msjfrm_->exec() == QDialog::Accepted;
    const MessagingEdits edits = msjfrm_->edits();
    // Saved before the two tests below, so the typed entries survive both a closed window and a
    // refused email address.
    WriteMessagingEdits(settingsPath_, edits);
    // Closing the window keeps what was typed but sends nothing.
    if (!send) return;
    if (!IsEmailAcceptable(edits.email)) {
        prompts_->showMessage("No email!");
        return;
    }
    webServices_->SendChatLines(ChatLinesOfMessage(webServices_->programName, edits, msjfrm_->messageText()));
}

void TripMainForm::Checkforupdates1Click() {
    const QString server = BaseAddress(settings_.ServerAddress);
    if (server.isEmpty()) {
        prompts_->showMessage(ServerNotConfiguredText);
        return;
    }
    // The modification time of the running program's file is handed over as the date of this
    // installation.
    webServices_->CheckForUpdates(server + "/wfiles/Quarvelin.zip",
                                  QFileInfo(QApplication::applicationFilePath()).lastModified());
}

void TripMainForm::Outputsettings1Click() { prntset_->exec(); }

// The 3D model view, at its size rounded down to even numbers (the video's frame size).
QImage TripMainForm::videoFrame() {
    if (!Chart3) return QImage();
    // Clearing the lowest bit rounds down to even: a view of 801 by 600 gives a frame of 800 by
    // 600.
    return Chart3->renderToImage(Chart3->width() & ~1, Chart3->height() & ~1);
}

void TripMainForm::Createvideo1Click() {
    // At most one video window exists. The pointer is both the window and the sign that it is
    // open, so a second click only brings it to the front.
    if (vidfrm_) {
        vidfrm_->raise();
        vidfrm_->activateWindow();
        return;
    }
    vidfrm_ = new Tvidfrm(*prompts_, this);
    vidfrm_->move(50, 50);
    vidfrm_->grabFrame = [this] { return videoFrame(); };
    // Looks up videoFileDialog at the time of the call, so a function put there later is used too.
    vidfrm_->chooseFile = [this](const QString& suggested) { return videoFileDialog(suggested); };
    // The view turns while the window is open; its rotation button stops and restarts it.
    vidfrm_->setRotationTimer(Timer3);
    connect(vidfrm_, &Tvidfrm::closedWithState, this, [this] {
        Timer3->stop();
        // The signal comes from the window itself, so it is deleted later from the event loop and
        // not in the middle of its own call. Resetting the pointer lets the next click make a new
        // window.
        vidfrm_->deleteLater();
        vidfrm_ = nullptr;
    });
    // Shown without blocking, so the main window stays usable during recording; this is why the
    // clean-up hangs on a signal.
    vidfrm_->show();
    Timer3->start();
}

void TripMainForm::SaveDialog1Show(QFileDialog& dialog) {
    // The system's own dialog has no Qt layout to add a panel to, so Qt's dialog has to be chosen
    // before the layout is asked for below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* panel = new QWidget(&dialog);
    panel->setObjectName("chb1");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox("zipped", panel);
    // SaveDialog1Close finds the box by this name; both have to change together.
    box->setObjectName("chb");
    box->setChecked(saveZipped_);
    row->addWidget(box);
    row->addStretch();
    // Along the dialog's bottom edge; the dialog grows by the panel's height.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    const QStringList filters = dialog.nameFilters();
    auto SaveDialog1TypeChange = [panel, filters](const QString& filter) {
        const qsizetype type = filters.indexOf(filter);
        // With two project types the positions 0 and 1 show the box and 2 hides it. An unknown
        // filter gives -1 and hides it as well.
        panel->setVisible(type >= 0 && type < ProjectSaveTypes);
    };
    connect(&dialog, &QFileDialog::filterSelected, panel, SaveDialog1TypeChange);
    // The signal reports only later choices, so the filter selected at the start is applied by
    // hand.
    SaveDialog1TypeChange(dialog.selectedNameFilter());
}

void TripMainForm::SaveDialog1Close(const QFileDialog& dialog) {
    // Remembers the tick for the next save dialog, even if the panel was hidden by the chosen
    // type. Without the box the earlier choice stays. The dialog must still exist, as it owns the
    // box.
    if (const auto* box = dialog.findChild<QCheckBox*>("chb")) saveZipped_ = box->isChecked();
}

} // namespace qv
