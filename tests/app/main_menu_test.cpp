// The main window's command surface against the designed menus and toolbar, written out here by
// hand: every menu's captions and object names in order with its separators, the toolbar from left
// to right with its quoted hints, and the rules that hold for every item.
#include "app/main_menu_layout.h"
#include "app/ui/menu_layout_pass.h"
#include "app/ui/menu_tracker.h"
#include "tests/app/grid_survey_text.h"
#include "tests/support/event_settle.h"
#include "tests/app/main_window_fixture.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <set>

namespace qv::test {
namespace {


// One expected entry, for the menus and the toolbar alike. In a toolbar row `caption` is compared
// with the button's tool tip, not with its text.
struct Row {
    const char* name; ///< "-" for a separator
    const char* caption;
};

// Captions as they stand before any menu opens (several openers rewrite theirs).
const std::map<std::string, std::vector<Row>>& designedMenus() {
    // Keyed by the menu's object name, with "MainMenu1" standing for the menu bar. The map sorts
    // its keys, so the order of the menus here means nothing; the order inside each vector is what
    // gets compared. A submenu with a key of its own also needs its row in the parent: "Norm1" is
    // a row of "Smoothness1" and a key with three rows. Captions are compared exactly, so trailing
    // blanks as in "Dec factor " count.
    static const std::map<std::string, std::vector<Row>> menus{
        {"MainMenu1",
         {{"File1", "File"}, {"Options1", "Options"}, {"imelapse1", "Time lapse"}, {"Buffer1", "Buffer"},
          {"Help1", "Help"}}},
        {"File1",
         {{"Userdata1", "Create survey"},
          {"Changearray1", "Change array"},
          {"N3Dsequences1", "3D sequencer"},
          {"Openfile1", "Open file"},
          {"Datatextexcel1", "Import text/excel"},
          {"findremoteauto1", "Mesh for MN only"},
          {"Showdatafilter1", "Show data filter"},
          {"Savefile1", "Save file"},
          {"Editfile1", "Edit file"},
          {"Printpreview1", "Print preview"},
          {"Recent1", "Recent"},
          {"-", ""},
          {"Exit1", "Exit"}}},
        {"Options1",
         {{"Qualitycontrolmodule1", "Quality control module"},
          {"Projectinformation1", "Project information"},
          {"Newmodel2", "Mesh constructor"},
          {"Programsetup1", "Program setup"},
          {"Setsurveylines1", "Set survey lines"},
          {"Inversion1", "Inversion"},
          {"Data1", "Data"},
          {"Model1", "Model"},
          {"Cutting1", "Cutting"},
          {"ImportExport1", "Import/Export"},
          {"Boreholes1", "Boreholes"},
          {"Extra1", "Extra"}}},
        {"Inversion1",
         {{"Wholemodelinv1", "Whole model inv"},
          {"Setaprioriboundaries1", "Set apriori boundaries"},
          {"Showprogress1", "Show progress"},
          {"Optimization1", "Optimization"},
          {"Resolution1", "Resolution"},
          {"Smoothness1", "Smoothness"},
          {"Crossgradient1", "Cross-gradient"},
          {"Water1", "Underwater options"}}},
        {"Optimization1",
         {{"Dampingoptimization1", "Line search"},
          {"Decfactor1", "Dec factor "},
          {"Legthstep1", "Length-step"},
          {"Preconditioner1", "Preconditioner"},
          {"Limbasedinv1", "Lim based inv"},
          {"Layeredterm1", "Layered term"}}},
        {"Resolution1",
         {{"none1", "none"}, {"x11", "x 1"}, {"x21", "x 2"}, {"x41", "x 4"}, {"Logkoeff1", "LinLog factor"}}},
        {"Smoothness1",
         {{"Median1", "Median"},
          {"Startmodel1", "Start model"},
          {"Previous1", "Previous"},
          {"Norm1", "Norm"},
          {"Diagonalfilter1", "Diagonal filter"},
          {"L2smooth1", "L2 smooth"},
          {"Robust1", "Robust"}}},
        {"Norm1", {{"L01", "L0"}, {"L11", "L1"}, {"L21", "L2"}}},
        {"Crossgradient1",
         {{"Pushingfactor1", "Pushing factor"},
          {"Offlayersnum1", "Off layers num"},
          {"CCcriteria1", "CC criteria"},
          {"IPdata1", "IP data"},
          {"iGNmethod1", "Reduced IP"}}},
        {"Water1",
         {{"Resistivity1", "Resistivity"},
          {"Invert1", "Invert"},
          {"Sublayersnumber1", "Sublayers number"},
          {"Waterlevel1", "Water level"}}},
        {"Data1",
         {{"Pseudosection1", "Pseudosection"},
          {"Graphicsplot1", "Graphics plot"},
          {"-", ""},
          {"N3DpseudosectionON1", "Contour map"},
          {"Pointmap1", "Point map"},
          {"N3Dpseudosection1", "3D pseudosection"},
          {"-", ""},
          {"Observed1", "Observed data"},
          {"Calculateddata1", "Calculated data"},
          {"Datamisfit1", "Data misfit"},
          {"-", ""},
          {"Apparentresistivity1", "Apparent resistivity"},
          {"Resistance1", "Resistance"},
          {"Pointposition1", "Point position"},
          {"Normedres1", "ABMN normed"},
          {"Typegraphics1", "Type graphics"},
          {"-", ""},
          {"Errorgates1", "Error gates"},
          {"IPunits1", "IP units"}}},
        {"Pointposition1", {{"N3electrodes1", "3 electrodes"}, {"N4electrodes1", "4 electrodes"}}},
        {"N3electrodes1", {{"PP22", "(M+N)/2"}, {"CPP31", "(A+M)/2"}}},
        {"N4electrodes1", {{"Auto1", "Auto"}, {"PP21", "MN/2"}, {"CCPP41", "AB-O-MN"}}},
        {"Typegraphics1", {{"IsoCC1", "Iso-AB"}, {"IsoPP1", "Iso-MN"}, {"Isopsz1", "Iso-psz"}}},
        {"IPunits1", {{"Percent1", "Percent"}, {"mVV1", "mV/V"}, {"Misfitinpercents1", "Misfit in percents"}}},
        {"Model1",
         {{"Block1", "Block-section"},
          {"Smoothsection1", "Smooth section"},
          {"N2Dmode1", "2D mode"},
          {"Plane1", "Plane"},
          {"Hipsogram1", "Model histogram"},
          {"Colorscaleauto1", "Colorscale auto"},
          {"Setcolorscale1", "Copy colorscale"},
          {"Set1Dmodel1", "Set 1D model"},
          {"MFfactordisplay1", "MF factor display"},
          {"imelapsesummury1", "Timelapse summary"},
          {"Colecolemodel1", "Cole-cole model"}}},
        {"Plane1", {{"XZ1", "XZ"}, {"YZ1", "YZ"}, {"XY1", "XY"}, {"-", ""}, {"Autosize1", "Autosize"}}},
        {"Colecolemodel1",
         {{"Chargeability1", "Chargeability"}, {"imeconstant1", "Time constant"}, {"Cexponent1", "C exponent"}}},
        {"Cutting1",
         {{"Cutanglex1", "Cut angle X"},
          {"CutangleY1", "Cut angle Y"},
          {"Surveycontour1", "Survey contour"},
          {"Userpolygon1", "User polygon"},
          {"-", ""},
          {"Groupsblankcells1", "Groups cutted off cells"},
          {"Blankingcut1", "Blanking cut"}}},
        {"ImportExport1",
         {{"Background2D1", "Background 2D"},
          {"Background3D1", "Background 3D"},
          {"Importmod3d1", "Build-in mod3d"},
          {"Exportmod3d1", "Export mod3d"},
          {"Importmod2d1", "Build-in mod2d's"},
          {"Exportmod2d1", "Export mod2d"},
          {"Exportlinetow2d1", "Export line to w2d"},
          {"Load2Dmodel1", "Plot MOD2D model"},
          {"Createvideo1", "Create video"},
          {"Saverotations1", "Save rotations"},
          {"Saveslides1", "Save slides"},
          {"Save3Dimage1", "Save 3D image"},
          {"Outputsettings1", "Output settings"},
          {"ExporttoParaview1", "Export to Paraview"},
          {"Drawtosurfer1", "Draw to surfer"},
          {"Drawtovoxler1", "Draw to voxler"},
          // Added here: the folder of the outside programs' scripts as those programs see it.
          {"Windowspathoftheexportfolder1", "Windows path of the export folder"}}},
        {"Background2D1", {{"Loadbackground1", "Load background"}, {"Removecurrent1", "Remove current"}}},
        {"Background3D1",
         {{"Loadbackground2", "Load background"},
          {"Loadbingmap1", "Load bingmap"},
          {"Removebackground1", "Remove background"}}},
        {"Boreholes1",
         {{"CreateEditboreholedata1", "Create/Edit borehole data"},
          {"Loadboreholedata1", "Load borehole data"},
          {"Removeboreholedata1", "Remove borehole data"},
          {"Setcolumnswidth1", "Set column's width"},
          {"Editpositions1", "Edit positions"}}},
        {"Extra1",
         {{"Processrepeats1", "Process repeats"},
          {"Removedatawithbigmisfit1", "Remove data with big misfit"},
          {"Getsyntheticforbigmisfit1", "Get synthetic for big misfit"},
          {"Removeunstablerecords1", "Remove unstable records"},
          {"Removemaskedrecords1", "Remove masked records"},
          {"Setuserweights1", "Set user weights"},
          {"Editremoteelectrodes1", "Edit remote electrodes"},
          {"Remotetoinfinite1", "Remote to infinite "},
          {"Makeallfinite1", "Make all finite"},
          {"EMcouplingremoval1", "EM coupling removal"},
          {"Copycalctomeasured1", "Copy calc to measured"}}},
        {"imelapse1",
         {{"Channels1", "Channels"},
          {"Channelplot1", "Channel plot"},
          {"imelapseinversion1", "Time lapse inversion"},
          {"Colecoleinversion1", "Cole-cole inversion"},
          {"Nextfromprevious1", "Next from previous"},
          {"Maxiternumbfornext1", "Max iter numb for next"},
          {"Clearall1", "Clear all models"}}},
        {"Buffer1",
         {{"Model11", "Model 1"},
          {"Model21", "Model 2"},
          {"Model31", "Model 3"},
          {"Model41", "Model 4"},
          {"-", ""},
          {"Open1", "Open"},
          {"Onlycurrent1", "Only current "}}},
        {"Help1",
         {{"About1", "About"},
          {"Context1", "Manual"},
          {"Server1", "Server"},
          {"Checkforupdates1", "Check for updates "},
          {"Restartlibrary1", "Restart library"},
          {"Bingmapsapikey1", "Bing maps api_key"},
          {"Shownews1", "Show news"},
          {"Sendmessagetous1", "Send message to us"}}},
    };
    return menus;
}

/// The toolbar from left to right: object name and quoted hint ("-": a separator).
const std::vector<Row>& designedToolbar() {
    // Hints are compared character by character, including line breaks and the leading blank of "
    // Paste 2D model section".
    static const std::vector<Row> bar{
        {"SpeedButton2", "Open data"},
        {"SpeedButton3", "Save data"},
        {"-", ""},
        {"SpeedButton4", "Program setup"},
        {"SpeedButton1", "Data editor"},
        {"-", ""},
        {"SpeedButton9", "3D settings submenu"},
        {"SpeedButton23", "Go to previous 2D section along current cut direction."},
        {"SpeedButton24", "Go to next 2D section along current cut direction."},
        {"abcToolbarButton2", "Copy 2D section model (current cut)"},
        {"abcToolbarButton3", " Paste 2D model section(to active cut)\n[Right click] for options"},
        {"-", ""},
        {"SpeedButton6", "Calculates forward problem"},
        {"abcToolbarButton1", "Start inversion\nBe sure that resistivity modelling \nmade before IP inversion! "},
        {"-", ""},
        {"SpeedButton5", "Resistivity mode"},
        {"SpeedButton7", "Chargeability mode\nBe sure Resistivity Modelling is made first before this step."},
    };
    return bar;
}

// The name under which an action appears in the tables above. A submenu is known by the object
// name of its QMenu, as the action that opens it is a separate object; an action with no name
// gives an empty string.
std::string nameOf(const QAction* a) {
    if (a->isSeparator()) return "-";
    return (a->menu() ? a->menu()->objectName() : a->objectName()).toStdString();
}

/// Asks how many receivers a signal has (a protected question of QObject).
struct SignalPeek : QObject {
    // Naming the member through the derived class passes the access check, while the pointer's
    // type remains that of a QObject member, so it can be called on any object. The signal has to
    // be given in the SIGNAL() form, which is what receivers() expects.
    static int receiversOf(const QObject* o, const char* signal) { return (o->*(&SignalPeek::receivers))(signal); }
};

/// Whether choosing `a` runs a command: a receiver of its triggered or toggled signal beyond the
/// ones the menus, tool buttons and action group it sits in connect for their own bookkeeping.
bool handled(QAction* a) {
    // Starts with the group's connection, then adds one for each menu or tool button that holds
    // the action. An item in one menu and in a group has own = 2, so it needs a third receiver to
    // count as handled.
    int own = a->actionGroup() ? 1 : 0;
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QToolButton*>(o)) ++own;
    // Both signals are added up because a command may be connected to either one; the comparison
    // is strict, since exactly `own` receivers means bookkeeping only.
    return SignalPeek::receiversOf(a, SIGNAL(triggered(bool))) + SignalPeek::receiversOf(a, SIGNAL(toggled(bool))) > own;
}

/// Every action under `widget`'s menus, depth first.
void collect(QWidget* widget, std::vector<QAction*>& out) {
    // The action that opens a submenu is put in the list too, just before the submenu's items, and
    // so are separators. Callers filter out what they don't want.
    for (QAction* a : widget->actions()) {
        out.push_back(a);
        if (QMenu* sub = a->menu()) collect(sub, out);
    }
}

class MainMenuTest : public MainWindowTest {};

// Checks the real window against the table in one direction: each menu of the table must exist and
// hold exactly the listed rows. Submenus without a key in the table, such as "Recent1", are
// checked only as a row of their parent.
TEST_F(MainMenuTest, EveryMenuHoldsTheDesignedItemsInOrder) {
    auto w = makeWindow();
    // Object names must be unique over all the menus, while `captions` below starts afresh for
    // each one. "Load background" may therefore stand in both Background2D1 and Background3D1, but
    // under the two names "Loadbackground1" and "Loadbackground2".
    std::set<std::string> seen;
    for (const auto& [menuName, rows] : designedMenus()) {
        // The menu bar is no QMenu, so both are held as QWidget, which already offers the
        // actions() used here; the cast gives the two branches a common type.
        QWidget* menu = menuName == "MainMenu1" ? static_cast<QWidget*>(w->menuBar())
                                                : w->findChild<QMenu*>(QString::fromStdString(menuName));
        ASSERT_NE(menu, nullptr) << menuName;
        const QList<QAction*> actions = menu->actions();
        // Must stop the test on a mismatch, because the loop below indexes `actions` by the
        // table's row numbers.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size())) << menuName;
        std::set<QString> captions;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QAction* a = actions[static_cast<qsizetype>(i)];
            EXPECT_EQ(nameOf(a), rows[i].name) << menuName << " #" << i;
            // Separators repeat within a menu and have no caption, so they must leave before the
            // uniqueness checks; their place has been checked by nameOf() just above.
            if (a->isSeparator()) continue;
            EXPECT_EQ(a->text().toStdString(), rows[i].caption) << rows[i].name;
            EXPECT_TRUE(captions.insert(a->text()).second) << "caption twice in " << menuName << ": " << rows[i].caption;
            EXPECT_TRUE(seen.insert(rows[i].name).second) << rows[i].name << " in two menus";
        }
    }
}

