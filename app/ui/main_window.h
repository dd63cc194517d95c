// The main window "Quarvelin": menus, toolbar and the data and model views, opened when the program starts.
#pragma once

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/model_results.h"
#include "app/ui/main_window_start.h"
#include "export/model_import.h"
#include "export/model_slots.h"
#include "platform/file_names.h"
#include "qc/channel_table.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QAction;
class QCustomPlot;
class QComboBox;
class QFileDialog;
class QImage;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QPainter;
class QProgressBar;
class QProgressDialog;
class QSplitter;
class QTimer;

namespace qv {

class Chart3D;
struct ChannelCurve;
class ChartPointSeries;
struct DataValueOptions;
class EngineProcess;
class ProjectionChart;
class PseudoSectionHost;
struct ImportResult;
class MapService;
class MainWindowPipelineUi;
class HandOverReads;
struct ReaderChoice;
struct TextReadAhead;
class MenuTracker;
class MeshConstructor;
class ModelScene3D;
class ModelModePasses;
class BoreholeOverlays3D;
class SectionColorSource;
class TFormsurv;
class TFormcont;
class TFormcont1;
class Tconstrfrm;
class Tlocfrm;
class Tmshfrm;
class Tutmfrm;
class Tbhfrm1;
class SectionBoreholes;
class ViewBackgrounds;
class TFileMenuOpens;
class Tbufffrm;
class TSetupForm;
struct EngineRunContext;
class EngineRunListener;
struct RunResult;
class InversionMenu;
class InputDialogUi;
struct DataViewChoice;
struct PlaneDisplay;
struct View3DLinks;
class Tfrm3dset;
class Tfrm2dlines;
class Mod2dPlacementDialog;
class Tsmoothfrm;
class Tlineto3d;
class Tfrmsrv3d;
class Thlpfrm;
class Tmsjfrm;
class Tprjinf;
class Tprntset;
class TPseudoSection2d;
class Tsrffrm;
class Tsurvfrm1;
class Tqcform;
class Tdecfrm;
class ChannelPlotHost;
class Tchfrm;
class Trmtfrm;
class Tdistrfrm;
class Tfiltf;
class Trmsfrm;
class Trmsiter;
class Ttblfrm;
class Tweifrm;
class InputDialogUi;
class TTModelSection2d;
class Tvidfrm;
class Txyzrect;
class UserPrompts;
class WebServices;
class WebServicesUi;
class WorkFolder;
struct ModelWriteResult;
struct ResultsChange;

/// The title line of a data chart (empty when it has none).
QString ChartTitleOf(const QCustomPlot& chart);
/// Sets the title line of a data chart (adding the line when it has none).
void SetChartTitle(QCustomPlot& chart, const QString& text);

/// How picks reach the data table and the multi-channel plot windows: the main-window code of
/// those windows fills the members. An empty member means the window is not there.
struct DataPickHooks {
    std::function<bool()> dataTableVisible;
    /// Selects the table row of (source, datum).
    std::function<void(int source, int datum)> selectDataTableRow;
    std::function<bool()> channelPlotVisible;
    std::function<void()> showChannelPlot;
    std::function<void()> hideChannelPlot;
    /// Draws one datum's channel curve; `pushUndo` asks to keep the points for the window's undo.
    std::function<void(const ChannelCurve& curve, int source, int datum, bool pushUndo)> drawChannelCurve;
};

/// The main window: the composition root that knows every subsystem. Its creation puts the program
/// into its initial state (settings read, engine started and probed, command-line file scheduled);
/// closing asks to save a changed project and writes the settings; destruction ends the engine.
/// Its code is split by topic: menus and small commands (main_window_menus.cpp), the engine
/// (main_window_engine.cpp), files (main_window_files.cpp), closing (main_window_close.cpp), the
/// survey lines (main_window_layout.cpp), the model section and the data panes beside it
/// (main_window_model.cpp), the web services and small windows (main_window_services.cpp), the 3D
/// view (main_window_view3d.cpp).
class TripMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TripMainForm(TripMainFormOptions options = {}, QWidget* parent = nullptr);
    ~TripMainForm() override;

    /// The program's state; the main window owns it.
    AppState& appState() { return appState_; }
    MainFormState& state() { return appState_.form; }
    AppSettings& settings() { return settings_; }
    const QString& settingsPath() const { return settingsPath_; }
    /// The engine link; null when no work folder could be made.
    EngineProcess* engine() const { return engine_.get(); }
    /// The engine's processor report at start (see EngineProcess::ProbeEngineAvx).
    int engineAvx() const { return engineAvx_; }
    /// The private work folder of this run; empty when it could not be made.
    QString workFolderPath() const;
    TFileMenuOpens& FileMenuOpens1() { return *fileMenuOpens_; }

    /// Something in the project changed: closing will ask to save.
    void MarkProjectChanged() { appState_.form.ProjectChanged = true; }
    /// The project was just opened or saved.
    void MarkProjectSaved() { appState_.form.ProjectChanged = false; }

    /// Closing may go on (after saving when the user wanted it); false keeps the window open.
    bool AskSaveChanges();
    /// Offers unsaved work for saving before a file is read, so that the question comes before the
    /// file's own; the open it leads to does not ask again. False when the user cancelled.
    bool askSaveBeforeOpen();

    /// Finds out whether a later start's `file` would be opened, without holding up the window: its
    /// status and type at once, a text data file read and a file whose type its content decides
    /// tried on a thread of their own (see HandOverReads);
    /// `verdict` runs on the window's thread with the reason it would be refused, empty when it
    /// would open.
    void checkHandOver(const QString& file, std::function<void(const QString& refusal)> verdict);
    /// A later start of the program: bring this window to the front (restored when minimised) and
    /// open its file, if it named one, as soon as the window is free (see FreeForHandOver).
    void OnOtherInstanceStarted(const QString& file);
    /// No open under way, no calculation running and no modal window shown: a file handed over by a
    /// later start may replace the work now.
    bool FreeForHandOver() const;

    /// The model section under the data area (the 3D view shows its planes there).
    TTModelSection2d& ModelSection2d() { return *TModelSection2d1; }

    /// The 3D model chart (`Chart3`) and the drawing of the model in it, where the display-mode
    /// passes are registered.
    Chart3D& View3DChart() { return *Chart3; }
    ModelScene3D& View3DScene() { return *scene3d_; }
    /// The boreholes and the plan picture of the 3D view.
    BoreholeOverlays3D& View3DBoreholes() { return *boreholes3d_; }
    /// Asks for a new drawing of the 3D view (after anything that changes the model, its colours,
    /// the survey or the view settings); requests made before the next paint give one drawing.
    void Draw3DModel();

    /// The mesh constructor (its logic and its window).
    MeshConstructor& meshConstructor() { return *meshConstructor_; }
    Tmshfrm* mshfrm() const { return mshfrm_.get(); }
    /// The "Electrodes array settings" window of the 2D array designer.
    Tsurvfrm1* survfrm() const { return survfrm_.get(); }
    /// The "Line settings" window and the "Locations" table it opens.
    TFormsurv* formsurv() const { return formsurv_.get(); }
    Tlocfrm* locfrm() const { return locfrm_.get(); }
    /// The "Sequencer 3D" window.
    Tfrmsrv3d* frmsrv3d() const { return frmsrv3d_.get(); }
    /// The "UTM zone" window.
    Tutmfrm* utmfrm() const { return utmfrm_.get(); }
    /// The borehole editor "Add borehole data".
    Tbhfrm1* bhfrm1() const { return bhfrm1_.get(); }

