/*
 * Builds the XY node grid in `XYGrid` from the electrode positions and the window's settings.
 * `GenerateXYMesh` first refuses unusable layouts, then fixes the two axis angles and, for a
 * survey without `LineGeometry`, the division counts and the electrodes' (u, v) in the mesh frame.
 * All of this travels in one `XYBuild` to the branch that places the nodes. Afterwards the grid is
 * turned so that its indices follow x and y, and may be replaced by its cell centres. Angles are
 * whole tenths of a degree until they become `DirectionTable` entries, so they must be final
 * before the table is read.
 */
#include "mesh/xy_mesh_generator.h"

#include "common/no_value.h"
#include "core/number_text.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_helpers.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_ui.h"
#include "mesh/survey_analysis.h"
#include "mesh/xy_mesh_build.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

// The table entries hold the sine in `re` and the cosine in `im`, hence `im` first in the upper
// row. This is the inverse of the projection `widen` applies in `GenerateXYMesh`; a change of sign
// or order there must be made here too.
ararofdoubleM backTransform(const XYBuild& b) {
    return PseudoInverse({{b.theta1.im, b.theta1.re}, {-b.theta2.re, b.theta2.im}});
}

// A negative count is taken as 0, and a grid with fewer than two lines either way is left as it
// is. For example, 3 x 3 nodes with ku = 1 and kv = 0 become 5 x 3.
void subdivideCells(ararofcomplexM& grid, std::int32_t ku, std::int32_t kv) {
    if (ku <= 0 && kv <= 0)
        return;
    ku = std::max(ku, 0);
    kv = std::max(kv, 0);
    const int I = static_cast<int>(grid.size()) - 1;
    if (I < 1 || grid[0].size() < 2)
        return;
    const int J = static_cast<int>(grid[0].size()) - 1;
    ararofcomplexM out(I * (ku + 1) + 1, arofcomplexM(J * (kv + 1) + 1));
    for (int i = 0; i < I; ++i)
        for (int j = 0; j < J; ++j) {
            const complex& p00 = grid[i][j];
            const complex& p10 = grid[i + 1][j];
            const complex& p11 = grid[i + 1][j + 1];
            const complex& p01 = grid[i][j + 1];
            // Neighbouring cells share an edge, so a cell leaves its far edge to the next one and
            // only the last cell writes it. With I = 2 and ku = 1 the first cell fills rows 0 and
            // 1, the last one rows 2 to 4.
            const int sLast = i == I - 1 ? ku + 1 : ku;
            const int tLast = j == J - 1 ? kv + 1 : kv;
            for (int s = 0; s <= sLast; ++s)
                for (int t = 0; t <= tLast; ++t) {
                    const double a = static_cast<double>(s) / (ku + 1);
                    const double c = static_cast<double>(t) / (kv + 1);
                    const complex lo{p00.re + (p10.re - p00.re) * a, p00.im + (p10.im - p00.im) * a};
                    const complex hi{p01.re + (p11.re - p01.re) * a, p01.im + (p11.im - p01.im) * a};
                    out[i * (ku + 1) + s][j * (kv + 1) + t] = {lo.re + (hi.re - lo.re) * c, lo.im + (hi.im - lo.im) * c};
                }
        }
    grid.swap(out);
}

void finishElectrodes(XYBuild& b) {
    // Auxiliary electrodes are appended at the end, so cutting the list removes just those.
    // `savedElectrodes` must have been set before: its default of 0 would empty the list.
    b.mesh.MeshElectrodes.resize(b.savedElectrodes);
    for (datump& e : b.mesh.MeshElectrodes) {
        e.u = e.x;
        e.v = e.y;
    }
}