// Works on what the window really holds, without the table, so it also reaches items in submenus
// that the table does not list. Separators and unnamed actions are left out of the count.
TEST_F(MainMenuTest, NoItemIsMadeTwice) {
    auto w = makeWindow();
    std::vector<QAction*> all;
    collect(w->menuBar(), all);
    // Buttons go into the same count as menu items. A name used in both places, or one action put
    // in both, therefore gives 2 and fails.
    for (QAction* a : w->findChild<QToolBar*>("dfsToolBar1")->actions()) all.push_back(a);
    std::map<std::string, int> count;
    for (QAction* a : all)
        if (!a->isSeparator() && !nameOf(a).empty()) ++count[nameOf(a)];
    for (const auto& [name, n] : count) EXPECT_EQ(n, 1) << name;
}

TEST_F(MainMenuTest, ToolbarRunsLeftToRightWithItsHints) {
    auto w = makeWindow();
    const QList<QAction*> actions = w->findChild<QToolBar*>("dfsToolBar1")->actions();
    const std::vector<Row>& rows = designedToolbar();
    // The loop indexes `actions` by row number, so a differing count has to end the test here.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(nameOf(a), rows[i].name) << "#" << i;
        if (!a->isSeparator()) {
            EXPECT_EQ(a->toolTip().toStdString(), rows[i].caption) << rows[i].name;
            // Buttons without pictures show their text: a hint as text pushes the calculation
            // buttons into the overflow.
            EXPECT_LE(a->text().size(), 20) << rows[i].name;
        }
    }
    // The selectors follow on their own panel; the level selector tells of its right click.
    auto* panel = w->findChild<QToolBar*>("Panel1");
    // The pointer is used straight away in the lines below, so a missing panel has to end the test
    // instead of only being recorded.
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"ComboBox1", "ComboBox2", "ComboBox3"}) EXPECT_NE(panel->findChild<QComboBox*>(name), nullptr);
    EXPECT_EQ(panel->findChild<QComboBox*>("ComboBox2")->toolTip(), "Right click for set window size");
}

