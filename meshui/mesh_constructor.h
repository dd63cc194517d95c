#pragma once

// The mesh constructor ("Mesh constructor" window) without its widgets: the window's controls as
// one MeshSettings, its own fields (default and current settings vector, the generated XY grid,
// the close rule) and its commands in the order that drives the mesh generation. The Qt window
// copies its widgets to `controls` and back and calls these commands; the open pipeline and the
// project reader call them directly.

#include "core/mesh_state.h"
#include "core/survey_state.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_ui.h"
#include "meshui/topography.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class LdlSolver;
class StepProgress;

/// New topography points made ready off the window's thread: the points, what the consistency
/// check found among them (or among the electrodes, with fewer than 2 points), and their
/// triangulation, so that putting them in place takes no long step. Made from a copy of what it
/// needs of the mesh state, so the state is not read while it is made.
struct PreparedTopography {
    aroffloat3dM points;
    /// What the read left out of the file, named by line, for the user.
    std::vector<std::string> notes;
    TopographyOutliers outliers;
    /// Scratch state: the electrodes and borehole flag it was checked with, and the topography
    /// triangulation of `points` (the TopoTri fields) made from the state's earlier one.
    MeshState scratch;
};

/// Which controls are shown and enabled, as `Tmshfrm.UpdateControlStates` decides.
struct MeshControlStates {
    bool extraDivVisible = true;        ///< group " Extra div"
    bool axesRangesVisible = false;     ///< group " Axes ranges" (`GroupBox5`)
    bool insertExtraNodesEnabled = true; ///< `CheckBox5`
    bool smoothMeshEnabled = true;      ///< `CheckBox6`
    bool countChecksEnabled = true;     ///< `CheckBox3`, `CheckBox4`
    bool zSurveyTypeVisible = false;    ///< `ComboBox3`
    bool surfaceZVisible = true;        ///< `GroupBox6`
    bool boreholeZVisible = false;      ///< `GroupBox7`
    bool countXEnabled = false;         ///< `SpinEdit1`
    bool countYEnabled = false;         ///< `SpinEdit2`
    bool anglesEnabled = false;         ///< `Edit1`, `Edit2`
    std::string zCaption;               ///< caption of the Z group: the deepest level, or what
                                        ///< "Start height" takes while it holds no usable height
};

/// What the constructor asks of its window; the default does nothing (no window shown).
class MeshConstructorView {
public:
    virtual ~MeshConstructorView() = default;
    /// The controls changed from the logic side: copy them into the widgets.
    virtual void controlsChanged() {}
    /// `Tmshfrm.DrawElectrodes` and `Tmshfrm.DrawMesh`.
    virtual void drawElectrodes() {}
    virtual void drawMesh() {}
    /// Shows the window modally; returns when it is closed.
    virtual void showModal() {}
    /// The same-cell question with the marked electrodes shown; true for Yes.
    virtual bool confirmSameCell(const std::string& question, const std::vector<bool>& marked) {
        (void)question;
        (void)marked;
        return false;
    }
    /// The question of the topography check; true for Yes.
    virtual bool confirmTopographyFix(const std::string& question) {
        (void)question;
        return false;
    }
    /// The offer of a coarser automatic mesh; true for Yes (the coarser mesh).
    virtual bool confirmCoarserMesh(const std::string& question) {
        (void)question;
        return false;
    }
    /// The topography changed (points read, fetched or removed): a map on show is out of date.
    virtual void topographyChanged() {}
    /// What the read of a topography file left out of it, for the user.
    virtual void tellTopographyNote(const std::string& note) { (void)note; }
};

class MeshConstructor : public MeshUi {
public:
    /// Works on the shared mesh and survey state (borrowed; both must outlive the constructor).
    /// The controls start at their factory defaults, which become `DefaultSettingsVector`. The
    /// spline's solver pool runs from here to the destructor.
    MeshConstructor(MeshState& mesh, SurveyState& survey);
    ~MeshConstructor() override;
    MeshConstructor(const MeshConstructor&) = delete;
    MeshConstructor& operator=(const MeshConstructor&) = delete;

    MeshState& mesh() { return mesh_; }
    SurveyState& survey() { return survey_; }
    /// The window that shows the constructor; null: none (headless). Not owned.
    void setView(MeshConstructorView* view) { view_ = view; }

    /// The window's controls.
    MeshSettings controls;
    /// The settings vector of the controls at creation: every new survey starts from it.
    arofdoubleM DefaultSettingsVector;
    /// The settings vector of the last rebuild or apply; the project file keeps it.
    arofdoubleM SettingsVector;
    /// `XYGrid` right after the XY generator, before correction and hand edits.
    ararofcomplexM GeneratedXYGrid;
    /// The last open read a project (which brings its own mesh); set again whenever the window closes.
    bool ProjectJustLoaded = false;
    /// Popup item "Autocorrection" (checked by default).
    bool Autocorrection = true;
    /// Fired by "Apply and close" and `RebuildMesh` (the main window refreshes its model in it).
    std::function<void()> MeshAppliedEvent;
    /// States of the controls after the last UpdateControlStates.
    MeshControlStates states;