namespace {

/// An angle box read as tenths of a degree; nothing for text that is not a usable angle.
std::optional<std::int32_t> angleTenths(const std::string& text) {
    const double value = editValue(text);
    // The limit of 1e6 keeps ten times the value well inside 32 bits for the conversion below.
    if (isNoValue(value) || !std::isfinite(value) || std::fabs(value) > 1e6)
        return std::nullopt;
    // Rounds to the nearest tenth: 12.34 degrees gives 123.
    return static_cast<std::int32_t>(std::nearbyint(10.0 * value));
}

// For angles the build depends on: unreadable text stops it with a message, where a caller of
// `angleTenths` can fall back to a default.
std::int32_t requireAngle(const std::string& text) {
    const auto a = angleTenths(text);
    if (!a)
        throw MeshError("The axis angle \"" + text + "\" is not a number of degrees from 0 to 180.");
    return *a;
}

/// The smallest spread of the electrodes a mesh is built for (m); the builder's own tolerances
/// (positions taken as equal, histogram bins) lie below it.
constexpr double MinSurveyExtent = 1e-3;
/// The smallest spread relative to the distance from the origin: beyond it the coordinates keep
/// too few digits to tell the electrodes and node lines apart.
constexpr double MinRelativeExtent = 1e-9;

/// Refuses electrode layouts no mesh can be placed on, before any search depends on them.
void checkElectrodeLayout(const adatump& electrodes) {
    double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL, far = 0.0;
    for (const datump& e : electrodes) {
        // Must come before the comparisons: `std::min` and `std::max` called this way would skip a
        // NaN silently, and the extent would look normal.
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            throw MeshError("An electrode position is not a number: no mesh can be built.");
        xMin = std::min(xMin, e.x);
        xMax = std::max(xMax, e.x);
        yMin = std::min(yMin, e.y);
        yMax = std::max(yMax, e.y);
        far = std::max({far, std::fabs(e.x), std::fabs(e.y)});
    }
    // The larger of the two spreads counts, so a straight line along x or y passes although its
    // other spread is zero.
    const double extent = std::max(xMax - xMin, yMax - yMin);
    if (extent == 0.0)
        throw MeshError("The electrodes all lie at one position: a mesh needs electrodes at two positions at least.");
    if (extent < MinSurveyExtent)
        throw MeshError("The electrodes span only " + FloatToTextGeneral(extent, 3) +
                        " m: a mesh needs at least 1 mm between the outermost electrodes.");
    // For coordinates around 5,000,000 m the limit is 5 mm; at 2e9 m it is 2 m, so electrodes
    // spanning 1 m there are refused.
    if (extent < MinRelativeExtent * far)
        throw MeshError("The electrodes lie up to " + FloatToTextGeneral(far, 3) + " m from the origin but span only " +
                        FloatToTextGeneral(extent, 3) +
                        " m: so far out the coordinates keep too few digits for a mesh. Subtract a common offset "
                        "from the coordinates.");
}

std::int32_t countBox(std::int32_t n) { return std::clamp(n, 2, 500); } // the count boxes hold 2..500

// Makes the first index grow with x and the second with y, judged by three corner nodes alone. The
// transposition comes first because the two reversals test the indices in their final roles.
void orient(ararofcomplexM& P) {
    if (P.empty() || P[0].empty())
        return;
    std::size_t I = P.size() - 1, J = P[0].size() - 1;
    // Compares how well the sides match the axes. A first side of (1, 10) and a second of (10, -1)
    // give 1 < 100, so the grid is transposed; a tie keeps the order.
    if (std::fabs(P[I][0].re - P[0][0].re) * std::fabs(P[0][J].im - P[0][0].im) <
        std::fabs(P[I][0].im - P[0][0].im) * std::fabs(P[0][J].re - P[0][0].re)) {
        ararofcomplexM t(J + 1, arofcomplexM(I + 1));
        for (std::size_t i = 0; i <= I; ++i)
            for (std::size_t j = 0; j <= J; ++j)
                t[j][i] = P[i][j];
        P.swap(t);
        std::swap(I, J);
    }
    if (P[I][0].re < P[0][0].re)
        std::reverse(P.begin(), P.end());
    if (P[0][J].im < P[0][0].im)
        for (auto& row : P)
            std::reverse(row.begin(), row.end());
}

// Places two electrodes at distance `d` either side of the first one along the chosen axis and
// widens that axis's range to hold them. They carry only u and v, their x and y stay 0, and
// `finishElectrodes` drops them again.
void appendAuxiliary(XYBuild& b, bool alongU, double d) {
    // A copy, not a reference: `push_back` may move the list's storage.
    const datump first = b.mesh.MeshElectrodes.front();
    for (double sign : {-1.0, 1.0}) {
        datump e{};
        e.u = alongU ? first.u + sign * d : first.u;
        e.v = alongU ? first.v : first.v + sign * d;
        b.mesh.MeshElectrodes.push_back(e);
        if (alongU) {
            b.uMin = std::min(b.uMin, e.u);
            b.uMax = std::max(b.uMax, e.u);
        } else {
            b.vMin = std::min(b.vMin, e.v);
            b.vMax = std::max(b.vMax, e.v);
        }
    }
}

} // namespace