TEST_F(MainMenuTest, EveryEnabledItemRunsACommandAndStandInsStayDisabled) {
    auto w = openedWindow(Example);
    std::vector<QAction*> all;
    collect(w->menuBar(), all);
    for (QAction* a : w->findChild<QToolBar*>("dfsToolBar1")->actions()) all.push_back(a);
    // Only counted for the report; no expectation depends on it.
    int standIns = 0;
    for (QAction* a : all) {
        if (a->isSeparator() || a->menu()) continue;
        if (IsStandIn(a)) {
            ++standIns;
            EXPECT_FALSE(a->isEnabled()) << nameOf(a);
            // What enables whole groups of commands (after a calculation, say) leaves it alone.
            a->setEnabled(true);
            EXPECT_FALSE(a->isEnabled()) << nameOf(a);
            continue;
        }
        // Its command is the check mark itself, which the buffer reads.
        if (a->objectName() == "Onlycurrent1") {
            EXPECT_TRUE(a->isCheckable());
            continue;
        }
        // Asked before the general rule, which would demand a command if the item is enabled. This
        // checks the connections only; L2SmoothChangesNothing checks that choosing the item has no
        // effect.
        if (a->objectName() == "L2smooth1") {
            EXPECT_FALSE(handled(a)) << "\"L2 smooth\" has no command";
            continue;
        }
        if (a->isEnabled()) {
            EXPECT_TRUE(handled(a)) << nameOf(a) << " \"" << a->text().toStdString() << "\"";
        }
    }
    // A stand-in submenu is disabled as a whole.
    for (QAction* a : all) {
        // The loop above skips every action that has a submenu, so these need a pass of their own.
        if (a->menu() && IsStandIn(a)) {
            EXPECT_FALSE(a->isEnabled()) << nameOf(a);
        }
    }
    // Ends up as an attribute of this test in the XML report and has no influence on whether it
    // passes.
    RecordProperty("stand-ins", standIns);
}