    /// A map-service client with the settings' address and key (refusing every request while
    /// either is missing).
    std::unique_ptr<MapService> MakeMapService() const;
    /// The mesh constructor's "Bing topography": the zone confirmed in "UTM zone" (kept as the
    /// project's `UTMZone`), then the elevations of `points` fetched under a progress dialog with
    /// Cancel. False with a message when no service is set, or the fetch failed or was cancelled.
    bool FetchElevations(const arofcomplexM& points, arofdoubleM& elevations, QString& message);
    /// `SurveyGeographyText`: the place of the electrodes' centroid ("Geography info"), from the map
    /// service in the project's `UTMZone` under a progress dialog with Cancel. Empty with fewer than
    /// two electrodes, when cancelled, or without a service (then a message says what is missing).
    QString SurveyGeographyText();
    /// The map service's aerial picture of a UTM rectangle for a chart of the given axis pixels,
    /// under a progress dialog with Cancel; a null image with the reason in `why` when none came.
    QImage FetchAerialPicture(double widthPx, double heightPx, std::int32_t zone, double x1, double y1, double x2,
                              double y2, QString* why);

    /// The open routine every way of loading data ends in. Returns whether the files were read.
    bool OpenDataFiles(const QStringList& files);
    /// "Open data": the Open dialog, then the reader of its file type.
    void SpeedButton2Click();
    /// "Save data": the Save dialog (with filter `filterIndex`, 0 keeps the last one), then the
    /// writer of its file type. Returns whether a file was written; nothing happens without a mesh.
    bool SpeedButton3Click(int filterIndex = 0);
    /// "Edit file": the file of the last open in a text editor; a binary project is refused.
    void Editfile1Click();

    // Readers of other programs' and instruments' files (main_window_import.cpp). Each reads the
    // file, refuses it with a message that says why (nothing changes then) or hands the converted
    // survey to the open pipeline through the work folder, and returns whether it was loaded.
    bool ImportSyscalFile(const QString& file);
    bool OpenLipman(const QString& file);
    bool ImportRes3dinvFile(const QString& file);
    bool ImportGeosoftFile(const QString& file);
    bool ImportAbemFile(const QString& file);
    /// Also reads the ".trn" topography file of the same name beside it, when there is one.
    bool ImportAgiFile(const QString& file);
    bool ImportGddFile(const QString& file);
    bool ImportSkalaFile(const QString& file);
    /// Converts all chosen files together into one survey.
    bool ImportSmartemFiles(const QStringList& files);
    bool ImportErtlabFile(const QString& file);
    bool ImportGfInstrumentsFile(const QString& file);
    /// Several files of a reader of one file (the `openfilter` index `reader`): each is converted
    /// into the work folder, then all are opened together, so the "Multi-files case" question says
    /// how they combine (a time-lapse pair, the lines of a 3D survey). A refused file stops the open.
    bool ImportInstrumentFiles(const QStringList& files, int reader);
    /// Converts a URF file (and its ".trn" topography beside it) into a ".w2d" file in the work
    /// folder; returns its path, empty when the file was refused.
    QString ConvertUrfToW2d(const QString& file);
    /// Converts a Res2dinv data file into a ".w2d" file in the work folder; its path or empty.
    QString OpenRes2dInvDataFile(const QString& file);
    /// The Open dialog's 2-D file type: URF and Res2dinv files are converted, then all files are
    /// opened together. A refused file stops the whole open.
    bool OpenLineFiles(const QStringList& files);
    /// "Import text/excel": a table file chosen in a dialog, its columns given their roles in the
    /// "Imported data" window, then converted and opened. Returns whether it was loaded.
    bool Datatextexcel1Click();

    /// The file dialogs; tests replace them. Each returns the chosen names (empty when cancelled)
    /// and takes and gives back the 1-based filter index.
    std::function<QStringList(int& filterIndex)> openDialog;
    std::function<QString(int& filterIndex)> saveDialog;
    /// The file dialog of "Import text/excel"; the chosen name, empty when cancelled.
    std::function<QString()> importTableDialog;

    // Menu commands.
    void About1Click();
    void Context1Click();
    void Exit1Click();
    void Bingmapsapikey1Click();
    void Restartlibrary1Click();
    /// "Create survey": the array designer, then its survey opened as synthetic data.
    void Userdata1Click();
    /// "Change array": the designer with only the array choices; its survey re-read on the mesh.
    void Changearray1Click();
    /// "Set survey lines": the lines edited in "Line settings"; when it is left with OK the line
    /// profiles are rebuilt from them.
    void Setsurveylines1Click();
    /// "Create/Edit borehole data": the borehole editor on the boreholes of the plane shown.
    void CreateEditboreholedata1Click();
    /// "Load borehole data": a borehole file into the project's list.
    void Loadboreholedata1Click();
    /// "Remove borehole data": the list emptied.
    void Removeboreholedata1Click();
    /// "Set column's width": every borehole's column width, in per cent of the section's range.
    void Setcolumnswidth1Click();
    /// "Edit positions": the plan positions of the boreholes in a table.
    void Editpositions1Click();
    /// `LoadBoreholeData`: the soundings of a layered-sounding file (".mod1d") as borehole columns of
    /// one parameter ("Parameters" asks which when the file holds several).
    void LoadBoreholeData(const QString& file);
    /// The borehole file chooser of "Load borehole data"; tests replace it. Empty: cancelled.
    std::function<QString()> boreholeFileDialog;
    /// The boreholes drawn on the model section.
    SectionBoreholes& sectionBoreholes();
    /// The boreholes tied to the mesh and marked for the plane shown.
    void resetSectionBoreholeMarks();
    /// The boreholes of the plane shown drawn on the model section between two horizontal limits.
    void drawSectionBoreholes(double minimum, double maximum);
    /// The background pictures of the model section and the 3D view ("Background 2D", "Background
    /// 3D"); null before the window is built.
    ViewBackgrounds* viewBackgrounds() const { return viewBackgrounds_.get(); }
    /// The picture chooser of the background commands (caption, Qt filter); tests replace it.
    std::function<QString(const QString&, const QString&)> backgroundFileDialog;
    /// "3D sequencer": the sequencer; its "Modelling" survey opened as synthetic data; afterwards
    /// the padding base from the loaded survey.
    void N3Dsequences1Click();
    void FileMenuOpens1Action(const QString& file);
    /// First tick of the command-line timer: opens the project named on the command line.
    void Timer1Timer();

    // Web services and small windows (main_window_services.cpp).
    /// "Project information": the first ten project texts in their window, written back however it
    /// closes. Nothing happens while there is no model mesh.
    void Projectinformation1Click();
    /// "Show news": switches the news check at start, written to the settings file at once.
    void Shownews1Click();
    /// "Send message to us": the message window, then its lines to the maker's chat.
    void Sendmessagetous1Click();
    /// "Check for updates ": the date of the newest download against this program's.
    void Checkforupdates1Click();
    /// "Output settings": the picture settings window.
    void Outputsettings1Click();
    /// "Create video": the video window records the model views while it is open.
    void Createvideo1Click();
    /// Shows the hint of a menu item in the help window (a right click on the item).
    void ShowMenuHint(QAction* item);

    WebServices& webServices() { return *webServices_; }
    Thlpfrm* hlpfrm() const { return hlpfrm_.get(); }
    Tprjinf* prjinf() const { return prjinf_.get(); }
    Tmsjfrm* msjfrm() const { return msjfrm_.get(); }
    Tprntset* prntset() const { return prntset_.get(); }
    Txyzrect* xyzrect() const { return xyzrect_.get(); }
    Tbufffrm* bufffrm() const { return bufffrm_.get(); }
    Tfrm2dlines* frm2dlines() const { return frm2dlines_.get(); }
    Tsrffrm* srffrm() const { return srffrm_.get(); }
    /// The video window while "Create video" runs, else null.
    Tvidfrm* vidfrm() const { return vidfrm_; }
    /// Asks where a video goes, proposing a file; tests replace it. Empty: no recording.
    std::function<QString(const QString& suggested)> videoFileDialog;
    /// The save dialog's "zipped" box: projects are written compressed (".ww3d").
    bool saveZipped() const { return saveZipped_; }
    /// `SaveDialog1Show`: adds the "zipped" box under the file types of a (non-native) save
    /// dialog; it shows for the project types only and is read back by `SaveDialog1Close`.
    void SaveDialog1Show(QFileDialog& dialog);
    void SaveDialog1Close(const QFileDialog& dialog);

