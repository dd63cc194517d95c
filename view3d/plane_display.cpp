#include "view3d/plane_display.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "view3d/model_planes.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool validParam(const ModelState& m, int p) {
    return (p == 0 || p == 1) && !m.ParamModel[p].empty();
}

/// Shape of a plane's cells as the section's mesh has them.
template <class T> bool fitsSection(const std::vector<std::vector<T>>& plane, const ModelSectionData& s) {
    return static_cast<int>(plane.size()) == s.MaxCol + 1 &&
           std::all_of(plane.begin(), plane.end(),
                       [&](const auto& column) { return static_cast<int>(column.size()) == s.MaxRow + 1; });
}

/// Cell planes along a direction: one fewer than node planes.
int cellPlaneCount(const ModelState& m, int dir) {
    return std::max(0, NodePlaneCount(m, dir) - 1);
}

// x and y grow to the right: a line is proposed from its smaller x or y on, so its pseudo-sections
// and the section under them read the same way. A line that runs the other way (drawn so, or kept
// so by an older project) turns the section under it, which then shows its ground where the
// pseudo-sections do.
SectionAxisHeading headingOf(const PlaneDisplay& d, int dir) {
    switch (dir) {
    case 0: return {"z", "x", true, d.events.lineRunsBackward(0), -1.0};
    case 1: return {"z", "y", true, d.events.lineRunsBackward(1), -1.0};
    default: return {"y", "x", false, false, 1.0};
    }
}

/// The column ramp of the section: the start values, or for an XY layer the start value at the
/// depth of the layer. A model of one layer takes the top value.
void setRamp(PlaneDisplay& d, int dir, int row) {
    ModelSectionData& s = d.section.sectionData();
    const complex ab = d.model.StartModelValues[d.model.CurParam];
    if (dir != 2) {
        s.BackgroundTop = ab.re;
        s.BackgroundBottom = ab.im;
        return;
    }
    const int layers = cellPlaneCount(d.model, 2);
    const double v = layers > 1 ? ab.re + (ab.im - ab.re) * row / (layers - 1) : ab.re;
    s.BackgroundTop = s.BackgroundBottom = v;
}

void setPlaneMask(PlaneDisplay& d, int dir, int row) {
    ModelSectionData& s = d.section.sectionData();
    s.PlaneMask.clear();
    if (d.view.BlankingMode == 1 && d.view.HideBlankedCells && !d.view.CellMask.empty())
        GetPlaneBool(dir, row, d.view.CellMask, s.PlaneMask);
    s.PlaneMaskActive = !s.PlaneMask.empty();
}

/// The section's mesh of plane (dir, row). With `ownCursor`, and on a section that showed no plane
/// yet, the cursor value starts on the top of the ramp (setColours then puts a stored marker
/// back); otherwise the section keeps the value it has (another plane of the shown parameter).
bool setMesh(PlaneDisplay& d, int dir, int row, bool ownCursor) {
    ararofcomplexM nodes;
    GetNodePlane(dir, row, d.model.ModelNodes, nodes);
    const bool first = d.section.sectionData().Layers.empty();
    return d.section.setSectionMesh(nodes, ownCursor || first ? 1.0 : 0.0);
}

void setColours(PlaneDisplay& d) {
    ModelSectionData& s = d.section.sectionData();
    const int p = d.model.CurParam;
    // A range the section cannot draw (not yet computed) leaves its own.
    s.SetColorRange(d.model.ParamRange[p].re, d.model.ParamRange[p].im);
    if (d.model.ParamMarkerValue[p] != NoValue) s.CursorValue = d.model.ParamMarkerValue[p];
}

void setExtent(PlaneDisplay& d, int dir) {
    if (d.settings.PlaneAutosize) return;
    const std::array<double, 6>& b = d.view.ModelBounds;
    switch (dir) {
    case 0: d.section.setPlotExtent({b[0], b[1], b[4], b[5]}); break;
    case 1: d.section.setPlotExtent({b[2], b[3], b[4], b[5]}); break;
    default: d.section.setPlotExtent({b[0], b[1], b[2], b[3]}); break;
    }
}