TEST_F(MainMenuTest, OptionItemsKeepTheirMenuOpenAndShowMarks) {
    auto w = makeWindow();
    for (const char* name : {"findremoteauto1", "Showdatafilter1", "Wholemodelinv1", "Showprogress1", "none1", "L01",
                             "Pseudosection1", "Percent1", "N2Dmode1", "Groupsblankcells1", "Processrepeats1",
                             "Shownews1", "Nextfromprevious1", "Onlycurrent1"}) {
        // One lookup per name from several menus, so that the rule is sampled across the whole
        // menu bar and not only in one place. The tag is checked together with the check mark: an
        // item could have one without the other.
        auto* a = w->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isCheckable()) << name;
        EXPECT_EQ(MenuTag(a), KeepMenuOpenTag) << name;
    }
    // Commands that open windows or questions close the menu.
    for (const char* name : {"Openfile1", "Decfactor1", "Layeredterm1", "Set1Dmodel1", "Exit1"})
        EXPECT_NE(MenuTag(w->findChild<QAction*>(name)), KeepMenuOpenTag) << name;
}

// Changes the settings behind the menu's back, opens the menu, and expects the marks to have
// caught up. The window has to be on screen first, as the menu is popped up at a position mapped
// from it.
TEST_F(MainMenuTest, CheckMarksFollowTheirSettingsWhenTheMenuOpens) {
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    // popup() emits aboutToShow before the menu appears and returns without waiting for a choice,
    // so it can be hidden at once. The marks are read afterwards, from the closed menu.
    const auto opened = [&](const char* menu) {
        auto* m = w->findChild<QMenu*>(menu);
        m->popup(w->mapToGlobal(QPoint(10, 10)));
        m->hide();
    };
    const auto checked = [&](const char* item) { return w->findChild<QAction*>(item)->isChecked(); };
    AppState& s = w->appState();
    // Both values are tried, as one of them might match a mark that never moves. Settings shown in
    // the same menu get opposite values: with `on` true, MeshForMNOnly is true and ShowDataFilter
    // false, so a mark that reads its neighbour's setting fails.
    for (const bool on : {true, false}) {
        s.form.MeshForMNOnly = on;
        s.form.ShowDataFilter = !on;
        opened("File1");
        EXPECT_EQ(checked("findremoteauto1"), on);
        EXPECT_EQ(checked("Showdatafilter1"), !on);
        w->settings().ShowProgress = on;
        opened("Inversion1");
        EXPECT_EQ(checked("Showprogress1"), on);
        w->settings().ColorScaleAuto = !on;
        s.project.TwoDMode = on;
        opened("Model1");
        EXPECT_EQ(checked("Colorscaleauto1"), !on);
        EXPECT_EQ(checked("N2Dmode1"), on);
        s.inversion.GroupCutOffCells = on;
        opened("Cutting1");
        EXPECT_EQ(checked("Groupsblankcells1"), on);
    }
    // A click changes the setting itself.
    trigger(*w, "Colorscaleauto1");
    // The mark and the setting are compared with each other, not with a fixed value: after the
    // last round the setting was true, and a mark that flips to false without taking the setting
    // along would be caught here.
    EXPECT_EQ(w->settings().ColorScaleAuto, checked("Colorscaleauto1"));
}