    // Data views (main_window_data.cpp, main_window_display.cpp, main_window_pick.cpp).
    /// The data charts: 1 and 2 the section panes, 4 the plan map; null for other numbers.
    TPseudoSection2d* PseudoSection(int number) const;
    /// The 3D pseudo-section (`Chart7`).
    ProjectionChart* PseudoSection3dChart() const { return Chart7; }
    /// Status-bar panel `index` (0..7; 5 holds the progress bar).
    QLabel* StatusPanel(int index) const;
    QProgressBar* StatusProgress() const { return StatusProgress_; }
    /// Fills the first (`first`) or second section pane, or one of the graph sets.
    void DrawDataSections(bool first);
    /// Fills the plan map, or the 3D pseudo-section while it is shown.
    void DrawDataPlan();
    void Draw3DPseudoSection();
    /// RMS misfit of the shown parameter (RmsMisfit) into panel 6; after an inversion of `iterations`
    /// iterations the figure says what it is: "RMS 2.8 % after 10 iterations".
    void UpdateMisfit(int iterations = 0);
    /// Panel 6 and `RmsPerParam` of the shown parameter without a misfit, as before any calculation.
    void ClearMisfit();
    /// The one place that decides whether the results in the window still stand (main_window_results.cpp):
    /// every calculated value, run and Cole-Cole model whose mark no longer matches the model and
    /// readings now is dropped, and the views, misfit and status that showed it follow. Called after
    /// every command of the user and before any view, save or status shows a result; nothing while a
    /// calculation or an open runs.
    void ReconcileResults();
    /// Shows parameter `param` (0 resistivity, 1 IP) in every data view.
    void SwitchParameterView(int param);
    void setcombolevels();
    void setchannels();
    void FillLineCombo();

    // The "Data" menu and the toolbar combos.
    void Data1Click();
    void Pseudosection1Click();
    void Graphicsplot1Click();
    void N3DpseudosectionON1Click();
    void Pointmap1Click();
    void N3Dpseudosection1Click();
    void Observed1Click();
    void Calculateddata1Click();
    void Datamisfit1Click();
    void Apparentresistivity1Click();
    void Resistance1Click();
    void PP22Click();
    void CPP31Click();
    void Auto1Click();
    void PP21Click();
    void CCPP41Click();
    void Normedres1Click();
    void IsoCC1Click();
    void IsoPP1Click();
    void Isopsz1Click();
    void Errorgates1Click();
    void IPunits1Click();
    void Percent1Click();
    void mVV1Click();
    void Misfitinpercents1Click();
    void ComboBox1Change(int index);
    void ComboBox2Change(int index);
    /// The number of neighbouring levels of the plan map, asked in an input box.
    void ComboBox2ContextPopup();

    // Picking.
    void OnSectionPointClick(TPseudoSection2d& chart);
    /// Marks datum (x = source, y = datum) on the data charts; the data table and the channel
    /// plot call it when they step.
    void MarkDatum(QPoint datum);
    void OnSectionClearPick(TPseudoSection2d& chart);
    void ShowSectionStatus(TPseudoSection2d& chart);
    void ShowModelSectionStatus();
    void BuildElectrodeMarkers();
    void DrawElectrodeLayout();
    void OnPlaneShown();
    void PlotChannelCurves(int source, int datum, bool pushUndo);
    /// "Channel plot".
    void Channelplot1Click();
    void SyncPseudoSections(QObject* sender);
    void CopyPaneSettings(TPseudoSection2d& source, TPseudoSection2d& target);
    /// The datum picked last (source, datum; -1 none).
    std::array<int, 2> PickedDatum{-1, -1};
    DataPickHooks pickHooks;

    // Calculations (main_window_calc.cpp). Each runs on this thread; the window handles its events
    // during the run, so the stop command and the redraws reach the user.
    /// "Calculates forward problem": the calculated data of the model; nothing without a mesh.
    void SpeedButton6Click();
    /// "Start inversion"; while any run goes ("Stop calculation" / "Stop inversion"), it stops the run.
    void abcToolbarButton1Click();
    /// "Program setup" (toolbar and Options menu): the setup window, modal; nothing without a mesh.
    void SpeedButton4Click();
    void Programsetup1Click() { SpeedButton4Click(); }
    /// A calculation is running (the commands that change the survey, mesh or model are off).
    bool CalculationRunning() const { return runContext_ != nullptr; }
    /// The program setup window.
    TSetupForm& setupForm() { return *setupForm_; }