void setPlanes(PlaneDisplay& d, int dir, int row) {
    ModelSectionData& s = d.section.sectionData();
    const int p = d.model.CurParam;
    ararofdoubleM values;
    GetPlaneDouble(dir, row, d.model.ParamModel[p], values);
    if (!s.Layers.empty() && fitsSection(values, s)) s.Layers[0] = std::move(values);
    if (d.model.ParamCellLimits[p].empty()) return;
    ararofcomplexM limits;
    GetPlaneComplex(dir, row, d.model.ParamCellLimits[p], limits);
    if (fitsSection(limits, s)) s.CellLimits = std::move(limits);
}

/// The scale kind from the parameter's log flag; a symmetric-logarithmic scale stays one.
void setScale(ModelSectionData& s, bool logarithmic) {
    if (logarithmic)
        s.ScaleMode = 1;
    else if (s.ScaleMode == 1)
        s.ScaleMode = 0;
}

} // namespace

int NodePlaneCount(const ModelState& model, int dir) {
    const arararoffloat3dM& n = model.ModelNodes;
    if (n.empty() || n[0].empty() || n[0][0].empty()) return 0;
    switch (dir) {
    case 0: return static_cast<int>(n[0].size());
    case 1: return static_cast<int>(n.size());
    case 2: return static_cast<int>(n[0][0].size());
    default: return 0;
    }
}

std::string XYDepthText(const arararoffloat3dM& nodes, int row) {
    if (row == 0) return " depth: 0";
    double dmin = 1e30, dmax = -1e30;
    for (const auto& plane : nodes)
        for (const aroffloat3dM& column : plane) {
            if (row >= static_cast<int>(column.size())) continue;
            const double depth = std::fabs(column[row].z - column[0].z);
            dmin = std::min(dmin, depth);
            dmax = std::max(dmax, depth);
        }
    if (std::fabs(dmin - dmax) / (std::max(std::fabs(dmin), std::fabs(dmax)) + 1e-7) < 0.1)
        return " depth: " + FloatToTextDigits((dmin + dmax) / 2.0, 0, 1);
    return " depth: " + FloatToTextDigits(dmin, 0, 1) + "  - " + FloatToTextDigits(dmax, 0, 1);
}

std::string SectionBarTitle(const ModelState& model, int index) {
    // A chargeability's bar says which unit its numbers are in; the IP units menu changes it.
    const std::string& title = model.ParamTitle[static_cast<std::size_t>(index)];
    return index == ParamIp ? title + " " + IpUnitName(model.ParamUnitFactor[ParamIp]) : title;
}

std::string PlaneTitle(const ModelState& model, int dir, int row, bool withDepth) {
    static const char* const names[3] = {"XZ plane, row: ", "YZ plane, row: ", "XY plane, row: "};
    std::string title = names[dir] + std::to_string(row + 1);
    if (dir == 2 && withDepth) title += ", " + XYDepthText(model.ModelNodes, row);
    return title;
}

ararofdoubleM SectionValuePlane(const ModelSectionData& s) {
    if (s.Layers.empty() || s.MaxCol < 0 || s.MaxRow < 0) return {};
    if (s.Layers.size() == 1) return s.Layers[0];
    ararofdoubleM plane(static_cast<std::size_t>(s.MaxCol) + 1, arofdoubleM(static_cast<std::size_t>(s.MaxRow) + 1));
    for (int i = 0; i <= s.MaxCol; ++i)
        for (int j = 0; j <= s.MaxRow; ++j) plane[i][j] = s.GetCellValue(i, j);
    return plane;
}