TEST_F(MainMenuTest, GroupsCuttedOffCellsSwitchesTheInversionSetting) {
    auto w = openedWindow(Example);
    // Clears the changed flag left by opening the file, so that a set flag further down can only
    // come from the click.
    w->MarkProjectSaved();
    const bool before = w->appState().inversion.GroupCutOffCells;
    trigger(*w, "Groupsblankcells1");
    // Three things have to move together on one click: the setting, the check mark and the
    // project's changed flag. The second click then has to bring the setting back to `before`,
    // which shows that the command toggles instead of setting a fixed value.
    EXPECT_NE(w->appState().inversion.GroupCutOffCells, before);
    EXPECT_EQ(w->findChild<QAction*>("Groupsblankcells1")->isChecked(), !before);
    EXPECT_TRUE(w->state().ProjectChanged);
    trigger(*w, "Groupsblankcells1");
    EXPECT_EQ(w->appState().inversion.GroupCutOffCells, before);
}

TEST_F(MainMenuTest, L2SmoothChangesNothing) {
    auto w = openedWindow(Example);
    w->MarkProjectSaved();
    // The project with the inversion settings in it, before and after.
    CalculationToProject(w->appState());
    // Both snapshots are taken right after the same CalculationToProject call, so the click is the
    // only difference between them. Without the second call, an inversion setting altered by the
    // click could be missed, as it would not have been carried into the project yet.
    const std::vector<std::uint8_t> project = bytesOf(*w);
    trigger(*w, "L2smooth1");
    CalculationToProject(w->appState());
    EXPECT_EQ(bytesOf(*w), project);
    EXPECT_FALSE(w->state().ProjectChanged);
    // Neither a message nor a question may come up: the item has to be silent as well as without
    // effect.
    EXPECT_TRUE(prompts_.messages.isEmpty());
    EXPECT_TRUE(prompts_.questions.isEmpty());
}