    // Time lapse (main_window_timelapse.cpp).
    /// "Time lapse inversion": one inversion per channel from the selected one to the last.
    void imelapseinversion1Click();
    void Nextfromprevious1Click();
    /// "Max iter numb for next": the iteration limit of the channels after the first.
    void Maxiternumbfornext1Click();
    /// "Clear all models": every channel model of the shown parameter back to the half-space.
    void Clearall1Click();
    // Cole-Cole deconvolution (main_window_colecole.cpp).
    /// "Time lapse" opening: "Cole-cole inversion" shows for the IP view of IP channels.
    void imelapse1Click();
    /// "Cole-cole inversion": Cole-Cole models of every cell from the IP channel models, fitted on
    /// worker threads behind a modal progress dialog with Cancel.
    void Colecoleinversion1Click();
    /// Worker threads of the deconvolution, 0 = all processors.
    int deconvolutionThreads = 0;
    /// Called with the progress dialog of "Cole-cole inversion" before its workers start.
    std::function<void(QProgressDialog&)> deconvolutionShown;
    /// "Mesh constructor" (Options menu): the constructor on the loaded survey; an applied mesh
    /// replaces the model and makes every calculated value out of date.
    void Newmodel2Click();
    /// "Resistivity mode" and "Chargeability mode": the shown model parameter.
    void SpeedButton5Click();
    void SpeedButton7Click();
    /// The "Inversion" submenu of "Options" with its handlers and the "Extra layered term " window.
    InversionMenu& inversionMenu() { return *inversionMenu_; }
    // The model's planes on the model section, the derived views and the display settings texts
    // (main_window_planes.cpp).
    /// `ShowModelPlane`: plane (dir, row) of the shown parameter on the model section.
    void ShowModelPlane(int dir, int row);
    /// `ShowParamPlane`: the section into the shown parameter, then parameter `index` shown (-1:
    /// only the store).
    void ShowParamPlane(int index);
    /// `SelectModelParam`: derived view d (1..5) shown, or the base parameter back (-1); the
    /// commands that change or save the model are off while a derived view is shown. False when
    /// nothing changed.
    bool SelectModelParam(int d);
    /// The charts' settings texts of the shown combination into the project's table, and back.
    void SaveViewSettings();
    void RestoreViewSettings();
    /// The per-project state of the views cleared before data or a project are loaded.
    void ResetProjectViews();
    /// `Tfrm3dset.NewModelFromMesh`: the mesh constructor, then a new start model on its mesh.
    bool NewModelFromMesh(bool acceptWithoutOk, bool clearBoreholes);
    /// The "3D view settings" window with the 3D chart's context menu `pm1`.
    Tfrm3dset& frm3dset() { return *frm3dset_; }
    /// "3D settings submenu": `pm1` at the cursor, its show marks set first (only with a mesh).
    void SpeedButton9Click();
    // The "Model" and "Cutting" menus, plane stepping, the paste button's mouse, the water layer,
    // the applied mesh and the cell groups of the program setup (main_window_model_display.cpp).
    /// "Model" opens: "Block-section" / "Smooth section" marks and the derived views' items.
    void Model1Click();
    /// "Block-section" / "Smooth section": cells or the smooth picture on the model section.
    void Block1Click();
    void Smoothsection1Click();
    /// "Plane" opens: the direction shown and "Autosize" checked.
    void Plane1Click();
    /// "XZ", "YZ", "XY": that direction at the row the 3D view last had for it.
    void XZ1Click() { showPlaneDirection(0); }
    void YZ1Click() { showPlaneDirection(1); }
    void XY1Click() { showPlaneDirection(2); }
    /// "Autosize": the plane's axes fitted automatically, or not; the plane shown again.
    void Autosize1Click();
    /// Toolbar previous and next plane of the cut direction; the section's selection carries over.
    void SpeedButton23Click();
    void SpeedButton24Click();
    /// A mouse press on the paste button or on the window's free area: the right button opens the
    /// paste modes (`PopupMenu1`) at the cursor, any other pastes into the shown plane.
    void abcToolbarButton3MouseDown(Qt::MouseButton button);
    /// "Copy colorscale": the model section's colours onto the data charts and the 3D view.
    void Setcolorscale1Click();
    /// "Cutting" opens: captions with the angles and the check marks.
    void Cutting1Click();
    /// "Cut angle X" / "Cut angle Y": the angle asked (0..60); the cut and the plane follow.
    void Cutanglex1Click() { askCutAngle(true); }
    void CutangleY1Click() { askCutAngle(false); }
    /// "Survey contour": cells below the depth the data reach are cut.
    void Surveycontour1Click();
    /// "Blanking cut": cut cells hidden on the section and in the 3D view, or shown.
    void Blankingcut1Click();
    /// "Groups cutted off cells": the inversion joins the cut cells into groups.
    void Groupsblankcells1Click();
    /// Before the model section draws: the water layer of an underwater survey over its plane.
    void drawwater(TTModelSection2d& section, QPainter* painter);
    /// The mesh constructor applied a new mesh: the old blanking goes, the engine gets the mesh.
    void OnMeshApplied();
    /// The program setup's grouping changed: the groups built, their borders drawn on the shown
    /// plane and the groups shown once in the 3D view. Only while the setup window is shown.
    void ShowCellGroups(const apoint3& grouping, int inversionMethod);
    /// Builds the inversion's cell groups for `grouping` and the method as the job writer does and
    /// returns their count (the job's parameters); also kept in `CellGroupCount`.
    int BuildInversionGroups(const apoint3& grouping, int inversionMethod);
    /// The number of cell groups ShowCellGroups built last.
    int CellGroupCount = 0;
    // Model files, exports, the model buffer and the plane copy (main_window_export.cpp).
    /// "Export mod2d" / "Export mod3d" / "Export to Paraview": a save dialog, then the writer.
    void Exportmod2d1Click();
    void Exportmod3d1Click();
    void ExporttoParaview1Click();
    /// "Buffer" opens: each slot item captioned with its slot's name and checked when it holds a model.
    void Buffer1Click();
    /// "Model 1" .. "Model 4": an empty slot stores the model at once; a filled one asks
    /// "Working with buffer" whether to store into it or load from it.
    void Model11Click() { modelSlotCommand(0); }
    void Model21Click() { modelSlotCommand(1); }
    void Model31Click() { modelSlotCommand(2); }
    void Model41Click() { modelSlotCommand(3); }
    /// Toolbar "Copy 2D section model (current cut)": the shown plane into the plane buffer.
    void abcToolbarButton2Click();
    /// Toolbar " Paste 2D model section(to active cut)": the buffer onto the planes of the mode
    /// checked in the 3D settings' paste menu (`PopupMenu1`, opened by the right button), every
    /// parameter when its "All params" is checked.
    void abcToolbarButton3Click();
    /// `Tfrm3dset.PastePlane`: the buffer onto the planes of `reach`, every parameter with
    /// `allParams`; the shown plane is drawn again from the model.
    void PastePlane(PasteReach reach, bool allParams);
    const PlaneBuffer& planeBuffer() const { return planeBuffer_; }
    /// The mesh constructor's "Export coordinates" and "Import coordinates" on `file`; the import
    /// tells why it refused (nothing changes then).
    bool ExportElectrodeCoords(const QString& file);
    bool ImportElectrodeCoords(const QString& file);
    /// The save dialog of the model-file commands (title, Qt name filter); empty when cancelled.
    std::function<QString(const QString& title, const QString& filter)> modelFileDialog;
    /// "Working with buffer": 1 "To buffer", 2 "From buffer", 0 closed otherwise.
    std::function<int()> askBufferDirection;

    // Data, models and pictures for outside programs (main_window_outside.cpp). The files go into
    // an export folder the user chooses (kept in the settings); a program named in the settings
    // ([path] "surfer", "voxler") is started on the script when it exists, otherwise a message
    // says where the files are.
    /// "Export line to w2d": the active 2D line's observed or calculated data as a ".w2d" file;
    /// nothing on a borehole survey or for data that are not an ordinary 2D line.
    void ExportLineToW2d();
    /// "Save 3D image": the 3D view as a bitmap of the size asked in "Image sizes".
    void Save3Dimage1Click();
    /// "Draw to surfer": slice depths from the slice dialog, then the slice files, "cont.lvl" and
    /// the script "tmp.bas" (maps, or a fence with "3D"); nothing without a model.
    void Drawtosurfer1Click();
    /// "Draw to voxler": the Voxler files and script; nothing without a mesh.
    void Drawtovoxler1Click();
    /// `ExportToVoxler`: the Voxler files beside `fileName` ("voxout.dat") and the script runner.
    bool ExportToVoxler(const QString& fileName);
    /// "Windows path of the export folder": the setting, asked in an input box.
    void Windowspathoftheexportfolder1Click();
    /// The export folder's chooser; tests replace it. Empty: cancelled.
    std::function<QString(const QString& caption, const QString& start)> exportFolderDialog;
    /// Starts an outside program without a shell and without waiting; tests replace it.
    std::function<bool(const QString& program, const QStringList& arguments)> startOutsideProgram;
    /// Answers "Image sizes"; not owned. Null: the program's own dialog window.
    InputDialogUi* imageSizeDialog = nullptr;
    // Model import, the model windows, the 2D to 3D converter and the smoothing
    // (main_window_model_import.cpp).
    /// "Build-in mod2d's": the chosen ".mod2d" sections, each placed by "Set line", interpolated
    /// together onto the shown parameter's cells.
    void Importmod2d1Click();
    /// "Build-in mod3d": a ".mod3d" onto the mesh (taken over as it stands when its mesh fits and
    /// the user agrees), a ".mod3d" with its own new mesh, or a plain XYZV point list.
    void Importmod3d1Click();
    /// "Plot MOD2D model": a ".mod2d" or ".lay" model in model windows of its own.
    void Load2Dmodel1Click();
    /// "Smooth/raster" of the 3D settings' popup: the smoothing window on the shown parameter; the
    /// model as it was comes back unless it is left with "Apply".
    void Smoothraster1Click();
    /// The open dialog of these commands: (title, name filters, several files allowed, out: index of
    /// the chosen filter) -> the chosen files; empty when cancelled.
    std::function<QStringList(const QString& title, const QStringList& filters, bool multiple, int& filterIndex)>
        modelOpenDialog;
    /// "Set line <file>" on a ".mod2d" placement; false when cancelled.
    std::function<bool(const QString& file, Mod2dPlacement& placement)> askMod2dPlacement;
    Mod2dPlacementDialog& mod2dPlacementDialog() { return *placementDialog_; }
    Tsmoothfrm& smoothfrm() { return *smoothfrm_; }
    Tlineto3d& lineto3d() { return *lineto3d_; }