    /// Every change of the mesh, the topography or the electrodes' mesh positions, applied or not:
    /// the engine keeps the mesh of the last job, so the next job must carry the mesh anew.
    void MeshEdited() { survey_.EngineNeedsFullInput = 1; }

    /// The settings vector of the present controls and axis angles.
    arofdoubleM GetSettingsVector() const;
    /// Sets the controls and the axis angles from `vector`; nothing for an empty one. Throws
    /// MeshError for a short vector or an entry out of range (nothing changed then).
    void ApplySettingsVector(const arofdoubleM& vector);

    /// `Tmshfrm.UpdateControlStates`: control states by divide type, survey type and check boxes
    /// (manual division checks and locks both count boxes), then the Z caption.
    void UpdateControlStates();
    /// `Tmshfrm.SetPaddingConstants`: padding counts and factors by the extended-mesh size.
    void SetPaddingConstants();
    /// `Tmshfrm.SpeedButton1Click`: XY generator, copy of the grid, electrodes drawn, padding
    /// constants, automatic correction, padded 3-D mesh, mesh drawn, settings vector kept.
    /// MeshError passes to the caller; a "Start height" that is not above 0 and at most 100 km, and
    /// number boxes that do not read, are refused first (CheckNumberBoxes), before anything changes.
    void SpeedButton1Click();
    /// `Tmshfrm.Button1Click` without closing: padding constants, Z levels into `NodeDepths`,
    /// padded 3-D mesh, `MeshAppliedEvent`, settings vector kept. The XY grid is used as it stands.
    /// The number boxes are refused first as for SpeedButton1Click.
    void Button1Click();
    /// `Tmshfrm.RebuildMesh`: the stored settings vector applied, then the steps of "Apply and close".
    void RebuildMesh();
    /// "Load" of the borehole Z levels: the levels of the text file (ReadBoreholeDepthFile) replace
    /// the edited ones, and the control states follow. A file that cannot be read, or whose levels
    /// cannot be divided as the controls ask (too many levels, zero step), is refused with a
    /// MeshError and the edited levels stay as they were.
    void LoadBoreholeLevels(const std::string& path);
    /// Right click on "Load": back to the levels computed from the survey.
    void ClearBoreholeLevels();
    /// `Tmshfrm.FormShow`: on a fresh survey the main choices go back to their defaults.
    void FormShow();
    /// `Tmshfrm.FormCloseQuery`: the window may close after "Apply and close" (`accepted`), or when
    /// a mesh exists and a project was just loaded. A close sets `ProjectJustLoaded`.
    bool FormCloseQuery(bool accepted);
    /// `Tmshfrm.PrepareFromSurvey`: in a borehole survey the borehole Z mesh is chosen; with fewer
    /// than 4 mesh electrodes at or above the surface the ranges become manual, each survey extent
    /// at least a third of the deepest level wide (`ManualAxisRange`), written by `RangeText`.
    void PrepareFromSurvey();
    /// `Tmshfrm.BuildTriangulation`: triangulation of the mesh electrodes with a known z.
    void BuildTriangulation();
    /// Shows the window modally (nothing without a window).
    void ShowModal();

    /// "Import topography": the points of the file replace `TopoPoints`, then the check runs. A file
    /// that cannot be read or holds no usable line is refused with a MeshError; the points stay.
    /// PrepareTopographyFile then UsePreparedTopography, on the calling thread.
    void ReadTopographyFile(const std::string& path);
    /// The part of a topography step taken on the window's thread before the long part: a copy
    /// of what the check and the triangulation need of the mesh state.
    PreparedTopography StartTopographyStep() const;
    /// The long part of "Import topography", safe on another thread while the window waits (it
    /// reads only `step` and the file, and runs on the solver's workers): the file read (a
    /// MeshError for a file refused), the check, the triangulation. `progress` (may be null)
    /// hears how far it has come; a Cancel there throws StepCancelled.
    static void PrepareTopographyFile(const std::string& path, PreparedTopography& step, LdlSolver* pool,
                                      StepProgress* progress);
    /// The same for points already at hand ("Bing topography").
    static void PrepareTopographyPoints(aroffloat3dM points, PreparedTopography& step, LdlSolver* pool,
                                        StepProgress* progress);
    /// Puts prepared points in place: `TopoPoints` and their triangulation replaced, the mesh
    /// marked edited, the check's question put when points stand out (and their repairs made on
    /// Yes), the spline's cache emptied and the view told.
    void UsePreparedTopography(PreparedTopography&& prepared);
    /// "Save topography" (MeshError when the file cannot be written).
    void SaveTopographyFile(const std::string& path) const;
    /// "Remove topography": no points, electrodes at z 0, the check, the 3-D mesh rebuilt.
    void RemoveTopography();
    /// "Bing topography" after the request: `TopoPoints` := the request points (grid order) that got
    /// an elevation, then the check. When none got one the points stay and a MeshError says so.
    /// The mesh is not rebuilt.
    void ApplyFetchedElevations(const arofcomplexM& points, const arofdoubleM& elevations);
    /// The points of a "Bing topography" answer (TopographyFromElevations); a MeshError when none
    /// got an elevation.
    static aroffloat3dM FetchedTopographyPoints(const arofcomplexM& points, const arofdoubleM& elevations);
    /// The solver of the spline (its workers are started).
    LdlSolver& solver() { return *solver_; }