TEST_F(MainMenuTest, DataEditorWithoutObservedOrCalculatedDataDoesNothing) {
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    // Counts every visible top-level widget of the application, whatever its class, so the test
    // notices an editor or a dialog alike without knowing its type.
    const auto visibleWindows = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) n += top->isVisible() ? 1 : 0;
        return n;
    };
    // Taken only after the main window is exposed, so that the window itself is in both counts and
    // can't pass for a newly opened one.
    const int before = visibleWindows();
    trigger(*w, "SpeedButton1");
    EXPECT_EQ(visibleWindows(), before);
    EXPECT_TRUE(prompts_.messages.isEmpty());
}

TEST_F(MainMenuTest, TimeLapseMenuShowsWithTheChannelSelector) {
    // Three IP windows per datum: channels of the chargeability view only.
    QByteArray windows = "time_#chann 0.1 0.2 0.4\nc1x c2x p1x p2x res ipi1 ipi2 ipi3\n";
    // Leaves out the first line, the header, and trades the last column of each row for three
    // windows: a row ending in "100 5" becomes one ending in "100 8 4 2", which fits the ipi1 to
    // ipi3 columns named above.
    for (const QByteArray& row : wennerIpLine().split('\n').mid(1))
        if (!row.isEmpty()) windows += row.left(row.lastIndexOf(' ')) + " 8 4 2\n";
    auto w = makeWindow();
    auto* timeLapse = w->findChild<QMenu*>("imelapse1")->menuAction();
    auto* selector = w->findChild<QToolBar*>("Panel1")->findChild<QComboBox*>("ComboBox3");
    // Asks the toolbar's action for the combo, not the combo itself: a widget's own isVisible()
    // also needs the window on screen and room on the toolbar, while the action tells only whether
    // the selector is switched on. A combo without an action on the bar counts as not shown.
    const auto selectorShown = [&] {
        auto* bar = qobject_cast<QToolBar*>(selector->parentWidget());
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == selector) return a->isVisible();
        return false;
    };
    EXPECT_FALSE(timeLapse->isVisible());
    EXPECT_FALSE(selectorShown());
    // Destroys the first window, and with it the objects behind `timeLapse` and `selector`. Both
    // must be looked up again in the new window before use; the lambda captures `selector` by
    // reference and so follows the new value.
    w.reset();
    w = openedWindow(writeFile(home_.filePath("windows.w3d"), windows));
    timeLapse = w->findChild<QMenu*>("imelapse1")->menuAction();
    selector = w->findChild<QToolBar*>("Panel1")->findChild<QComboBox*>("ComboBox3");
    // The toolbar's parameter buttons switch the view, and the menu follows the selector.
    for (const auto& [button, shown] : {std::pair{"SpeedButton7", true}, std::pair{"SpeedButton5", false},
                                        std::pair{"SpeedButton7", true}}) {
        // The middle step switches both off and the last one on again, so the menu has to follow
        // in both directions and not merely appear once.
        trigger(*w, button);
        EXPECT_EQ(selectorShown(), shown) << button;
        EXPECT_EQ(timeLapse->isVisible(), shown) << button;
    }
}