    // Set-up windows of the model and the inversion (main_window_setup_windows.cpp).
    /// "Set 1D model": the shown parameter's model averaged into a layered start model in "Start
    /// model and constraints"; on "Apply" every column takes its values and limits.
    void Set1Dmodel1Click();
    /// "Set apriori boundaries": the boundary polygons per node level; kept only when the window
    /// is closed with "Copy boundaries to project and close".
    void Setaprioriboundaries1Click();
    /// "User polygon": switches cutting by the user polygon; switched on, the polygon is drawn in
    /// "Set contour of cutting " and, when applied, the cells outside it are blanked.
    void Userpolygon1Click();
    TFormcont& formcont() { return *formcont_; }
    Tconstrfrm& constrfrm() { return *constrfrm_; }
    TFormcont1& formcont1() { return *formcont1_; }

    // Quality control (main_window_qc.cpp).
    /// "Quality control module": the active line's data in the QC window, modal; on OK the data
    /// views are redrawn. Nothing happens without measured data.
    void Qualitycontrolmodule1Click();
    Tqcform* qcform() const { return qcform_.get(); }

    // Survey editing, the channel table and the EM coupling removal (main_window_survey_editing.cpp).
    /// "Remote to infinite ": remote electrodes left out of every datum; apparent resistivities kept.
    void Remotetoinfinite1Click();
    /// "Edit remote electrodes": the remote positions in "Remote electrodes", modal; OK moves every
    /// remote electrode of an edited position and recomputes the geometric factors, Cancel nothing.
    void Editremoteelectrodes1Click();
    /// "Make all finite": no electrode is remote any more.
    void Makeallfinite1Click();
    /// "Remove masked records": records without a measured resistance and the electrodes no longer
    /// used removed (measured data only).
    void Removemaskedrecords1Click();
    /// "Copy calc to measured": the calculated data become the measured data (only without them).
    void Copycalctomeasured1Click();
    /// "EM coupling removal": asks the working frequency and corrects the resistances (measured
    /// data on a mesh, resistivity shown); a second removal asks first.
    void EMcouplingremoval1Click();
    /// "Channels": the channel table, modal; OK takes values, names and check marks, Cancel nothing.
    void Channels1Click();
    /// `deletechans`: the channels whose `keep` entry is false deleted; the table refilled.
    void deletechans(const arofboolM& keep);
    /// `ComboBox3Change`: the working values stored into the active channel, channel `index` loaded
    /// with the curve and report of its own last inversion.
    void ComboBox3Change(int index);
    /// `title` with the shown channel named where the survey's channels are chosen in the selector
    /// ("Export mod3d - channel \"t2\" (2 of 3)"): an export holds the shown channel only.
    QString withShownChannel(const QString& title) const;
    /// The shown channel as an export names it ("channel \"t2\" (2 of 3)"); empty while the
    /// selector does not choose among channels.
    QString shownChannelText() const;
    /// `RedrawModelPlane`: the section's plane shown again from the shown parameter's model.
    void RedrawModelPlane();
    Tchfrm* chfrm() const { return chfrm_.get(); }
    Trmtfrm* rmtfrm() const { return rmtfrm_.get(); }
    // Data checking (main_window_checks.cpp).
    /// "Model histogram": the shown parameter's cells against the observed apparent values; the
    /// limits dragged there become the model section's colour range.
    void Hipsogram1Click();
    /// "Remove data with big misfit": the misfits in "Data misfits"; OK removes the observed values
    /// of the records above the threshold. Says so when no record has calculated data.
    void Removedatawithbigmisfit1Click();
    /// "Get synthetic for big misfit": observed values above the level asked replaced by the calculated.
    void Getsyntheticforbigmisfit1Click();
    /// "Remove unstable records": instabilities in "Data misfits"; OK removes the records above
    /// the threshold and those above 25 %.
    void RemoveUnstableRecords();
    /// "Set user weights": weights from the signal level in "Set weights", written back on OK.
    void Setuserweights1Click();
    /// "Data editor": the data table beside the window (with observed or calculated data).
    void SpeedButton1Click();
    /// One point of "RMS vs iteration" (the engine link calls it after each iteration).
    void RmsIterationPoint(int iteration, double rms);
    /// What the engine link tells this window during a run (redraws, misfit, RMS points).
    EngineRunListener& RunListener() { return *runListener_; }
    Tdistrfrm* distrfrm() const { return distrfrm_.get(); }
    Trmsiter* rmsiter() const { return rmsiter_.get(); }
    Tfiltf* filtf() const { return filtf_.get(); }
    Trmsfrm* rmsfrm() const { return rmsfrm_.get(); }
    Ttblfrm* tblfrm() const { return tblfrm_.get(); }
    Tweifrm* weifrm() const { return weifrm_.get(); }
    /// The level question of "Get synthetic for big misfit"; null: a dialog window. Not owned.
    InputDialogUi* levelDialog = nullptr;
    /// The seed of the instability trials; empty: a random one per run.
    std::optional<std::uint64_t> instabilitySeed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void buildMenus();
    void applySettingsToMenus();
    void startEngine();
    /// A file named on the command line or by a later start: opened as "Open data" opens it with
    /// the reader of its type (see chooseReader), or refused with a message.
    void openCommandLineFile(const QString& file);
    /// The type that reads `file`, named without a type: by its content where several types take
    /// its ending, the one last chosen in "Open data" tried first (see ChooseReader); a later
    /// start's file was looked at already.
    ReaderChoice chooseReader(const QString& file);
    /// openWithReader with the reader of `choice`, whose conversion of the first file the open takes.
    bool openChosen(const QStringList& files, ReaderChoice& choice);
    /// The file a file dialog's `shown` name stands for (see filesShownAs), asked of the user under
    /// `title` when it fits several; nothing when the user cancels.
    std::optional<QString> fileChosenAs(const QString& shown, const QString& title, FileUse use = FileUse::Read);
    /// The open of "Open data" once the files and the reader are known. Returns whether it loaded.
    bool openWithReader(const QStringList& files, int reader);
    /// Says why the first of `files` that the reader of file type `reader` cannot be given (no
    /// regular file, too large: see openFileRefusal) is refused, and returns true; false when all
    /// may be read. Nothing is opened to find out.
    bool refuseUnreadable(const QStringList& files, int reader);
    void createMeshConstructor();
    void createSurveyDesigner();
    void createSequencer();
    QString handOverFilePath() const;
    void createSurveyPlanWindows();
    void createMapWindows();
    void createBoreholeWindows();
    /// "Background 2D" and "Background 3D" of "Import/Export" (main_window_backgrounds.cpp).
    void createBackgroundCommands();
    /// The section and plan pictures read again from their files after a project was read.
    void reloadViewBackgrounds();
    void afterProjectRead();
    /// The data charts' popup commands get the main window as their host (main_window_sections.cpp).
    void createSectionCommands();
    /// The plan's background picture of the project record, after a project was read.
    void restoreSectionBackground();
    void createModelSection();
    /// Shows plane (PlaneDir, PlaneRow) of the current parameter in the model section again,
    /// without storing the section into the model first (the model was replaced under it).
    void showModelPlane();
    /// The shown parameter's look and its current plane on the section (after an open).
    void showParameterAndPlane();
    void createPlaneDisplay();
    PlaneDisplay planeDisplay();
    DataViewChoice dataViewChoice() const;
    /// Check marks and visibility of the derived views in the "Model" menu.
    void updateDerivedViewItems();
    /// Cell values edited on the section, and its colour bar changed.
    void sectionEdited();
    void sectionColourScaleChanged();
    /// True when `path` lies directly in the work folder (a converted or hand-over file).
    bool inWorkFolder(const QString& path) const;
    bool readImportFile(const QString& file, std::vector<std::uint8_t>& bytes);
    /// Shows why an open or an import was refused; false. The status bar names the survey still open.
    bool showImportRefusal(const QString& message);
    /// The survey open, in the status bar as its open named it; nothing when none is open.
    void showOpenSurveyStatus();
    /// Writes the result of importing `file` as "tmp.w3d" and opens it, as an instrument's file when
    /// `instrument`; `instrumentName` (may be null) goes into the project texts after a successful open.
    bool openImported(const ImportResult& result, const QString& file, bool instrument, const char* instrumentName);
    /// Writes a converted result into the work folder under the name of `file` with the ending
    /// `suffix`; its notes name `file` when `nameFileInNotes`.
    QString writeConverted(const ImportResult& result, const QString& file, const QString& suffix = "w2d",
                           bool nameFileInNotes = false);
    /// Writes the data converted from the user's file `source` as `path` in the work folder; false,
    /// with the refusal shown (naming `source`, not `path`), when the window has no work folder or
    /// the write fails.
    bool writeIntoWorkFolder(const QString& path, const std::string& text, const QString& source);
    /// The notes of an import in one message, headed by `fileName` when it is given.
    void showImportNotes(const ImportResult& result, const QString& fileName = {});
    /// Reads `file` and runs the importer of the file type `reader` on it (see ImportWithReader), or
    /// takes the conversion made when its type was chosen; nothing when the file cannot be read,
    /// which is said.
    std::optional<ImportResult> convertInstrumentFile(const QString& file, int reader);
    /// convertInstrumentFile, then the result opened as that reader's survey.
    bool importAndOpen(const QString& file, int reader);
    void createShellServices();
    void createModelFileCommands();
    void createOutsideProgramCommands();
    /// The export folder chosen (and kept in the settings); empty when cancelled or refused.
    QString chooseExportFolder();
    /// `{folder}` of the scripts for `folder`: the Windows path setting or the folder itself, with
    /// a trailing separator; empty (after a message) when it cannot be written into a script.
    QString exportScriptFolder(const QString& folder);
    /// The runner rule: `program` started with "-x" and `script` when it is an existing program,
    /// else a message naming the folder and the script.
    void startScriptRunner(const QString& program, const QString& what, const QString& folder, const QString& script);
    void createModelImportCommands();
    /// A file's text (or model file) read for the import commands; a file that cannot be read or
    /// parsed is reported and false returned.
    bool readImportFile(const QString& path, std::string& text);
    /// Shows the refusal of a model file whose reader failed (`why` from ReaderFailure); false when it did not.
    bool readerFailed(const QString& path, const std::string& why);
    bool readModelFileFor(const QString& path, ModelFileKind kind, ModelFile& file);
    /// The block of the shown parameter `p` in a model file; -1, reported, when it has none.
    int importedBlock(const QString& path, const ModelFile& file, int p);
    /// The points interpolated onto parameter `p` and shown, or the reason reported.
    void placeImportedPoints(const ModelImportPoints& points, int p);
    /// The colour ranges recomputed and the plane reloaded from the model after an import;
    /// `replaced`: the import changed the shown parameter's cells (the project has changed).
    void importedModelShown(bool replaced = true);
    void modelSlotCommand(int slot);
    /// Tells why a writer wrote nothing (a file it could not write); the status bar names the file written.
    void reportWrite(const ModelWriteResult& result);
    void fillServerMenu();
    /// One frame of "Create video".
    QImage videoFrame();
    /// Writes the model section's values and cell limits back into that plane of the model.
    void storeModelPlane();
    /// Every key the window gets goes on to the model section's editing keys.
    void FormKeyDown(int key);
    /// The two data panes take the model section's left and right margins ("Model setup").
    void alignDataPanes(int left, int right);
    /// The 3D chart in its pane, the drawing of the model hooked into it.
    void createView3D();
    /// The project's 3D-view settings (zoom, rotation, elevation, equal scale, axis texts) to the
    /// chart, and back before a save.
    void apply3DViewSettings();
    void store3DViewSettings();
    // Data views.
    void createDataViews();
    void createDataMenu();
    void createStatusPanels();
    /// The 3D pseudo-section chart in its pane.
    ProjectionChart* createChart7(QWidget* pane);
    /// The view steps after an open: combos, active line, shown parameter, every view redrawn.
    void showOpenedData(bool project);
    /// The project's view state put back after a project was read.
    void restoreDataViews();
    /// What the charts keep of the view state into the project, before a save.
    void storeDataViews();
    /// The display settings of the current chart combination stored around `change`.
    void settingsRoundTrip(const std::function<void()>& change);
    /// Sets a view-state field through the settings round trip; false when it held the value.
    bool changeView(std::int32_t& field, std::int32_t value);
    void redrawViews(bool firstPane, bool secondPane, bool plan);
    void setIsoPlotMode(int mode);
    void setPlanViewMode(int mode);
    void choosePlanViewMode(int mode);
    /// The plan pane shows the chart and look of `PlanViewMode`.
    void showPlanViewMode();
    void setPointPosition(int three, int four);
    void setIpUnit(double factor);
    void showPickMarks(int source, int datum);
    void clearPickMarks();
    void fillGraphs(TPseudoSection2d& chart, bool first, int param, int quantity);
    /// The display options of the value rules from the current state.
    DataValueOptions valueOptions() const;

