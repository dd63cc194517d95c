/*
 * Turns one set of mesh controls into the XY grid, the Z levels and the padded 3-D mesh, and puts
 * new topography under that mesh. Commands check their input first, then mark the mesh edited,
 * then write the shared mesh state, so a refused input leaves the state as it was. The generators
 * call back through the MeshUi overrides for node heights and for yes/no questions. Topography
 * goes through three steps: a scratch copy is taken, the check and triangulation run on it, and
 * the result is moved into the mesh state. The view may be null throughout, and a question put to
 * it then counts as No.
 */
#include "meshui/mesh_constructor.h"

#include "charts/text_file.h"
#include "common/atomic_file.h"
#include "common/no_value.h"
#include "core/arrays.h"
#include "core/number_text.h"
#include "core/point_in_polygon.h"
#include "mesh/ldl_solver.h"
#include "mesh/mesh_3d.h"
#include "mesh/mesh_correction.h"
#include "mesh/mesh_error.h"
#include "mesh/xy_mesh_generator.h"
#include "mesh/z_levels.h"
#include "meshui/delaunay.h"
#include "meshui/step_progress.h"
#include "meshui/topo_interpolation.h"
#include "meshui/topography.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// No survey's first Z row is thicker. The no-value marker of unreadable text once read as a height
// of 123456789 m, and "Max depth" showed two billion before "Apply" refused the text.
constexpr double StartHeightMax = 100000.0;
// The limit is written out here as text, so it has to be changed together with `StartHeightMax`.
const std::string StartHeightRule = "\"Start height\" takes a number of metres above 0 and at most 100000 (100 km)";

/// True unless a surface Z mesh would start from a "Start height" that is no usable first row.
bool startHeightUsable(const MeshSettings& c) {
    // A borehole Z mesh does not start from this box, so whatever it holds must not block the
    // build.
    if (c.ZSurveyType != zsurveytype::Surface) return true;
    const double v = editValue(c.ZStartHeight);
    return !isNoValue(v) && v > 0.0 && v <= StartHeightMax;
}

/// Refuses, before a build changes anything, what `startHeightUsable` does not take.
void checkStartHeight(const MeshSettings& c) {
    if (!startHeightUsable(c)) throw MeshError(StartHeightRule + "; \"" + c.ZStartHeight + "\" is not one");
}

} // namespace

// The default vector is taken after UpdateControlStates because that call can itself change
// controls. The workers start as the last step: a constructor that throws does not run the
// destructor, which is what stops them.
MeshConstructor::MeshConstructor(MeshState& mesh, SurveyState& survey)
    : mesh_(mesh), survey_(survey), solver_(std::make_unique<LdlSolver>()) {
    UpdateControlStates();
    DefaultSettingsVector = GetSettingsVector();
    solver_->StartLdlThreads();
}

// The workers are stopped while the solver still exists; `solver_` is freed only after this body.
MeshConstructor::~MeshConstructor() { solver_->StopLdlThreads(); }

arofdoubleM MeshConstructor::GetSettingsVector() const {
    return qv::GetSettingsVector(controls, mesh_.MeshAxisAngle1, mesh_.MeshAxisAngle2);
}

// Only the controls and angles are replaced here; `states` keeps its earlier value until
// UpdateControlStates runs.
void MeshConstructor::ApplySettingsVector(const arofdoubleM& vector) {
    qv::ApplySettingsVector(vector, controls, mesh_.MeshAxisAngle1, mesh_.MeshAxisAngle2);
    if (view_) view_->controlsChanged();
}