// Guards against the line, level and channel selectors hidden behind the toolbar's overflow at
// the window's default size (the channel's label left in sight without its combo), and against a
// line settings window that does not tell how to go on.
TEST_F(MainMenuTest, SelectorsInSightAtTheDefaultSizeAndTheWayOnIsTold) {
    QString wayOn, wayOnTip;
    bool buttonInSight = false;
    // The form is at hand only while this hook runs, so it just takes notes, and the expectations
    // follow once the file is open. A hint that is missing or hidden leaves `wayOn` empty, which
    // fails the later check for the button's name.
    lineScript_ = [&](TFormsurv& f) {
        if (auto* hint = f.findChild<QLabel*>("WayOnHint")) wayOn = hint->isVisible() ? hint->text() : QString();
        wayOnTip = f.SpeedButton4->toolTip();
        // A widget's own geometry is relative to its parent, so the button is mapped into the form
        // first. The rectangle is needed besides isVisible(), which stays true for a button cut
        // off by the form's edge.
        const QRect button(f.SpeedButton4->mapTo(&f, QPoint(0, 0)), f.SpeedButton4->size());
        buttonInSight = f.SpeedButton4->isVisible() && f.rect().contains(button);
    };
    const auto shownAtDefaultSize = [&](const QString& file) {
        auto w = makeWindow();
        w->show();
        // Only EXPECT can be used in this lambda: the ASSERT macros leave by a plain return, which
        // doesn't compile in a function that returns a value.
        EXPECT_TRUE(test::waitForExposed(w.get()));
        // The checks on the selectors hold for this size only; in a wider window nothing might
        // need to go into the overflow.
        EXPECT_EQ(w->size(), QSize(1200, 800)) << "the default size";
        EXPECT_TRUE(w->OpenDataFiles({file}));
        return w;
    };
    // Returns nothing, so ASSERT works here, but a failure leaves just this lambda and the test
    // goes on with the next selector. The label is found by swapping the name's first part:
    // "ComboBox1" belongs with "Image1".
    const auto expectInSight = [](TripMainForm& w, const char* name) {
        auto* panel = w.findChild<QToolBar*>("Panel1");
        ASSERT_NE(panel, nullptr);
        auto* combo = panel->findChild<QComboBox*>(name);
        auto* label = panel->findChild<QLabel*>(QString(name).replace("ComboBox", "Image"));
        ASSERT_TRUE(combo && label) << name;
        // The toolbar lays its widgets out once the events of the open are through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return combo->isVisible(); }, kHangLimitMs)) << name << " sits in the overflow";
        ASSERT_TRUE(label->isVisible()) << name;
        const QRect window = w.rect();
        // Combo and label are both mapped into the window's coordinates, so that they can be
        // compared with each other and with the window's edges.
        const QRect c(combo->mapTo(&w, QPoint(0, 0)), combo->size());
        const QRect l(label->mapTo(&w, QPoint(0, 0)), label->size());
        EXPECT_TRUE(window.contains(c)) << name;
        EXPECT_TRUE(window.contains(l)) << name;
        EXPECT_LE(l.right(), c.left()) << name << ": the label before its combo";
        // QRect::right() is the last pixel inside the rectangle, so two widgets that touch differ
        // by 1. Together with the line above, differences from 0 to 19 pass.
        EXPECT_LT(c.left() - l.right(), 20) << name << ": the label next to its combo";
        // Centres may differ by up to 3 pixels, which leaves room for a label and a combo of
        // slightly different heights.
        EXPECT_LT(std::abs(c.center().y() - l.center().y()), 4) << name;
        // Reached with the mouse: its list opens.
        QTest::mouseMove(combo, combo->rect().center());
        QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, combo->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, kHangLimitMs)) << name;
        // An open list takes the mouse input, so it has to be closed before the next selector is
        // clicked.
        combo->hidePopup();
    };

    // The example's lines and levels.
    auto w = shownAtDefaultSize(Example);
    EXPECT_TRUE(wayOn.contains("\"Goto Interpretation mode\"")) << wayOn.toStdString();
    EXPECT_NE(wayOnTip, QString("Goto Interpretation mode")) << "the hint tells more than the caption";
    EXPECT_TRUE(buttonInSight);
    expectInSight(*w, "ComboBox1");
    expectInSight(*w, "ComboBox2");
    w.reset();

    // A line with decay windows: the chargeability view has channels.
    QByteArray windows = "time_#chann 0.1 0.2 0.4\nc1x c2x p1x p2x res ipi1 ipi2 ipi3\n";
    for (const QByteArray& row : wennerIpLine().split('\n').mid(1))
        if (!row.isEmpty()) windows += row.left(row.lastIndexOf(' ')) + " 8 4 2\n";
    w = shownAtDefaultSize(writeFile(home_.filePath("windows.w3d"), windows));
    trigger(*w, "SpeedButton7");
    // Switching the view brings in the channel selector, which changes the toolbar's layout; the
    // pending events are run so that the layout can settle before positions are read.
    QApplication::processEvents();
    expectInSight(*w, "ComboBox3");
}