    /// The calculation commands on the toolbar and in the Options menu, and the setup window.
    void createCalcCommands();
    /// The QC window and its entry in the Options menu.
    void createQcCommands();
    /// The data checking windows and their menu items and toolbar button.
    void createDataCheckCommands();
    /// After records were removed: the views redrawn, the count told.
    void redrawAfterDataCheck(int removed);
    /// Switches the commands that change the survey, mesh or model (all but the inversion button).
    void setCalcCommandsEnabled(bool enabled);
    /// Runs one calculation of `mode` (0 forward, 1 inversion) with this window as listener and
    /// reports a failure.
    RunResult runCalculation(int mode);
    /// After a finished inversion: says what in its end does not read like a result and offers the
    /// model of a better earlier iteration.
    void reportInversionEnd(const EngineRunContext& ctx);
    /// Fills the "Data table" with the shown parameter in the display unit.
    void fillDataTable();
    void createTimeLapseCommands();
    void createColeColeCommand();
    void createParameterButtons();
    void createNewModelCommand();
    /// The parameter buttons shown for surveys with both parameters, the shown one down.
    void updateParameterButtons();
    void switchParameter(int target);
    /// The status text of the setup window: data, inverted parameters (`params`; -1: every cell)
    /// and the memory estimate.
    QString memoryEstimateText(std::int64_t params = -1);
    /// The set-up windows and the menu items that open them.
    void createSetupWindows();
    /// The survey editing commands of "File" and "Options" - "Extra", "Channels" and their windows.
    void createSurveyEditingCommands();
    /// "Options" - "Extra", made by whichever command set comes first.
    QMenu* extraMenu();