void MeshConstructor::UpdateControlStates() {
    MeshControlStates s;
    const bool manual = controls.DivideType == dividetype::Manual;
    s.extraDivVisible = !manual;
    s.axesRangesVisible = manual;
    s.insertExtraNodesEnabled = !manual;
    s.smoothMeshEnabled = !manual;
    s.countChecksEnabled = !manual;
    // This has to come before the count boxes are enabled below, which read these two flags.
    // Leaving manual division does not clear them here, so the own counts stay in force until
    // something else resets them.
    if (manual) controls.OwnDivisionsX = controls.OwnDivisionsY = true;
    s.zSurveyTypeVisible = mesh_.BoreholeSurvey != 0;
    const bool borehole = controls.ZSurveyType == zsurveytype::Borehole;
    s.surfaceZVisible = !borehole;
    s.boreholeZVisible = borehole;
    s.countXEnabled = controls.OwnDivisionsX;
    s.countYEnabled = controls.OwnDivisionsY;
    s.anglesEnabled = controls.OwnAxisAngles;
    // The rule in as few words as a depth takes: a longer caption, or one that repeats what was
    // typed, would widen the panel.
    s.zCaption = startHeightUsable(controls) ? UpdateMaxDepth(controls, mesh_).caption
                                             : "Start height: above 0, to 100 km";
    // The states are built aside and replaced in one go before the view is told, so the view reads
    // a complete set.
    states = s;
    if (view_) view_->controlsChanged();
}

void MeshConstructor::SetPaddingConstants() { qv::SetPaddingConstants(mesh_); }

void MeshConstructor::SpeedButton1Click() {
    checkStartHeight(controls);
    CheckNumberBoxes(controls);
    // Marked before the generator runs: if the build throws halfway, the grid may already have
    // changed and the next job still carries the mesh anew.
    MeshEdited();
    GenerateXYMesh(mesh_, survey_, controls, *this);
    MeshBuildCheckpoint(*this, 60);
    GeneratedXYGrid = mesh_.XYGrid;
    if (view_) {
        view_->controlsChanged(); // the generator writes ranges, angles and counts
        view_->drawElectrodes();
    }
    // The padding counts are passed to BuildMesh3D by value further down, so they must be set
    // before that call.
    SetPaddingConstants();
    // A trapezoidal or simple grid places its nodes itself; the secondary scheme wants the grid as built.
    if (Autocorrection && !controls.SecondaryScheme && survey_.LineGeometry.empty())
        CorrectMesh(mesh_, mesh_.XYGrid, 1);
    MeshBuildCheckpoint(*this, 65);
    BuildMesh3D(mesh_, controls, *this, mesh_.XYPaddingCount, mesh_.ZPaddingCount, mesh_.ExtendedMeshNodes);
    if (view_) view_->drawMesh();
    // Stored last, so a build that throws leaves the vector of the last completed one, which
    // RebuildMesh goes back to.
    SettingsVector = GetSettingsVector();
}

void MeshConstructor::Button1Click() {
    checkStartHeight(controls);
    CheckNumberBoxes(controls);
    MeshEdited();
    SetPaddingConstants();
    // The levels must stand in the mesh state before the next call, which is handed that state and
    // not the levels themselves.
    mesh_.NodeDepths = BuildZLevels(mesh_, controls, *this, mesh_.XYGrid, controls.ZRowCount,
                                    editValue(controls.ZStartHeight), editValue(controls.ZIncrement));
    BuildMesh3D(mesh_, controls, *this, mesh_.XYPaddingCount, mesh_.ZPaddingCount, mesh_.ExtendedMeshNodes);
    // The handler runs with the new 3-D mesh in place but before the settings vector is stored, so
    // it still sees the previous `SettingsVector`.
    if (MeshAppliedEvent) MeshAppliedEvent();
    SettingsVector = GetSettingsVector();
}

// Control and angle changes made since the last build are overwritten by the stored vector. If
// none is stored yet, the controls stay as they are and the build uses them.
void MeshConstructor::RebuildMesh() {
    ApplySettingsVector(SettingsVector);
    Button1Click();
}

void MeshConstructor::LoadBoreholeLevels(const std::string& path) {
    arofdoubleM levels;
    if (const std::string why = ReadBoreholeDepthFile(path, levels); !why.empty())
        throw MeshError("Cannot read " + path + ": " + why + ".");
    // The levels the file gives with the present dividing, made once to see that they can be.
    boreholeZLevels(levels, controls.BoreholeRegularDividing, mesh_.BoreholeZStep, controls.BoreholeExtraDivisions);
    mesh_.BoreholeDepthsEdited = std::move(levels);
    MeshEdited();
    UpdateControlStates();
}

void MeshConstructor::ClearBoreholeLevels() {
    mesh_.BoreholeDepthsEdited.clear();
    MeshEdited();
    UpdateControlStates();
}