void StoreSectionPlane(PlaneDisplay& d) {
    ModelState& m = d.model;
    const int p = m.CurParam;
    const ModelSectionData& s = d.section.sectionData();
    if (!validParam(m, p) || m.PlaneDir < 0 || m.PlaneDir > 2 || m.PlaneRow < 0 || s.Layers.empty()) return;
    m.ParamRange[p] = complex{s.ColorMin, s.ColorMax};
    m.ParamMarkerValue[p] = s.CursorValue;
    // The section was filled from the cell plane GetPlane clamps the node row to.
    const int row = std::min(m.PlaneRow, cellPlaneCount(m, m.PlaneDir) - 1);
    SetPlaneDouble(m.PlaneDir, row, m.ParamModel[p], SectionValuePlane(s));
    if (!m.ParamCellLimits[p].empty()) SetPlaneComplex(m.PlaneDir, row, m.ParamCellLimits[p], s.CellLimits);
}

void ShowModelPlane(PlaneDisplay& d, int dir, int row) {
    ModelState& m = d.model;
    if (row < 0 || dir < 0 || dir > 2 || row >= NodePlaneCount(m, dir) || !validParam(m, m.CurParam)) return;
    d.section.setTitleText(PlaneTitle(m, dir, row, true));
    d.section.setAxisHeading(headingOf(d, dir));
    StoreSectionPlane(d);
    setRamp(d, dir, row);
    setPlaneMask(d, dir, row);
    if (!setMesh(d, dir, row, false)) return;
    setColours(d);
    d.section.setEqualScales(d.section.equalScaleLeft(), d.section.equalScaleLeft() && dir == 2);
    setExtent(d, dir);
    setPlanes(d, dir, row);
    m.PlaneDir = dir;
    m.PlaneRow = row;
    d.section.setPlaneDirection(dir);
    d.section.clearImage();
    d.events.showPlaneBackground();
    d.events.resetBoreholeMarks();
    const std::array<double, 2> bottom = d.section.bottomAxisRange();
    d.events.drawBoreholesOnSection(bottom[0], bottom[1]);
    d.events.planeShown();
    if (d.view.SyncCut) {
        d.view.CutIndex[dir] = row;
        d.events.draw3DModel();
    }
}

namespace {

/// ShowParamPlane; with `ownCursor` the parameter's cursor value is its own stored marker, else the
/// top of its ramp, instead of the one the section shows.
void showParamPlane(PlaneDisplay& d, int index, bool ownCursor) {
    ModelState& m = d.model;
    ModelSectionData& s = d.section.sectionData();
    if (m.CurParam == 0 || m.CurParam == 1) {
        StoreSectionPlane(d);
        m.ParamIsLog[m.CurParam] = s.ScaleMode == 1 ? 1 : 0;
    }
    if (index != 0 && index != 1) return;
    s.DisplayFactor = m.ParamUnitFactor[index];
    // Before any plane was shown the first plane of the first direction is the current one.
    if (m.PlaneDir < 0 || m.PlaneDir > 2 || m.PlaneRow < 0) m.PlaneDir = m.PlaneRow = 0;
    const int dir = m.PlaneDir, row = m.PlaneRow;
    if (row >= NodePlaneCount(m, dir) || m.ParamModel[index].empty()) return;
    d.section.setTitleText(PlaneTitle(m, dir, row, false));
    d.section.setAxisHeading(headingOf(d, dir));
    m.CurParam = index;
    setScale(s, m.ParamIsLog[index] != 0);
    setRamp(d, dir, row);
    s.AllowedMin = m.ParamBounds[index].re;
    s.AllowedMax = m.ParamBounds[index].im;
    s.ColorBarTitle = SectionBarTitle(m, index);
    setPlaneMask(d, dir, row);
    if (!setMesh(d, dir, row, ownCursor)) return;
    if (index == 1 && m.ParamRange[1].re == 0.0 && m.ParamRange[1].im == 0.0) m.ParamRange[1].im = 10.0;
    setColours(d);
    setExtent(d, dir);
    setPlanes(d, dir, row);
    d.section.setPlaneDirection(dir);
    d.events.showPlaneBackground();
    d.section.clearImage();
    d.events.resetBoreholeMarks();
    const SectionExtent extent = d.section.plotExtent();
    d.events.drawBoreholesOnSection(extent.hMin, extent.hMax);
    d.section.clearImage();
    d.events.draw3DModel();
}

} // namespace