// The arrangement itself, on the data alone.
TEST(MenuArrangement, DesignedOrderThenExtras) {
    // The empty name stands for a separator in the design.
    const std::vector<std::string> names{"A", "B", "", "C"};
    struct Case {
        std::vector<std::string> present;
        std::vector<std::pair<ArrangedSlot::Kind, int>> expected; ///< kind and present index
    };
    using S = ArrangedSlot;
    // In the third case the second "A" has no designed place left and becomes an extra, as does
    // the separator that is already present: it doesn't fill the designed one. Extras follow in
    // their present order, 0, 2, 3. Designed items that aren't present keep their slot with index
    // -1, so the arranged list is never shorter than the design.
    const Case cases[] = {
        {{"C", "A", "B"}, {{S::Designed, 1}, {S::Designed, 2}, {S::Separator, -1}, {S::Designed, 0}}},
        {{"B"}, {{S::Designed, -1}, {S::Designed, 0}, {S::Separator, -1}, {S::Designed, -1}}},
        {{"X", "A", "", "A"},
         {{S::Designed, 1}, {S::Designed, -1}, {S::Separator, -1}, {S::Designed, -1}, {S::Extra, 0}, {S::Extra, 2},
          {S::Extra, 3}}},
        {{}, {{S::Designed, -1}, {S::Designed, -1}, {S::Separator, -1}, {S::Designed, -1}}},
    };
    for (const Case& c : cases) {
        const std::vector<ArrangedSlot> arranged = ArrangeEntries(names, c.present);
        ASSERT_EQ(arranged.size(), c.expected.size());
        for (std::size_t i = 0; i < arranged.size(); ++i) {
            EXPECT_EQ(arranged[i].kind, c.expected[i].first) << i;
            EXPECT_EQ(arranged[i].present, c.expected[i].second) << i;
            // Separators carry -1 as well, so the index alone doesn't mean that something is
            // missing; the kind has to be Designed too.
            EXPECT_EQ(arranged[i].missing(), arranged[i].kind == S::Designed && c.expected[i].second < 0) << i;
        }
    }
}

TEST(MenuArrangement, HeavyItemsStayWhereTheyAre) {
    // `designed` holds each item's place in the design, listed in present order; `weight` and
    // `kept` run parallel to it.
    struct Case {
        std::vector<int> designed;
        std::vector<int> weight;
        std::vector<bool> kept;
    };
    // In every case the kept items are the rising run, gaps allowed, with the greatest total
    // weight. For {2, 0, 1} with equal weights, 0 and 1 together weigh 2 and beat the lone 2, so
    // only the first item moves. In the long case 0, 5, 6, 7, 8 weighs 5 against 4 for 0, 1, 2, 3,
    // until the last item's weight of 1000 raises the latter to 1003.
    const Case cases[] = {
        {{0, 1, 2}, {1, 1, 1}, {true, true, true}},
        {{2, 0, 1}, {1, 1, 1}, {false, true, true}},
        // Four light items in order would outvote the heavy one; its weight keeps it in place.
        {{0, 5, 6, 7, 8, 1, 2, 3}, {1, 1, 1, 1, 1, 1, 1, 1000}, {true, false, false, false, false, true, true, true}},
        {{0, 5, 6, 7, 8, 1, 2, 3}, {1, 1, 1, 1, 1, 1, 1, 1}, {true, true, true, true, true, false, false, false}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeptInPlace(c.designed, c.weight), c.kept);
}

// Checks the program's own layout tables, without making a window. One set serves menus and
// toolbar together, so a button can't share its name with a menu item either.
TEST(MenuArrangement, TheDesignNamesEveryItemOnce) {
    std::set<std::string> names;
    for (const MenuLayout& menu : MainMenuLayout())
        for (const MenuEntry& e : menu.entries)
            if (e.kind != MenuEntryKind::Separator) {
                EXPECT_TRUE(names.insert(e.name).second) << e.name;
            }
    // Unlike the menu loop, this one has no exception for separators: each toolbar entry has to
    // bring a name of its own.
    for (const ToolbarEntry& e : MainToolbarLayout()) EXPECT_TRUE(names.insert(e.name).second) << e.name;
}

} // namespace
} // namespace qv::test