    TripMainFormOptions options_;
    QString settingsPath_;
    std::unique_ptr<UserPrompts> ownPrompts_;
    UserPrompts* prompts_ = nullptr; // options_.prompts or ownPrompts_
    AppSettings settings_;
    AppState appState_;
    std::unique_ptr<WorkFolder> workFolder_;
    std::unique_ptr<MeshConstructor> meshConstructor_; // works on appState_
    std::unique_ptr<Tmshfrm> mshfrm_;                  // child window; goes before its logic
    std::unique_ptr<Tsurvfrm1> survfrm_;               // child window
    std::unique_ptr<Tfrmsrv3d> frmsrv3d_;              // child window
    std::unique_ptr<MainWindowPipelineUi> pipelineUi_;
    std::unique_ptr<Tlocfrm> locfrm_;     // child window, used by formsurv_
    std::unique_ptr<TFormsurv> formsurv_; // child window; goes before locfrm_
    std::unique_ptr<Tbhfrm1> bhfrm1_;     // child window
    std::unique_ptr<SectionBoreholes> sectionBoreholes_; // draws on TModelSection2d1; made on first use
    std::unique_ptr<ViewBackgrounds> viewBackgrounds_;
    std::unique_ptr<Tutmfrm> utmfrm_;     // child window
    std::unique_ptr<PseudoSectionHost> sectionHost_; ///< what the data charts' popup commands ask
    int saveFilterIndex_ = 1;
    std::unique_ptr<EngineProcess> engine_; // ends before the work folder is removed
    int engineAvx_ = -1;
    TFileMenuOpens* fileMenuOpens_ = nullptr; // child of this window
    MenuTracker* menuTracker_ = nullptr;      // child of this window
    TTModelSection2d* TModelSection2d1 = nullptr; // child of this window
    TPseudoSection2d* PseudoSection2d1 = nullptr; // child of this window: the first data pane
    TPseudoSection2d* PseudoSection2d2 = nullptr; // child of this window: the second data pane
    std::unique_ptr<WebServicesUi> webUi_;
    WebServices* webServices_ = nullptr;      // child of this window; uses webUi_
    std::unique_ptr<Tprntset> prntset_;       // child windows, in the order the program makes them
    std::unique_ptr<Tbufffrm> bufffrm_;
    std::unique_ptr<Txyzrect> xyzrect_;
    std::unique_ptr<Thlpfrm> hlpfrm_;
    std::unique_ptr<Tmsjfrm> msjfrm_;
    std::unique_ptr<Tprjinf> prjinf_;
    std::unique_ptr<Tsrffrm> srffrm_;
    std::unique_ptr<Tfrm2dlines> frm2dlines_;
    std::unique_ptr<Mod2dPlacementDialog> placementDialog_;
    std::unique_ptr<Tsmoothfrm> smoothfrm_;
    std::unique_ptr<Tlineto3d> lineto3d_;
    Tvidfrm* vidfrm_ = nullptr;               // child of this window while "Create video" runs
    bool saveZipped_ = false;
    Chart3D* Chart3 = nullptr;                    // child of this window
    std::unique_ptr<SectionColorSource> sectionColors_; // reads TModelSection2d1's colour scale
    std::unique_ptr<ModelScene3D> scene3d_;             // draws into Chart3; goes before it
    std::unique_ptr<ModelModePasses> modePasses3d_;     // the display modes; goes before the scene
    std::unique_ptr<BoreholeOverlays3D> boreholes3d_;   // boreholes and plan picture; goes before the scene
    std::unique_ptr<TSetupForm> setupForm_;
    std::unique_ptr<Tqcform> qcform_; // child window
    QAction* Qualitycontrolmodule1 = nullptr;
    std::unique_ptr<EngineRunListener> runListener_;
    InversionMenu* inversionMenu_ = nullptr; // child of the "Inversion" menu
    EngineRunContext* runContext_ = nullptr; // the run under way, else null
    QWidget* readoutChart_ = nullptr;        // the chart whose readout panels 1 and 3 show; not owned
    int misfitIterations_ = 0;               // the iteration count panel 6 names with its misfit
    /// The last inversion of a channel as its views showed it at the end: the "RMS vs iteration"
    /// curve, the run's report in panel 7 and the iteration count panel 6 names.
    struct ChannelRun {
        std::vector<QPointF> rms;
        QString report;
        int iterations = 0;
        ResultMark model = 0;    // the whole model the run left, and the readings it fitted
        ResultMark readings = 0;
        int step = 0;            // the time-lapse step it inverted (0 without steps)
    };
    /// The run whose curve, report and iteration count the window shows (the loaded step's), and the
    /// report of the last forward run, each with the marks of what it was made on.
    std::optional<ChannelRun> shownRun_;
    struct ForwardReport {
        QString report;
        ResultMark model = 0;
    };
    std::optional<ForwardReport> forwardReport_;
    ResultMarks resultMarks_;                       // what each calculated value and Cole-Cole model was made on
    std::optional<std::array<ResultMark, 2>> shownModelMarks_; // the model the colour scales were last set for
    std::uint64_t shownModelSurvey_ = 0;            // the survey those marks belong to
    bool reconciling_ = false;
    /// Has ReconcileResults run after every click and key of the user.
    void createResultsWatch();
    /// The marks of the state now (the readings' only where `withReadings`).
    CurrentMarks marksNow(bool withReadings) const;
    /// Digests of the calculated values per slot (see ResultMarks), to tell which a road rewrote.
    std::vector<ResultMark> calculatedNow() const;
    /// The values a calculation just rewrote (those whose digest differs from `before`) are marked as
    /// made on the model now.
    void markRewrittenResults(const std::vector<ResultMark>& before);
    /// The run just ended is the shown one, marked with what it was made on.
    void markShownRun(int mode);
    std::map<int, ChannelRun> channelRuns_;  // by channel; the survey's runs since it was opened
    /// Keeps the run just ended as the active channel's (surveys of several channels).
    void keepChannelRun();
    /// Panel 6's misfit of the loaded channel; once a channel has a run kept, the curve and report
    /// of `channel`'s own run (none when it has none) in place of another channel's.
    void showChannelRun(int channel);
    /// The one place results that `change` leaves without a model or readings behind them are
    /// dropped: their calculated values, the runs kept of the steps it reaches, the curve and report
    /// shown when the loaded step's run goes; the misfits are taken anew from what stands and the
    /// data views redrawn.
    void DropResults(const ResultsChange& change);
    bool closeAfterRun_ = false;             // closing was asked for during a run
    bool timeLapseRunning_ = false;          // the channel loop of "Time lapse inversion" runs
    int openDepth_ = 0;                      // opens under way (one may start from another's question)
    bool saveQuestionAnswered_ = false;      // the open under way asked about unsaved work already
    QStringList handedOverFiles_;            // files of later starts that wait for a free window
    QTimer* handOverTimer_ = nullptr;        // child; looks again while files wait
    std::unique_ptr<HandOverReads> handOverReads_; // later starts' files read for their open
    TextReadAhead* readAhead_ = nullptr;     // the reading the open under way may take; not owned
    ReaderChoice* chosenReader_ = nullptr;   // the choice of type of the open under way; not owned
    QStringList refusalsShown_;              // the refusals of named files the note box shows
    QString openSurveyStatus_;               // what the status bar said when the survey open now opened
    void openHandedOverFiles();
    /// Says that a file named to the program was refused in the note box, with the refusals before
    /// it that the box still shows.
    void noteRefusal(const QString& message);
    PlaneBuffer planeBuffer_;                // kept from one project to the next
    QAction* Onlycurrent1 = nullptr;         // "Only current " of the Buffer menu
    std::array<QAction*, 4> ModelSlotItems_{}; // "Model 1" .. "Model 4"

    // Data views; children of this window.
    QSplitter* abcBiSplit1 = nullptr; ///< the two section panes
    QSplitter* abcBiSplit2 = nullptr;
    QSplitter* abcBiSplit3 = nullptr;
    QSplitter* abcBiSplit4 = nullptr;
    bool abcBiSplit1Locked_ = false; ///< one pane only
    bool syncSuspended_ = false;     ///< the panes are being filled: no settings copied
    TPseudoSection2d* PseudoSection2d4 = nullptr;
    ChartPointSeries* PointSeries1 = nullptr; ///< electrodes of the active line on the plan
    ChartPointSeries* LineSeries1 = nullptr;  ///< trace of the model cut on the plan
    ProjectionChart* Chart7 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    std::array<QLabel*, 8> StatusPanels_{};
    QProgressBar* StatusProgress_ = nullptr;
    QMenu* Data1 = nullptr;
    QMenu* IPunits1 = nullptr;
    QMenu* Timelapse1 = nullptr; ///< `imelapse1`
    QAction* Channelplot1 = nullptr;
    QAction *Pseudosection1 = nullptr, *Graphicsplot1 = nullptr;
    QAction *N3DpseudosectionON1 = nullptr, *Pointmap1 = nullptr, *N3Dpseudosection1 = nullptr;
    QAction *Observed1 = nullptr, *Calculateddata1 = nullptr, *Datamisfit1 = nullptr;
    QAction *Apparentresistivity1 = nullptr, *Resistance1 = nullptr;
    QAction *PP22 = nullptr, *CPP31 = nullptr, *Auto1 = nullptr, *PP21 = nullptr, *CCPP41 = nullptr;
    QAction *Normedres1 = nullptr, *IsoCC1 = nullptr, *IsoPP1 = nullptr, *Isopsz1 = nullptr;
    QAction *Errorgates1 = nullptr, *Percent1 = nullptr, *mVV1 = nullptr, *Misfitinpercents1 = nullptr;