void RedisplayPlane(PlaneDisplay& d) {
    const int dir = d.model.PlaneDir < 0 || d.model.PlaneDir > 2 ? 0 : d.model.PlaneDir;
    const int row = std::max(0, d.model.PlaneRow);
    d.model.PlaneDir = -1;
    ShowModelPlane(d, dir, row);
    // A plane that could not be shown leaves the current one named, not stored back.
    if (d.model.PlaneDir == -1) {
        d.model.PlaneDir = dir;
        d.model.PlaneRow = row;
    }
}

void ShowParamPlane(PlaneDisplay& d, int index) {
    // A switch from the other parameter shows this one's cursor value, not the other's.
    const int shown = d.model.CurParam;
    showParamPlane(d, index, (shown == 0 || shown == 1) && shown != index);
}

void ShowOpenedModel(PlaneDisplay& d) {
    ModelState& m = d.model;
    const int p = m.CurParam == ParamIp ? ParamIp : ParamResistivity;
    // Nothing of the section belongs to the new model: no parameter is shown while it changes, so
    // nothing is stored back, and the cursor value is the new model's.
    m.CurParam = -1;
    showParamPlane(d, p, true);
    if (m.CurParam == -1) m.CurParam = p;
    RedisplayPlane(d);
}

void RedrawSectionBoreholes(PlaneDisplay& d) {
    const std::array<double, 2> bottom = d.section.bottomAxisRange();
    d.events.drawBoreholesOnSection(bottom[0], bottom[1]);
}

void StepSectionPlane(PlaneDisplay& d, int step) {
    ModelSectionData& s = d.section.sectionData();
    const bool clear = s.ClearSelectionOnNewMesh;
    s.ClearSelectionOnNewMesh = false;
    ShowModelPlane(d, d.model.PlaneDir, d.model.PlaneRow + step);
    s.ClearSelectionOnNewMesh = clear;
}

void WriteSectionEdits(PlaneDisplay& d, bool twoDMode) {
    ModelState& m = d.model;
    const int p = m.CurParam;
    const ModelSectionData& s = d.section.sectionData();
    if (!validParam(m, p) || m.PlaneDir < 0 || m.PlaneDir > 2 || m.PlaneRow < 0 || s.Layers.empty()) return;
    const ararofdoubleM values = SectionValuePlane(s);
    const int cells = cellPlaneCount(m, m.PlaneDir);
    const int first = twoDMode ? 0 : std::min(m.PlaneRow, cells - 1);
    const int last = twoDMode ? cells - 1 : first;
    for (int row = first; row <= last; ++row) {
        SetPlaneDouble(m.PlaneDir, row, m.ParamModel[p], values);
        if (!m.ParamCellLimits[p].empty()) SetPlaneComplex(m.PlaneDir, row, m.ParamCellLimits[p], s.CellLimits);
    }
    d.events.draw3DModel();
}

void TakeSectionColourScale(PlaneDisplay& d) {
    ModelState& m = d.model;
    const int p = m.CurParam;
    if (p != 0 && p != 1) return;
    const ModelSectionData& s = d.section.sectionData();
    m.ParamRange[p] = complex{s.ColorMin, s.ColorMax};
    m.ParamMarkerValue[p] = s.CursorValue;
    m.ParamIsLog[p] = s.ScaleMode == 1 ? 1 : 0;
    // Columns of the shown parameter take their colours from this scale, on the section as in 3D.
    RedrawSectionBoreholes(d);
    d.events.draw3DModel();
}

void MoveCutSlider(PlaneDisplay& d, int dir, int position) {
    if (d.view.SettingsLock || dir < 0 || dir > 2) return;
    // The section follows only the direction it shows; PlaneRow moves with the section alone, so
    // the next store-back writes into the plane that is shown.
    if (d.view.SyncCut && d.model.PlaneDir == dir) ShowModelPlane(d, dir, position);
    d.view.CutIndex[dir] = position;
    d.events.draw3DModel();
}

} // namespace qv
