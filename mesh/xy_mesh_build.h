#pragma once

// Working state of one XY mesh build, shared by the generator and its branches (Regular and
// General node lines, one line, trapezoidal node set), and the helpers they share.

#include "common/types.h"
#include "core/arrays.h"
#include "core/mesh_state.h"
#include "core/survey_state.h"

#include <cstddef>
#include <cstdint>

namespace qv {

struct MeshSettings;
class MeshUi;

struct XYBuild {
    XYBuild(MeshState& m, MeshSettings& s) : mesh(m), settings(s) {}
    MeshState& mesh;
    MeshSettings& settings;
    double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0; ///< electrode ranges in the mesh frame
    std::int32_t NU = 0, NV = 0;                          ///< division counts along u and v
    bool singleLine = false;
    std::size_t savedElectrodes = 0; ///< electrode count before auxiliary electrodes were appended
    complex theta1;                  ///< `DirectionTable` entry (sin, cos) of the first axis frame angle
    complex theta2;                  ///< `DirectionTable` entry (sin, cos) of the second axis frame angle
    bool uIsX = true;                ///< the u axis is the window's X axis
    MeshUi* ui = nullptr;            ///< asks the user; not owned, null: nobody to ask
};

/// The pseudo-inverse of the frame matrix with rows (cos t1, sin t1) and (-sin t2, cos t2):
/// maps (u, v) back to (x, y) even for a singular pair of angles.
ararofdoubleM backTransform(const XYBuild& build);
inline complex mapBack(const ararofdoubleM& inverse, double u, double v) {
    return {inverse[0][0] * u + inverse[0][1] * v, inverse[1][0] * u + inverse[1][1] * v};
}

/// Cell subdivision: every cell split into (ku + 1) x (kv + 1) by bilinear interpolation of its
/// corners; ku = kv = 0 leaves the grid unchanged.
void subdivideCells(ararofcomplexM& grid, std::int32_t ku, std::int32_t kv);

/// Restores the electrode count before the build (drops auxiliary electrodes) and sets every
/// electrode's u, v back to its x, y.
void finishElectrodes(XYBuild& build);

/// The largest ratio of the long to the short side of a Regular or General cell that holds an
/// electrode. With "Automatic" divide the long axis of a longer cell takes graded lines that follow
/// the electrodes; a longer cell left then (or with "Manual" divide) is refused with an
/// ElectrodeCellError before `XYGrid` changes, unless the settings ask to keep such lines
/// (`KeepLongElectrodeCells`).
inline constexpr double MaxElectrodeCellAspect = 100.0;

/// The branches of the generator. Each leaves a complete `XYGrid`.
void RegularGeneralNodeLines(XYBuild& build, bool general);
void OneLineNodes(XYBuild& build);
void TrapezoidalNodes(XYBuild& build, SurveyState& survey);

/// Parallelogram completion of node (i, j): of the four quadrants around it, (i-1, j), (i-1, j-1),
/// (i, j-1); (i, j-1), (i+1, j-1), (i+1, j); (i+1, j), (i+1, j+1), (i, j+1); (i, j+1), (i-1, j+1),
/// (i-1, j), those whose three nodes are set give the fourth corner P(first) + P(third) - P(middle).
/// Returns the number of such quadrants and their mean in `estimate`.
template <class IsSet, class At>
int parallelogramEstimate(int i, int j, IsSet isSet, At at, complex& estimate) {
    static constexpr int quadrants[4][3][2] = {{{-1, 0}, {-1, -1}, {0, -1}},
                                               {{0, -1}, {1, -1}, {1, 0}},
                                               {{1, 0}, {1, 1}, {0, 1}},
                                               {{0, 1}, {-1, 1}, {-1, 0}}};
    int q = 0;
    estimate = {0.0, 0.0};
    for (const auto& quad : quadrants) {
        bool complete = true;
        for (const auto& c : quad)
            complete = complete && isSet(i + c[0], j + c[1]);
        if (!complete)
            continue;
        const complex a = at(i + quad[0][0], j + quad[0][1]);
        const complex m = at(i + quad[1][0], j + quad[1][1]);
        const complex c = at(i + quad[2][0], j + quad[2][1]);
        estimate.re += a.re + c.re - m.re;
        estimate.im += a.im + c.im - m.im;
        ++q;
    }
    if (q > 0) {
        estimate.re /= q;
        estimate.im /= q;
    }
    return q;
}

/// One-line branch, step of spreading: electrodes of crowded logical cells move to a free
/// neighbour near their fractional position (`posU`, `posV`), at most one per cell and pass.
void SpreadCrowdedCells(adatump& electrodes);

/// Merges node lines (ascending) closer than `tolerance`: from the first line on, every run of
/// lines less than `tolerance` beyond the run's first becomes one line at the middle of the run,
/// except that a run holding the first or the last line keeps that line where it is (both, when
/// one run holds all), so the lines still reach the outermost electrodes. A merged line lies within
/// the tolerance of every line it replaces (within half of it in the middle of the axis), and
/// lines stay more than half the tolerance apart.
void MergeNodeLines(arofdoubleM& positions, double tolerance);

/// `RefineNodeLines`: inserts up to three graded nodes into the largest gap that exceeds `ratio`
/// times its neighbouring gap, repeated while the list grows no longer than 1.5 times.
void RefineNodeLines(arofdoubleM& positions, double ratio);

} // namespace qv
