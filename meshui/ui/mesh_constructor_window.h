// "Mesh constructor": the mesh over the electrodes, opened from "Mesh constructor" in the "Options" menu.
#pragma once

#include "meshui/mesh_constructor.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QCPCurve;
class QCPGraph;
class QCustomPlot;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QAction;
class QMenu;
class QToolBar;

namespace qv {

class ChartImageItem;
class ChartPointSeries;
class OffscreenGlRenderer;
class ProjectionChart;
class Tgrdmaker;
class Trmptrap;

/// The "Mesh constructor" window: the mesh settings in their controls and the XY view of the mesh
/// and the electrodes. It copies every edit into the MeshConstructor's controls at once and shows
/// what the constructor changes; the commands themselves run in the constructor. It can be closed
/// only after "Apply and close", or when a mesh exists and the last open was a project.
class Tmshfrm : public QDialog, public MeshConstructorView {
    Q_OBJECT
public:
    /// `logic` is borrowed and must outlive the window; the window registers itself as its view.
    explicit Tmshfrm(MeshConstructor& logic, QWidget* parent = nullptr);
    ~Tmshfrm() override;

    MeshConstructor& logic() { return logic_; }

    // MeshConstructorView
    void controlsChanged() override;
    void drawElectrodes() override;
    void drawMesh() override;
    void showModal() override;
    bool confirmSameCell(const std::string& question, const std::vector<bool>& marked) override;
    bool confirmTopographyFix(const std::string& question) override;
    bool confirmCoarserMesh(const std::string& question) override;
    void topographyChanged() override;
    void tellTopographyNote(const std::string& note) override;

    /// "Rebuilds mesh with new settings": the rebuild, a refusal shown as a message.
    void SpeedButton1Click();
    /// "Apply and close": finishes the mesh and closes the window with OK.
    void Button1Click();
    /// "Check for electrodes in same cell".
    void SpeedButton9Click();
    /// "Load" of the borehole Z levels: a file (left click) or back to the computed levels (right).
    void SpeedButton8Click(bool rightButton);
    /// "Choose plot scale 1:1 or for best fitting".
    void SpeedButton12Click();
    /// Node count by step for the X (0) or Y (1) axis (right click on its count box).
    void askStep(int axis);
    /// Lines of the direction preview now drawn (0 when none).
    int previewLineCount() const;

    /// Left click on "Show/hide topography map": the map on or off. Right click: `PopupMenu4`.
    /// Both do nothing while there is no XY grid.
    void SpeedButton4Click();
    void SpeedButton4RightClick();
    /// The commands of `PopupMenu4`.
    void Importtopography1Click();
    void Removetopography1Click();
    void Savetopography1Click();
    /// "Bing topography": the elevations of every XY node from the map service (`fetchElevations`)
    /// become the topography points; a failure or cancel keeps the points, with a message.
    void Bingtopography1Click();
    /// "Export coordinates" / "Import coordinates" (mesh_constructor_window_coords.cpp): the file chosen, then
    /// `exportElectrodeCoords` / `importElectrodeCoords`; a successful import redraws the
    /// electrodes and rebuilds the mesh.
    void Exportcoordinates1Click();
    void Importcoordinates1Click();
    /// Write and read the electrode coordinate file (set by the main window; unset: nothing).
    std::function<bool(const QString&)> exportElectrodeCoords;
    std::function<bool(const QString&)> importElectrodeCoords;
    /// The file choosers of the coordinate file (empty: cancelled).
    std::function<QString()> chooseCoordsFile;
    std::function<QString()> chooseCoordsSaveFile;
    /// The topography map on or off: node elevations of the XY grid, the picture over the grid's
    /// extent and the topography points (or electrodes) as crosses.
    void SetTopoMap(bool on);
    bool topoMapOn() const { return topoMapOn_; }
    /// `RenderTopoPicture`: the node elevations drawn by OpenGL off screen into the map's picture,
    /// the lowest ground red, the middle white, the highest blue.
    void RenderTopoPicture();

    /// Receives the text of the mouse position over the XY view (main window status bar, panel 1).
    std::function<void(const QString&)> onMousePosition;
    /// Answers the window's questions and messages; tests replace them. Defaults: message boxes.
    std::function<bool(const QString&)> askYesNo;
    std::function<void(const QString&)> showMessage;
    std::function<std::optional<QString>(const QString& title, const QString& value)> askText;
    std::function<QString()> chooseZFile;
    /// The file choosers of "Import topography" and "Save topography" (empty: cancelled).
    std::function<QString()> chooseTopoFile;
    std::function<QString()> chooseTopoSaveFile;
    /// Runs on the step's own thread as a long topography step (reading, checking and
    /// triangulating new points) begins; unset in the program. Tests hold the step there to work
    /// the window meanwhile.
    std::function<void()> topographyStepBegins;
    /// Elevations of plan points from the map service, one per point (NoValue where none came).
    /// False with a message when nothing may be or was fetched. Set by the main window; null: no
    /// map service.
    std::function<bool(const arofcomplexM& points, arofdoubleM& elevations, QString& message)> fetchElevations;

    QCustomPlot* Chart1 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QMenu* PopupMenu4 = nullptr;
    ChartImageItem* TopoImageTool = nullptr; ///< the topography picture over `lnsrsSeries4`'s two points
    QCPGraph* lnsrsSeries4 = nullptr;        ///< the XY grid's lower-left and upper-right corners
    QCPGraph* Series3 = nullptr;             ///< topography points as diagonal crosses
    /// The node elevations of the XY grid while the map is on.
    ararofdoubleM TopoNodeValues;