    // Menu items that code refers to (children of the menu bar).
    QMenu* File1 = nullptr;
    QMenu* Recent1 = nullptr;
    QMenu* Options1 = nullptr;
    QMenu* Inversion1 = nullptr;
    QMenu* Model1 = nullptr;
    QMenu* Buffer1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Userdata1 = nullptr;
    QAction* Changearray1 = nullptr;
    QAction* N3Dsequences1 = nullptr;
    QAction* Openfile1 = nullptr;
    QAction* Datatextexcel1 = nullptr;
    QAction* Savefile1 = nullptr;
    QAction* Editfile1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Showprogress1 = nullptr;
    QAction* Colorscaleauto1 = nullptr;
    QAction* N2Dmode1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Context1 = nullptr;
    QAction* Restartlibrary1 = nullptr;
    QAction* Bingmapsapikey1 = nullptr;
    QAction* Setsurveylines1 = nullptr;
    QMenu* Boreholes1 = nullptr;
    QAction* CreateEditboreholedata1 = nullptr;
    QAction* Loadboreholedata1 = nullptr;
    QAction* Removeboreholedata1 = nullptr;
    QAction* Projectinformation1 = nullptr;
    QMenu* ImportExport1 = nullptr;
    QAction* Createvideo1 = nullptr;
    QAction* Outputsettings1 = nullptr;
    QMenu* Server1 = nullptr;
    QAction* Checkforupdates1 = nullptr;
    QAction* Shownews1 = nullptr;
    QAction* Sendmessagetous1 = nullptr;
    QAction* SpeedButton6 = nullptr;       ///< "Calculates forward problem"
    QAction* abcToolbarButton1 = nullptr;  ///< "Start inversion"; "Stop calculation" / "Stop inversion" in a run
    QAction* SpeedButton4 = nullptr;       ///< "Program setup"
    QAction* Programsetup1 = nullptr;
    QAction* Newmodel2 = nullptr;          ///< "Mesh constructor"
    QAction* SpeedButton5 = nullptr;       ///< "Resistivity mode"
    QAction* SpeedButton7 = nullptr;       ///< "Chargeability mode"
    QAction* imelapseinversion1 = nullptr; ///< "Time lapse inversion"
    QAction* Nextfromprevious1 = nullptr;
    QAction* Clearall1 = nullptr;
    std::unique_ptr<TFormcont> formcont_;   // child windows
    std::unique_ptr<Tconstrfrm> constrfrm_;
    std::unique_ptr<TFormcont1> formcont1_;
    QAction* Set1Dmodel1 = nullptr;
    QAction* Setaprioriboundaries1 = nullptr;
    QMenu* Cutting1 = nullptr;
    QAction* Userpolygon1 = nullptr;
    std::unique_ptr<View3DLinks> view3dLinks_; // answers of the plane display and the settings store
    std::unique_ptr<Tfrm3dset> frm3dset_;      // child window; uses view3dLinks_
    QAction* SpeedButton9 = nullptr;
    QAction* MFfactordisplay1 = nullptr;
    QAction* imelapsesummury1 = nullptr;
    QMenu* Colecolemodel1 = nullptr;
    QAction *Chargeability1 = nullptr, *imeconstant1 = nullptr, *Cexponent1 = nullptr;
    QAction* Colecoleinversion1 = nullptr; ///< "Cole-cole inversion"
    // The model display commands (main_window_model_display.cpp).
    void createModelDisplayCommands();
    void showPlaneDirection(int dir);
    void askCutAngle(bool x);
    /// The cut recomputed and the shown plane loaded again from the model.
    void reloadCutPlane();
    QAction *Block1 = nullptr, *Smoothsection1 = nullptr;
    QMenu* Plane1 = nullptr;
    QAction *XZ1 = nullptr, *YZ1 = nullptr, *XY1 = nullptr, *Autosize1 = nullptr;
    QAction* Setcolorscale1 = nullptr;
    QAction *SpeedButton23 = nullptr, *SpeedButton24 = nullptr;
    QAction *Cutanglex1 = nullptr, *CutangleY1 = nullptr, *Surveycontour1 = nullptr;
    QAction *Groupsblankcells1 = nullptr, *Blankingcut1 = nullptr;

    // The multi-channel plot window (main_window_channel_plot.cpp).
public:
    Tdecfrm* decfrm() const { return decfrm_.get(); }
    /// Picks (source, datum) as a click on a data section does: the data table's row, the marks
    /// and, while it shows, the channel plot follow.
    void PickDatum(int source, int datum);

private:
    void createChannelPlotWindow();
    /// Hides the channel plot and forgets its undo snapshots: a survey was opened.
    void channelPlotSurveyOpened();
    std::unique_ptr<ChannelPlotHost> decfrmHost_;
    std::unique_ptr<Tdecfrm> decfrm_; // child window; uses decfrmHost_
    std::unique_ptr<Tchfrm> chfrm_;   // child windows
    std::unique_ptr<Trmtfrm> rmtfrm_;
    QAction* findremoteauto1 = nullptr; ///< "Mesh for MN only"
    QAction* Showdatafilter1 = nullptr;
    QAction* Processrepeats1 = nullptr;
    QAction* Copycalctomeasured1 = nullptr;
    QAction* Channels1 = nullptr;
    bool emCouplingRemoved_ = false;       ///< the loaded data were corrected once
    std::vector<ChannelRow> channelsShown_; ///< the rows "Channels" was last filled with

    std::unique_ptr<Tdistrfrm> distrfrm_; // child windows of the data checks
    std::unique_ptr<Trmsiter> rmsiter_;
    std::unique_ptr<Tfiltf> filtf_;
    std::unique_ptr<Trmsfrm> rmsfrm_;
    std::unique_ptr<Ttblfrm> tblfrm_;
    std::unique_ptr<Tweifrm> weifrm_;
    QAction* Hipsogram1 = nullptr;
    QAction* SpeedButton1 = nullptr; ///< "Data editor"
    // The model buffer window, pictures of the 3D view and the printout (main_window_buffer.cpp).
public:
    /// "Open" of the "Buffer" menu: `ShowBufferSections`.
    void Open1Click();
    /// The current plane of every filled slot, in slot order, as contour sections in the buffer
    /// window's charts (first filled slot in the first chart); the window shows when one was filled.
    void ShowBufferSections();
    /// "Save slides": one picture of the 3D view per cell plane of the cut direction.
    void Saveslides1Click();
    /// "Save rotations": eleven pictures of the 3D view turning by 18 degrees.
    void Saverotations1Click();
    /// "Print preview" of the "File" menu: the data section above the model section on one page.
    void Printpreview1Click();
    /// One tick of the video's turning view.
    void Timer3Timer();
    /// `SavePictureDialog1`: asks for the name of a picture series under `title`; empty: cancelled.
    std::function<QString(const QString& title)> savePictureDialog;
    /// The rotation timer of "Create video" (disabled while no video window is open).
    QTimer* Timer3 = nullptr;

private:
    void createBufferCommands();
    /// Renders the 3D view at its size into `base` + n + ".bmp"; false (reported) when the picture
    /// cannot be made or written.
    bool save3DPicture(const std::string& base, int n);
    QAction* Open1 = nullptr;
    QAction* Saveslides1 = nullptr;
    QAction* Saverotations1 = nullptr;
    QAction* Printpreview1 = nullptr;
    // The command surface as a whole (main_window_command_surface.cpp).
private:
    /// The check marks refreshed on opening.
    void createCommandSurfaceItems();
    /// Every menu and the toolbar in their designed order; runs after every builder.
    void arrangeCommandSurface();
};

} // namespace qv