    // Turning the survey plan (rotation box and its undo).
    /// Rotate button: undoes the rotation in force, turns the mesh electrodes and topography points
    /// by the angle of `angleText` (degrees) from their starting position, remembers it, shows it
    /// with one decimal and rebuilds. An angle that does not read as a number is refused with a
    /// MeshError before anything changes.
    void RotateSurvey(const std::string& angleText);
    /// `Tmshfrm.UndoRotation`: turns the electrodes, topography points, the XY grid as edited and the
    /// manual range corners back, regenerates the electrodes' mesh fields while keeping the edited
    /// grid and the node counts, and rebuilds the levels and the padded mesh. Nothing when no
    /// rotation is in force.
    void UndoRotation();

    // Alternative meshes (trapezoidal editor, simple grid maker).
    /// An alternative mesh is set: `LineGeometry` holds more than one row.
    bool HasAlternativeMesh() const { return survey_.LineGeometry.size() > 1; }
    /// The rows of a tool replace `LineGeometry` (nothing for no rows); with more than one row the
    /// mesh is rebuilt.
    void UseAlternativeMesh(ararofdoubleM rows);
    /// `LineGeometry` emptied and the mesh rebuilt.
    void RemoveAlternativeMesh();

    // MeshUi
    ararofdoubleM NodeElevations(const ararofcomplexM& grid) override;
    void CheckTopographyOutliers() override;
    bool ConfirmSameCell(const std::string& question, const std::vector<bool>& marked) override;
    /// Answers through `buildProgress` when it is set, else goes on.
    bool ContinueMeshBuild(int percent) override { return !buildProgress || buildProgress(percent); }
    /// Asked through `buildQuestion` when it is set, else in the window (No without one).
    bool ConfirmCoarserMesh(const std::string& question) override;
    /// Set by whoever shows a long build's progress (an open); empty when none does.
    std::function<bool(int)> buildProgress;
    /// Set by whoever puts a build's questions to the user in place of the window (an open, before
    /// the window is shown); empty when none does.
    std::function<bool(const std::string&)> buildQuestion;

private:
    MeshState& mesh_;     // borrowed
    SurveyState& survey_; // borrowed
    MeshConstructorView* view_ = nullptr; // not owned
    std::unique_ptr<LdlSolver> solver_;
};

/// "Orthogonal" angle edits: the other box's text for an angle typed into one box (`text` reading as
/// a number up to 180 inclusive): angle + 90, minus 180 above 180, with one decimal. Empty when the
/// text is not such an angle.
std::string OrthogonalAngleText(const std::string& text);

/// One axis of the manual ranges of a borehole survey: the range and its node count.
struct ManualAxis {
    double lo = 0.0;
    double hi = 0.0;
    std::int32_t divisions = 10;
};
/// The survey's extent lo..hi on one axis grown to at least `width`, in 10 divisions whose node
/// lines run through both ends of the survey (more divisions when the survey is under a fifth of
/// `width`); an extent of zero or at least `width` grows evenly, as far as `width`.
ManualAxis ManualAxisRange(double lo, double hi, double width);

/// Node count by step: round(range / step) clamped to 2..300; `std::nullopt`-like -1 when the step
/// text does not read as a number from 0.01 to 10000 inclusive.
std::int32_t NodeCountFromStep(double range, const std::string& stepText);

/// The largest borehole depth file read: a mesh takes at most MaxZLevelCount (1000) levels, a line
/// each of a few dozen bytes, so a megabyte leaves room for comments and further columns.
inline constexpr std::uintmax_t MaxBoreholeDepthFileBytes = std::uintmax_t(1) << 20;

/// Borehole Z levels of a text file: the absolute value of the first number of every line that has
/// one, put in ascending order, with 0 in front unless the first depth is 0. Empty when read; else
/// why the file cannot be read, as `readBoundedFile` says (no regular file, larger than
/// MaxBoreholeDepthFileBytes), and `depths` is unchanged.
std::string ReadBoreholeDepthFile(const std::string& path, arofdoubleM& depths);

} // namespace qv