    // Hand edits of the XY grid, survey rotation, the alternative meshes and the XYZ view
    // (mesh_constructor_window_editing.cpp).
    /// The toolbar's edit modes; at most one is on.
    enum class EditMode { None, RemoveRow, AddRow, MoveNode };
    EditMode editMode() const;
    /// Switches `mode` on (the other two off) or, when it is on already, off.
    void toggleEditMode(EditMode mode);
    /// The checked item of the remove (`PopupMenu1`) or add (`PopupMenu2`) menu: 0 "X- subdiv",
    /// 1 "Y- subdiv".
    int subdivDirection(EditMode mode) const;
    /// "Rotate surveys geometry by angle." (`SpeedButton5`) with the angle of `Edit10`.
    void SpeedButton5Click();
    /// "Undo rotation. Return surveys geometry back." (`SpeedButton6`).
    void SpeedButton6Click();
    /// "Set trapezoidal mesh" (`SpeedButton10`) and "Set simple  mesh" (`SpeedButton11`): the
    /// editor (left button) or the question whether to drop the alternative mesh (right).
    void SpeedButton10Click(bool rightButton);
    void SpeedButton11Click(bool rightButton);
    /// `Tmshfrm.FillXYZView`: the cell outlines of the top and bottom layers and the four sides.
    void FillXYZView();
    /// Lines of the cursor preview now drawn (0 when none).
    int cursorLineCount() const;
    Trmptrap* trapezoidalEditor() const { return Trmptrap1; }
    Tgrdmaker* gridMaker() const { return Tgrdmaker1; }
    ChartPointSeries* electrodeSeries() const { return Series1; }
    ProjectionChart* xyzView() const { return Chart2; }

signals:
    /// A command of the window changed the mesh or its levels (rebuild, apply, correction, loaded
    /// Z levels).
    void meshChanged();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectControls();
    void refreshStates();
    void anglePreviewEdited(int which, const QString& text);
    void showDirectionPreview(int which, const QString& text);
    void hideDirectionPreview();
    void chartMouseMove(QMouseEvent* event);
    void chartMousePress(QMouseEvent* event);
    bool runGuarded(const std::function<void()>& command);
    /// New topography through RunTopographyStep: `work` prepares it off this thread (on the
    /// solver's workers), then it is put in place here; a Cancel keeps the topography as it was.
    void useTopographyStep(const QString& label,
                           const std::function<void(PreparedTopography&, LdlSolver*, StepProgress&)>& work);
    void refreshTopoMap();
    /// Both axes over the mesh, the electrodes and the shown topography, never the helper lines.
    void fitAxes();

    void buildEditingControls(QToolBar* bar);
    void connectEditingControls();
    void editPress(QMouseEvent* event);
    void editMove(QMouseEvent* event);
    void editRelease(QMouseEvent* event);
    void drawCursorLines(const QPointF& mouse);
    void afterGridEdit();
    /// An alternative-mesh tool: its window (left button) or the question to drop its mesh (right).
    void runMeshTool(bool rightButton, const QString& removeQuestion, QDialog* tool, const std::function<void()>& prepare,
                     const std::function<ararofdoubleM()>& rows);

    MeshConstructor& logic_; // borrowed
    bool updating_ = false;  // widgets being set from the controls
    QLineEdit* lastRangeEdit_ = nullptr;

    QTabWidget* PageControl1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QCheckBox* CheckBox9 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QSpinBox* SpinEdit3 = nullptr;
    QSpinBox* SpinEdit4 = nullptr;
    QSpinBox* SpinEdit5 = nullptr;
    QSpinBox* SpinEdit6 = nullptr;
    QSpinBox* SpinEdit7 = nullptr;
    QSpinBox* SpinEdit8 = nullptr;
    QSpinBox* SpinEdit9 = nullptr;
    QSpinBox* SpinEdit10 = nullptr;
    QGroupBox* GroupBoxDiv = nullptr;
    QGroupBox* GroupBoxExtra = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QGroupBox* GroupBoxSparsity = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QToolButton* SpeedButton12 = nullptr;
    QToolButton* CorrectButton = nullptr;
    QAction* Correctmesh1 = nullptr;
    QAction* Autocorrection1 = nullptr;
    QPushButton* Button1 = nullptr;
    QCPCurve* Series2 = nullptr; // cell outlines
    ChartPointSeries* Series1 = nullptr; // electrodes (triangles for marker kinds 1 and 2)
    QCPGraph* MarkedSeries = nullptr; // electrodes marked by the same-cell check
    QCPCurve* PreviewSeries = nullptr; // direction preview while an angle box has the focus
    bool equalScale_ = false;
    bool topoMapOn_ = false;
    std::unique_ptr<OffscreenGlRenderer> topoRenderer_;


    // Edit modes, rotation, alternative meshes and the XYZ view.
    QToolButton* SpeedButton2 = nullptr; // "Remove XY row mode"
    QToolButton* SpeedButton3 = nullptr; // "Add XY row mode"
    QToolButton* SpeedButton7 = nullptr; // "edit mesh nodes by mouse"
    QToolButton* SpeedButton5 = nullptr; // rotate
    QToolButton* SpeedButton6 = nullptr; // undo rotation
    QToolButton* SpeedButton10 = nullptr; // trapezoidal mesh
    QToolButton* SpeedButton11 = nullptr; // simple mesh
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QCPCurve* CursorSeries = nullptr; // ChartTool3: the preview lines through the mouse
    ProjectionChart* Chart2 = nullptr; // "XYZ view"
    Trmptrap* Trmptrap1 = nullptr;     // child windows, created with this one
    Tgrdmaker* Tgrdmaker1 = nullptr;
    std::optional<std::pair<std::size_t, std::size_t>> pickedNode_;
    EditMode editMode_ = EditMode::None;
};

} // namespace qv