// The fresh-survey flag is not cleared here, so each showing resets these choices for as long as
// it stands.
void MeshConstructor::FormShow() {
    if (mesh_.FreshSurvey) {
        controls.MeshType = meshtype::Regular;
        controls.DivideType = dividetype::Automatic;
        controls.OwnAxisAngles = controls.OwnAxisRanges = controls.OwnDivisionsX = controls.OwnDivisionsY = false;
        controls.Orthogonal = true;
        UpdateControlStates();
    }
}

// Without acceptance both a grid and the flag are needed. An allowed close sets the flag, so after
// one accepted close the window can later be closed without applying, provided a grid exists. A
// refused close leaves the flag alone.
bool MeshConstructor::FormCloseQuery(bool accepted) {
    const bool canClose = accepted || (!mesh_.XYGrid.empty() && ProjectJustLoaded);
    if (canClose) ProjectJustLoaded = true;
    return canClose;
}

void MeshConstructor::PrepareFromSurvey() {
    if (!mesh_.BoreholeSurvey) return;
    controls.DivideTypeEnabled = true;
    controls.ZSurveyType = zsurveytype::Borehole;
    UpdateControlStates();
    const auto atSurface = std::count_if(mesh_.MeshElectrodes.begin(), mesh_.MeshElectrodes.end(),
                                         [](const datump& e) { return e.z >= 0.0; });
    // With four or more such electrodes the divide type stays as it was and remains open to
    // choice; below that, manual division is set and locked.
    if (atSurface >= 4) return;
    controls.DivideTypeEnabled = false;
    controls.OwnAxisRanges = true;
    controls.OwnAxisAngles = true;
    controls.DivideType = dividetype::Manual;
    UpdateControlStates();
    // Read after the switch to the borehole Z mesh, because the depth is worked out from the
    // controls. A deepest level of 90 m asks for ranges at least 30 m wide.
    const double d = UpdateMaxDepth(controls, mesh_).depth / 3.0;
    const ManualAxis x = ManualAxisRange(mesh_.SurveyXMin, mesh_.SurveyXMax, d);
    const ManualAxis y = ManualAxisRange(mesh_.SurveyYMin, mesh_.SurveyYMax, d);
    controls.DivisionsX = x.divisions;
    controls.DivisionsY = y.divisions;
    // Both axes pass the larger extent to RangeText, so the four limits are written by the same
    // measure.
    const double extent = std::max(x.hi - x.lo, y.hi - y.lo);
    controls.RangeMinX = RangeText(x.lo, extent);
    controls.RangeMaxX = RangeText(x.hi, extent);
    controls.RangeMinY = RangeText(y.lo, extent);
    controls.RangeMaxY = RangeText(y.hi, extent);
    // The ranges and counts were written after the last UpdateControlStates, so the view has to be
    // told once more.
    if (view_) view_->controlsChanged();
}

void MeshConstructor::BuildTriangulation() { delaunay::BuildElectrodeTriangulation(mesh_); }

void MeshConstructor::ShowModal() {
    FormShow();
    if (view_) view_->showModal();
}

void MeshConstructor::ReadTopographyFile(const std::string& path) {
    PreparedTopography step = StartTopographyStep();
    PrepareTopographyFile(path, step, solver_.get(), nullptr);
    UsePreparedTopography(std::move(step));
}

// The triangulation is copied, not moved, so the mesh state stays whole if the long part throws or
// is cancelled. The old points are not copied, since the new ones take their place in the scratch
// state.
PreparedTopography MeshConstructor::StartTopographyStep() const {
    PreparedTopography step;
    MeshState& s = step.scratch;
    s.BoreholeSurvey = mesh_.BoreholeSurvey;
    s.MeshElectrodes = mesh_.MeshElectrodes;
    s.TopoTriVertices = mesh_.TopoTriVertices;
    s.TopoTriangles = mesh_.TopoTriangles;
    s.TopoTriCount = mesh_.TopoTriCount;
    s.TopoTriNext = mesh_.TopoTriNext;
    s.TopoTriChanged = mesh_.TopoTriChanged;
    return step;
}

void MeshConstructor::PrepareTopographyFile(const std::string& path, PreparedTopography& step, LdlSolver* pool,
                                            StepProgress* progress) {
    // Each stage is given as start and width in percent: 0 to 10 for reading, 10 to 70 for the
    // check, 70 to 100 for the triangulation.
    if (progress) progress->stage(0, 10);
    aroffloat3dM points;
    std::string error;
    if (!qv::ReadTopographyFile(path, points, error, &step.notes)) throw MeshError(error);
    PrepareTopographyPoints(std::move(points), step, pool, progress);
}

