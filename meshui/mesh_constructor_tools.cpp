/*
 * Turns the survey in plan, takes that turn back, and stores or clears the alternative mesh rows
 * in survey_.LineGeometry. SurveyRotationUndo holds the turn that leads back to the starting
 * position, and zero there means no rotation is in force. Past its early exits, each method calls
 * MeshEdited before it rebuilds anything, and BuildTriangulation follows once the plan points have
 * reached their new position.
 */
#include "meshui/mesh_constructor.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "mesh/mesh_3d.h"
#include "mesh/mesh_error.h"
#include "mesh/xy_mesh_generator.h"
#include "mesh/z_levels.h"
#include "meshui/xy_mesh_editing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace qv {

void MeshConstructor::RotateSurvey(const std::string& angleText) {
    const double angle = editValue(angleText);
    // Checked before MeshEdited, so a text that does not read leaves the mesh and the rotation in
    // force as they were.
    if (angle == NoValue || !std::isfinite(angle)) throw MeshError("The rotation angle \"" + angleText + "\" is not a number.");
    // Always from the starting position: the rotation in force goes first.
    MeshEdited();
    // With 30 in force the undo value is -30: a request for 45 turns the points by -30, then by
    // 45, and stores -45.
    RotatePlanPoints(mesh_, mesh_.SurveyRotationUndo);
    mesh_.SurveyRotationAngle = angle;
    RotatePlanPoints(mesh_, angle);
    mesh_.SurveyRotationUndo = -angle;
    controls.SurveyRotation = FloatToTextDigits2(angle, 1, 0);
    // The elevations are interpolated over the electrodes' triangles, which moved with them.
    BuildTriangulation();
    if (view_) view_->controlsChanged();
    SpeedButton1Click();
}

void MeshConstructor::UndoRotation() {
    const double b = mesh_.SurveyRotationUndo;
    if (b == 0.0) return;
    MeshEdited();
    // Copied before RotatePlanPoints, so the loop below turns these nodes exactly once, whatever
    // that call does to the mesh.
    GeneratedXYGrid = mesh_.XYGrid;
    RotatePlanPoints(mesh_, b);
    BuildTriangulation();
    for (auto& line : GeneratedXYGrid)
        for (complex& p : line) p = RotatedPoint(p, b);
    // The corners are turned before the generator rewrites the boxes and written after it, with
    // the digits the range's own scale needs; a corner whose boxes do not read stays as typed.
    auto turned = [b](const std::string& xText, const std::string& yText) -> std::optional<complex> {
        const double x = editValue(xText), y = editValue(yText);
        if (x == NoValue || y == NoValue) return std::nullopt;
        return RotatedPoint({x, y}, b);
    };
    const auto turnedLo = turned(controls.RangeMinX, controls.RangeMinY);
    const auto turnedHi = turned(controls.RangeMaxX, controls.RangeMaxY);
    // The larger side of the turned range sets the digits: corners (0, 0) and (100, 50) after a
    // quarter turn differ by 50 and 100, giving 100.
    const double extent = turnedLo && turnedHi ? std::max(std::fabs(turnedHi->re - turnedLo->re),
                                                          std::fabs(turnedHi->im - turnedLo->im))
                                               : 0.0;
    auto corner = [extent](const std::optional<complex>& p, const std::string& xText, const std::string& yText) {
        return p ? std::pair{RangeText(p->re, extent), RangeText(p->im, extent)} : std::pair{xText, yText};
    };
    const auto lo = corner(turnedLo, controls.RangeMinX, controls.RangeMinY);
    const auto hi = corner(turnedHi, controls.RangeMaxX, controls.RangeMaxY);
    const bool haveGrid = !mesh_.XYGrid.empty();
    if (haveGrid) {
        const std::int32_t countX = controls.DivisionsX, countY = controls.DivisionsY;
        GenerateXYMesh(mesh_, survey_, controls, *this);
        // The turned copy replaces the grid after the generator has run, and the division counts
        // saved above are put back with it.
        mesh_.XYGrid = GeneratedXYGrid;
        controls.DivisionsX = countX;
        controls.DivisionsY = countY;
    }
    std::tie(controls.RangeMinX, controls.RangeMinY) = lo;
    std::tie(controls.RangeMaxX, controls.RangeMaxY) = hi;
    // The angle just undone stays on display (b = -30 shows 30); the zero undo value below makes a
    // second call return at once.
    mesh_.SurveyRotationAngle = -b;
    controls.SurveyRotation = FloatToTextDigits2(mesh_.SurveyRotationAngle, 1, 0);
    mesh_.SurveyRotationUndo = 0.0;
    if (view_) {
        view_->controlsChanged();
        view_->drawElectrodes();
    }
    if (haveGrid) {
        SetPaddingConstants();
        mesh_.NodeDepths = BuildZLevels(mesh_, controls, *this, mesh_.XYGrid, controls.ZRowCount,
                                        editValue(controls.ZStartHeight), editValue(controls.ZIncrement));
        BuildMesh3D(mesh_, controls, *this, mesh_.XYPaddingCount, mesh_.ZPaddingCount, mesh_.ExtendedMeshNodes);
    }
    if (view_) view_->drawMesh();
}

void MeshConstructor::UseAlternativeMesh(ararofdoubleM rows) {
    if (rows.empty()) return;
    survey_.LineGeometry = std::move(rows);
    MeshEdited();
    if (HasAlternativeMesh()) SpeedButton1Click();
}

void MeshConstructor::RemoveAlternativeMesh() {
    // Cleared first, so that the rebuild no longer finds the rows.
    survey_.LineGeometry.clear();
    MeshEdited();
    SpeedButton1Click();
}

} // namespace qv