void GenerateXYMesh(MeshState& mesh, SurveyState& survey, MeshSettings& settings, MeshUi& ui) {
    adatump& electrodes = mesh.MeshElectrodes;
    if (electrodes.empty())
        throw MeshError("The survey has no electrodes to build a mesh on.");
    checkElectrodeLayout(electrodes);
    const bool fresh = mesh.FreshSurvey != 0;
    if (fresh)
        ui.CheckTopographyOutliers();

    // Survey extent into the range boxes unless the user set the ranges.
    const bool ownRanges = settings.OwnAxisRanges && settings.axesRangesVisible();
    // Indices are kept instead of values because manual ranges below need the other coordinate of
    // each outermost electrode as well.
    std::size_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t k = 1; k < electrodes.size(); ++k) {
        if (electrodes[k].x < electrodes[minX].x)
            minX = k;
        if (electrodes[k].x > electrodes[maxX].x)
            maxX = k;
        if (electrodes[k].y < electrodes[minY].y)
            minY = k;
        if (electrodes[k].y > electrodes[maxY].y)
            maxY = k;
    }
    if (!ownRanges) {
        // With the digits the survey's scale needs: two decimals hold a borehole pair a few
        // centimetres apart on one value, and such a range would be wrong once set by hand.
        const double extent = std::max(electrodes[maxX].x - electrodes[minX].x, electrodes[maxY].y - electrodes[minY].y);
        settings.RangeMinX = RangeText(electrodes[minX].x, extent);
        settings.RangeMinY = RangeText(electrodes[minY].y, extent);
        settings.RangeMaxX = RangeText(electrodes[maxX].x, extent);
        settings.RangeMaxY = RangeText(electrodes[maxY].y, extent);
    }

    XYBuild b{mesh, settings};
    b.ui = &ui;
    // Taken before any auxiliary electrode is appended; `finishElectrodes` relies on it.
    b.savedElectrodes = electrodes.size();
    // Unreadable text counts as 0 at this point, since these are only starting values; where the
    // user's angles decide, `requireAngle` reads the boxes again.
    std::int32_t A1 = angleTenths(settings.AxisAngleX).value_or(0);
    std::int32_t A2 = angleTenths(settings.AxisAngleY).value_or(0);

    if (!survey.LineGeometry.empty()) {
        A1 = requireAngle(settings.AxisAngleX);
        A2 = requireAngle(settings.AxisAngleY);
        BuildDirectionTable(mesh);
        const auto frame = meshFrameIndices(A1, A2);
        mesh.MeshAxisAngle1 = A1;
        mesh.MeshAxisAngle2 = A2;
        b.theta1 = mesh.DirectionTable[frame[0]];
        b.theta2 = mesh.DirectionTable[frame[1]];
        // The u axis counts as X when it lies nearer to x than to y: at 30 degrees the cosine 0.87
        // exceeds the sine 0.5, at 60 degrees it does not.
        b.uIsX = std::fabs(b.theta1.im) >= std::fabs(b.theta1.re);
        TrapezoidalNodes(b, survey);
    } else {
        bool oneLine = false;
        AnalyseSurveyDirections(mesh, settings, fresh, A1, A2, b.NU, b.NV, oneLine);
        MeshBuildCheckpoint(ui, 30);
        b.singleLine = oneLine || settings.MeshType == meshtype::OneLine;
        // A line gives no second direction of its own, so the second axis is set at 90 degrees to
        // the first, 300 becoming 1200 tenths. The user's own angles, read below, replace both.
        if (b.singleLine)
            A2 = A1 + 900;
        if (fresh && b.singleLine)
            settings.MeshType = meshtype::OneLine;
        if (settings.OwnAxisAngles) {
            A1 = requireAngle(settings.AxisAngleX);
            A2 = requireAngle(settings.AxisAngleY);
        }
        const auto frame = meshFrameIndices(A1, A2);
        mesh.MeshAxisAngle1 = A1;
        mesh.MeshAxisAngle2 = A2;
        b.theta1 = mesh.DirectionTable[frame[0]];
        b.theta2 = mesh.DirectionTable[frame[1]];
        b.uIsX = std::fabs(b.theta1.im) >= std::fabs(b.theta1.re);

        // Mesh coordinates and ranges.
        b.uMin = b.vMin = 1e30;
        b.uMax = b.vMax = -1e30;
        // Projects a point into the mesh frame and stretches the ranges to hold it. The electrode
        // loop keeps the result as u and v; the manual ranges use only the stretching.
        auto widen = [&](double x, double y) {
            const double u = x * b.theta1.im + y * b.theta1.re;
            const double v = -x * b.theta2.re + y * b.theta2.im;
            b.uMin = std::min(b.uMin, u);
            b.uMax = std::max(b.uMax, u);
            b.vMin = std::min(b.vMin, v);
            b.vMax = std::max(b.vMax, v);
            return complex{u, v};
        };
        for (datump& e : electrodes) {
            const complex p = widen(e.x, e.y);
            e.u = p.re;
            e.v = p.im;
        }
        // Each manual bound is paired with the other coordinate of the outermost electrode on that
        // side to make a point that can be projected. The electrodes are already counted, so this
        // can widen the ranges but not narrow them.
        if (settings.DivideType == dividetype::Manual && settings.OwnAxisRanges) {
            widen(editValue(settings.RangeMinX), electrodes[minX].y);
            widen(editValue(settings.RangeMaxX), electrodes[maxX].y);
            widen(electrodes[minY].x, editValue(settings.RangeMinY));
            widen(electrodes[maxY].x, editValue(settings.RangeMaxY));
        }

        // The boxes belong to the window's X and Y, the counts to u and v; `uIsX` decides which is
        // which.
        if (settings.OwnDivisionsX)
            (b.uIsX ? b.NU : b.NV) = settings.DivisionsX;
        if (settings.OwnDivisionsY)
            (b.uIsX ? b.NV : b.NU) = settings.DivisionsY;

        // A single line gets a second axis of two divisions around two auxiliary electrodes,
        // unless the user set that axis's count.
        const bool automatic = settings.DivideType == dividetype::Automatic;
        const bool ownU = b.uIsX ? settings.OwnDivisionsX : settings.OwnDivisionsY;
        const bool ownV = b.uIsX ? settings.OwnDivisionsY : settings.OwnDivisionsX;
        // Gives the larger count to the direction the line runs in: with spreads of 2 along u and
        // 100 along v, counts of 20 and 5 become 5 and 20.
        if (b.singleLine && (b.vMax - b.vMin) > (b.uMax - b.uMin) && b.NV < b.NU)
            std::swap(b.NU, b.NV);
        // In that example u is the axis across the line: it gets 2 divisions, or keeps 5 if the
        // divide is manual or the user set the count, and auxiliary electrodes 100 / 16 = 6.25
        // away.
        if (b.NU == 0 || (b.singleLine && (b.vMax - b.vMin) > (b.uMax - b.uMin))) {
            b.NU = automatic && !ownU ? 2 : std::max(2, b.NU);
            appendAuxiliary(b, true, (b.vMax - b.vMin) / 16);
        }
        // Works with the u range as the step above left it, possibly already widened by auxiliary
        // electrodes.
        if (b.NV == 0 || (b.singleLine && !((b.vMax - b.vMin) >= (b.uMax - b.uMin)))) {
            b.NV = automatic && !ownV ? 2 : std::max(2, b.NV);
            appendAuxiliary(b, false, (b.uMax - b.uMin) / 16);
        }

        if (!settings.OwnAxisAngles) {
            const double a1 = A1 / 10.0, a2 = A2 / 10.0;
            settings.AxisAngleX = FloatToTextDigits2(b.uIsX ? a2 : a1, 1, 0);
            settings.AxisAngleY = FloatToTextDigits2(b.uIsX ? a1 : a2, 1, 0);
        }
        settings.DivisionsX = countBox(b.uIsX ? b.NU : b.NV);
        settings.DivisionsY = countBox(b.uIsX ? b.NV : b.NU);
        if (fresh) {
            // Read back from the box text so that the stored number and the text shown agree.
            mesh.SurveyRotationAngle = editValue(settings.AxisAngleX);
            settings.SurveyRotation = settings.AxisAngleX;
        }

        // `General` is tested first, so it also applies to a single line. If a branch throws, the
        // electrodes are restored before the error passes on, and the steps after this block are
        // skipped.
        try {
            if (settings.MeshType == meshtype::General)
                RegularGeneralNodeLines(b, true);
            else if (b.singleLine || settings.MeshType == meshtype::OneLine)
                OneLineNodes(b);
            else
                RegularGeneralNodeLines(b, false);
        } catch (...) {
            finishElectrodes(b);
            throw;
        }
    }

    orient(mesh.XYGrid);
    if (settings.SecondaryScheme && mesh.XYGrid.size() >= 2 && mesh.XYGrid[0].size() >= 2) {
        // `P` refers to `XYGrid` itself, so the centres go into a separate grid and are swapped in
        // once all are computed. A grid of 21 x 11 nodes becomes 20 x 10.
        const ararofcomplexM& P = mesh.XYGrid;
        ararofcomplexM centres(P.size() - 1, arofcomplexM(P[0].size() - 1));
        for (std::size_t i = 0; i + 1 < P.size(); ++i)
            for (std::size_t j = 0; j + 1 < P[0].size(); ++j)
                centres[i][j] = {(P[i][j].re + P[i + 1][j].re + P[i][j + 1].re + P[i + 1][j + 1].re) / 4,
                                 (P[i][j].im + P[i + 1][j].im + P[i][j + 1].im + P[i + 1][j + 1].im) / 4};
        mesh.XYGrid.swap(centres);
    }
    // Cleared last: a build that throws does not get here, so the next call can still treat the
    // survey as fresh.
    mesh.FreshSurvey = 0;
}

} // namespace qv