void MeshConstructor::PrepareTopographyPoints(aroffloat3dM points, PreparedTopography& step, LdlSolver* pool,
                                              StepProgress* progress) {
    MeshState& s = step.scratch;
    s.TopoPoints = std::move(points);
    if (progress) progress->stage(10, 60);
    step.outliers = FindTopographyOutliers(TopographyCheckPoints(s), pool, progress);
    // The triangulation the interpolation would make at its first call, made here; it depends
    // on x and y only, so a repair of z leaves it standing.
    if (progress) progress->stage(70, 30);
    delaunay::BuildTopoTriangulation(s, progress);
    if (progress) progress->done(1.0);
    // Moved out last, because both the check and the triangulation read the points from the
    // scratch state.
    step.points = std::move(s.TopoPoints);
}

// The outliers were found on copies taken by StartTopographyStep, so the mesh state must still
// hold the same electrodes when this runs.
void MeshConstructor::UsePreparedTopography(PreparedTopography&& prepared) {
    mesh_.TopoPoints = std::move(prepared.points);
    MeshState& s = prepared.scratch;
    mesh_.TopoTriVertices = std::move(s.TopoTriVertices);
    mesh_.TopoTriangles = std::move(s.TopoTriangles);
    mesh_.TopoTriCount = s.TopoTriCount;
    mesh_.TopoTriNext = s.TopoTriNext;
    mesh_.TopoTriChanged = s.TopoTriChanged;
    MeshEdited();
    // The lines left out are said before the check asks about the points read.
    if (view_)
        for (const std::string& note : prepared.notes) view_->tellTopographyNote(note);
    const TopographyOutliers& found = prepared.outliers;
    if (found.count() > 0 && view_ && view_->confirmTopographyFix(TopographyFixQuestion(found.count())))
        ApplyTopographyFixes(mesh_, found);
    // Emptied after any repair, so that the next spline is fitted to the repaired heights.
    mesh_.KrigingPoints.clear();
    if (view_) view_->topographyChanged();
}

void MeshConstructor::SaveTopographyFile(const std::string& path) const {
    std::string error;
    if (!qv::SaveTopographyFile(path, mesh_, error)) throw MeshError("Cannot write " + path + ": " + error);
}

void MeshConstructor::RemoveTopography() {
    qv::RemoveTopography(mesh_);
    MeshEdited();
    CheckTopographyOutliers();
    mesh_.KrigingPoints.clear();
    if (view_) view_->topographyChanged();
    // Without an XY grid there is nothing to build a 3-D mesh on.
    if (mesh_.XYGrid.empty()) return;
    BuildMesh3D(mesh_, controls, *this, mesh_.XYPaddingCount, mesh_.ZPaddingCount, mesh_.ExtendedMeshNodes);
    if (view_) view_->drawMesh();
}

aroffloat3dM MeshConstructor::FetchedTopographyPoints(const arofcomplexM& points, const arofdoubleM& elevations) {
    aroffloat3dM topo = TopographyFromElevations(points, elevations);
    if (topo.empty()) throw MeshError("The map service gave no elevations; the topography is kept as it was.");
    return topo;
}

void MeshConstructor::ApplyFetchedElevations(const arofcomplexM& points, const arofdoubleM& elevations) {
    // Comes first, so an answer without elevations is refused before any copying or checking.
    aroffloat3dM topo = FetchedTopographyPoints(points, elevations);
    PreparedTopography step = StartTopographyStep();
    PrepareTopographyPoints(std::move(topo), step, solver_.get(), nullptr);
    UsePreparedTopography(std::move(step));
}

ararofdoubleM MeshConstructor::NodeElevations(const ararofcomplexM& grid) {
    return InterpolateTopography(mesh_, grid, controls.TopoSmoothness, {controls.KrigingTopo, solver_.get()});
}

void MeshConstructor::CheckTopographyOutliers() {
    qv::CheckTopographyOutliers(
        mesh_, [this](const std::string& question) { return view_ ? view_->confirmTopographyFix(question) : false; },
        solver_.get());
}

