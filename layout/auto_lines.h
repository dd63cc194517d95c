#pragma once

// Automatic grouping of survey points into straight lines ("Create lines auto"). Two strategies
// look for rows of points, the first one twice (stretching y, then x), and the run with the lowest
// score wins. Only the plan coordinates of the points are used; the points are never changed.
//
// Score of a run: with N working points, over the chains of at least 3 points, S the sum of their
// misfits (ChainMisfit) and M the number of their points, score = N·S/M (1e30 without such a
// chain). A misfit is at least 0.1, so a run that explains the points with fewer lines scores lower.

#include "common/types.h"
#include "core/arrays.h"
#include "core/survey_line_window.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

/// `list` gets `index` appended unless it holds it already.
void AddUniqueIndex(arofintM& list, std::int32_t index);
bool ContainsIndex(const arofintM& list, std::int32_t index);

/// Angle at p between the directions to q and to r, in degrees, folded to 0..90: 0 when the three
/// points are in line (either way round), 90 when perpendicular. 0 when q or r coincides with p.
double AcuteAngle(complex q, complex p, complex r);

/// The least-squares line of a set of points: v = c0 + c1·u, with (u, v) = (y, x) when `xFromY`,
/// else (x, y).
struct ChainLine {
    double c0 = 0.0;
    double c1 = 0.0;
    bool xFromY = false;
};

/// |c0 + c1·u − v| / √(c1² + 1): the distance of p from the line.
double PointLineDistance(const ChainLine& line, complex p);

struct ChainMisfitResult {
    ChainLine line;
    double misfit = 0.1; ///< mean distance of the chain's points from the line, at least 0.1
};

/// Fits x from y when every point of the chain has exactly the x of its first point, else y from
/// x (least squares through the SVD, relative threshold 1e-30), and the mean distance of the
/// chain's points from that line, at least 0.1. `chain` indexes `points` and must not be empty.
ChainMisfitResult ChainMisfit(const std::vector<complex>& points, const arofintM& chain);

/// Line fit of one chain of the first strategy, in stretched coordinates.
struct ChainFit {
    double slope = 0.0;
    double intercept = 0.0;
    double mean = 0.0;      ///< mean of the fitted (dependent) stretched coordinate
    double reserved = 0.0;
    std::int32_t orientation = -1; ///< -1 no fit (fewer than 3 points), 0 y from x, 1 x from y
};

/// What one run found: its score, its chains of at least 3 points (indices of the points given
/// to the run) and one two-vertex line per chain, from the vertex nearer the origin.
struct AutoLineRun {
    double AutoLineScore = 1e30;
    ararofintM AutoLineChains;
    std::vector<arofcomplexM> lines;
};

/// First strategy: chains of mutual nearest neighbours under a metric that multiplies the y
/// difference (mode 0) or the x difference (mode 1) by 5, merged where their fits agree, and
/// single points added to the chain they fit best.
AutoLineRun FindLinesByNeighbours(const std::vector<complex>& points, int mode);

/// Second strategy: the coordinate along which nearest neighbours differ most is multiplied by 5,
/// chains grow through nearest neighbours in line, are trimmed to their fitted line and merged
/// when one lies along another.
AutoLineRun FindLinesAlternative(const std::vector<complex>& points);

/// Which run wins, by the scores of the first strategy in mode 0 (a) and mode 1 (b) and of the
/// second strategy (d): the lowest score; on ties mode 1 before the second strategy before mode 0.
/// Returns 1 for mode 1, 2 for the second strategy, 0 for mode 0.
int ChooseAutoLineRun(double a, double b, double d);

/// The whole command: duplicate points (closer than √0.1) merged, the three runs, the winner's
/// chains in indices of `points` with every duplicate inserted right after its representative,
/// and the lines ordered (lines running mainly along x first, upwards; then the others, left to
/// right). Each line starts at the smaller value of the coordinate it mainly runs along.
struct AutoLines {
    std::array<AutoLineRun, 3> runs; ///< first strategy mode 0, mode 1, second strategy
    int chosen = 0;                  ///< index into `runs`
    std::vector<arofcomplexM> lines; ///< the ordered lines, two vertices each
    ararofintM chains;               ///< the points of each line, indices of the full point list
};
AutoLines CreateLinesAuto(const std::vector<fdata>& points);

/// Replaces the window's lines by `result`'s: one line per chain, its points selected and
/// assigned, named "1".."n"; the active line is the last one ("Active line index"
/// = n, 0 without lines).
void ApplyAutoLines(SurveyLineWindow& window, const AutoLines& result);

} // namespace qv