bool MeshConstructor::ConfirmCoarserMesh(const std::string& question) {
    if (buildQuestion) return buildQuestion(question);
    return view_ ? view_->confirmCoarserMesh(question) : false;
}

bool MeshConstructor::ConfirmSameCell(const std::string& question, const std::vector<bool>& marked) {
    return view_ ? view_->confirmSameCell(question, marked) : false;
}

std::string OrthogonalAngleText(const std::string& text) {
    const double a = TextToFloatChecked(text, true, 0.0, 180.0);
    if (a == NoValue) return {};
    double b = a + 90.0;
    // The comparison is strict, so 90 gives 180 and not 0; 30 gives 120, and 135 gives 225 and
    // then 45.
    if (b > 180.0) b -= 180.0;
    return FloatToTextDigits2(b, 1, 0);
}

ManualAxis ManualAxisRange(double lo, double hi, double width) {
    constexpr std::int32_t count = 10;
    if (!std::isfinite(width)) width = 0.0; // no levels to take a depth from: the survey as it is
    const double w = hi - lo;
    // The negated test also catches an extent that is not a number. A single point at 0 with width
    // 30 becomes -15 to 15 in cells of 3, and the fifth node line passes through it.
    if (!(w > 0.0) || w >= width) {
        // A point (one borehole, or all in one plane) grows evenly: with an even count a node
        // line still runs through it.
        const double grow = w < width ? (width - w) / 2.0 : 0.0;
        return {lo - grow, hi + grow, count};
    }
    // The survey spans k whole cells and m more on each side reach the width, so that the node
    // lines of the evenly divided range run through both ends of the survey.
    for (std::int32_t m = 1; count - 2 * m >= 2; ++m) {
        // The survey takes 8, 6, 4 and then 2 of the 10 cells, giving ranges of 1.25, 1.67, 2.5
        // and 5 times its extent; the first that reaches the width is used. For 0 to 10 and width
        // 30 this is m = 4 with step 5, so -20 to 30.
        const double step = w / (count - 2 * m);
        if (count * step >= width) return {lo - m * step, hi + m * step, count};
    }
    // Here the width is more than five times the extent. The survey keeps two cells and the count
    // grows instead: for 0 to 10 and width 100 the step is 5 and m is 9, giving -45 to 55 in 20
    // divisions.
    const double step = w / 2.0;
    // The count box holds at most 500.
    const double cells = std::min(std::ceil((width - w) / (2.0 * step)), 249.0);
    // The cap of 249 gives 2 + 2 * 249 = 500 divisions, and since it is applied before the
    // conversion, a tiny extent cannot overflow the integer.
    const auto m = static_cast<std::int32_t>(cells);
    return {lo - m * step, hi + m * step, 2 + 2 * m};
}

std::int32_t NodeCountFromStep(double range, const std::string& stepText) {
    const double step = TextToFloatChecked(stepText, true, 0.01, 10000.0);
    if (step == NoValue) return -1;
    const double count = std::nearbyint(range / step);
    // Clamped while still a double, so a large quotient cannot overflow the integer. A range of
    // 100 with step 30 gives 3, and 1000 with step 0.5 gives 2000, cut to 300.
    return static_cast<std::int32_t>(std::clamp(count, 2.0, 300.0));
}

std::string ReadBoreholeDepthFile(const std::string& path, arofdoubleM& depths) {
    std::vector<std::uint8_t> bytes;
    if (std::string why = readBoundedFile(path, bytes, MaxBoreholeDepthFileBytes); !why.empty()) return why;
    arofdoubleM read;
    forEachTextLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), [&](std::string_view line) {
        const arofdoubleM numbers = ParseDoubles(line, 0);
        // The sign is dropped before the ordering below, so depths written as -5 and -10 sort as 5
        // and 10.
        if (!numbers.empty()) read.push_back(std::fabs(numbers[0]));
    });
    EnsureAscendingArray(read);
    // After ordering, the front is the smallest depth: 10 and -5 in the file give 0, 5, 10. A file
    // without any number gives the single level 0 and counts as read.
    if (read.empty() || read.front() != 0.0) read.insert(read.begin(), 0.0);
    depths = std::move(read);
    return {};
}

} // namespace qv
