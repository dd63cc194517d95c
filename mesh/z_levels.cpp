/*
 * Builds the vertical level list of the mesh and turns it into a depth for every node. The list
 * comes either from a row count with a growing layer thickness or from the buried electrodes, and
 * meshLevelList checks it before a build uses it. BuildZLevels hangs the list below the surface of
 * each node; BuildZPadding then takes those node depths, searches for padding cells that reach the
 * target depth and appends them to every column. Both builds make the list from their own
 * arguments, so they need the same rows, start height and increment for the columns and the
 * padding to fit together.
 */
#include "mesh/z_levels.h"

#include "common/no_value.h"
#include "core/arrays.h"
#include "core/number_text.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/mesh_ui.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The first layer is startHeight thick, and each later one multiplies the thickness above it. With
// 3 rows, a start of 1 and an increment of 2 the list is 0, 1, 3, 7.
arofdoubleM surfaceZLevels(std::int32_t rows, double startHeight, double increment) {
    arofdoubleM z(1, 0.0);
    if (rows <= 0)
        return z;
    z.reserve(static_cast<std::size_t>(rows) + 1);
    z.push_back(startHeight);
    for (std::int32_t k = 2; k <= rows; ++k)
        z.push_back(z[k - 1] + increment * std::fabs(z[k - 1] - z[k - 2]));
    return z;
}

double ZPaddingTarget(const MeshState& mesh) {
    // As deep as the sides reach: two separations down left the field of a source beside a
    // contact cut off by the mesh's bottom (dipoles across a 10 : 1 contact 5 % off where three
    // separations give 3 %, with as many levels).
    // Only Standard (0) and Double (1) exist; anything else is taken as Standard.
    return (mesh.ExtendedMeshSize == 1 ? 4.0 : 3.0) * mesh.PaddingBase;
}

double PaddingExtent(std::int32_t count, double growth, double firstCell) {
    double cell = firstCell;
    double sum = 0.0;
    double power = 1.0;
    for (std::int32_t k = 1; k <= count; ++k) {
        power *= growth; // growth^k
        cell *= std::min(power, 1.6);
        sum += cell;
    }
    return sum;
}

bool searchPaddingTrials(double base, std::int32_t count, double offset, double target, double& cell,
                         double& growth) {
    bool found = false;
    double best = 0.0;
    for (int i = 0; i <= 30; ++i) {
        const double g = 1.05 + 0.2 * i / 30.0;
        for (int j = 0; j <= 30; ++j) {
            const double c = (1.1 + 0.7 * j / 30.0) * base;
            const double total = PaddingExtent(count, g, c) + offset;
            // Written as a negation so that a total that is not a number is rejected too.
            if (!(total > target))
                continue;
            // Favours gentle growth and little overshoot together. The strict comparison below
            // keeps the earlier of two equal trials, which is the one with the smaller growth,
            // then the smaller cell.
            const double score = g * std::fabs(total) / target;
            if (!found || score < best) {
                found = true;
                best = score;
                growth = g;
                cell = c;
            }
        }
    }
    return found;
}

void SearchPaddingParams(double& cell, std::int32_t& count, double& growth, double offset, double target) {
    // The entry value is kept apart because `cell` is also the output; every retry with a larger
    // count must scale the same base.
    const double base = cell;
    while (!searchPaddingTrials(base, count, offset, target, cell, growth)) {
        // The fallback leaves the count as it stands and returns before the trimming below, so its
        // reach is not compared with the target.
        if (count + 1 > 10) {
            cell = 2.0 * base;
            growth = 1.25;
            return;
        }
        ++count;
    }
    // The entry count may be larger than needed. With base 1, offset 0, target 2 and count 3, the
    // winning trial (growth 1.05, cell 1.1) reaches 1.155, 2.428 and 3.902, so the count drops to
    // 2.
    for (std::int32_t k = 1; k <= count; ++k) {
        if (PaddingExtent(k, growth, cell) + offset > target) {
            count = std::max(1, k);
            return;
        }
    }
}

BoreholeLevels BoreholeLevelsFromElectrodes(const arofdoubleM& electrodeZ) {
    arofdoubleM depths;
    for (double z : electrodeZ)
        if (z < 0.0)
            AddDistinctValue(depths, 0.00001, std::fabs(z));
    BoreholeLevels result;
    if (depths.empty())
        return result;
    // Depths are measured from the shallowest electrode while the grid is fitted, so position 0 is
    // always occupied and the occupancy below cannot be zero.
    const double zmin = *std::min_element(depths.begin(), depths.end());
    for (double& d : depths)
        d -= zmin;
    const double range = *std::max_element(depths.begin(), depths.end());

    // The division count that puts the depths nearest to a regular grid and fills it best.
    std::int32_t b = 1;
    double best = 1e30;
    const auto count = static_cast<std::int32_t>(depths.size());
    std::vector<char> marked;
    // One or two depths give no trial and keep a single division. Otherwise the misfit, in steps,
    // is divided by the share of grid positions that hold a depth, so a fine grid with many empty
    // positions scores badly. On equal scores the fewer divisions stay.
    for (std::int32_t c = 2; c <= count - 1; ++c) {
        const double step = range / c;
        marked.assign(c + 1, 0);
        double err = 0.0;
        for (double d : depths) {
            const double h = d / step;
            const double r = std::nearbyint(h);
            marked[static_cast<std::size_t>(std::clamp(r, 0.0, static_cast<double>(c)))] = 1;
            err += std::fabs(r - h);
        }
        const double occupancy = static_cast<double>(std::count(marked.begin(), marked.end(), 1)) / (c + 1);
        const double score = err / occupancy;
        if (score < best) {
            best = score;
            b = c;
        }
    }
    const double step = range / b;
    result.step = step;

    // Mean depth of every grid position that holds depths, in order of the position.
    arofdoubleM sums(b + 1, 0.0), counts(b + 1, 0.0);
    for (double d : depths) {
        // A single depth gives a range and step of 0; the test avoids 0 / 0 and files it at
        // position 0. The clamp keeps the index inside the b + 1 positions.
        const auto r = step > 0.0 ? static_cast<std::size_t>(std::clamp(std::nearbyint(d / step), 0.0, double(b))) : 0;
        sums[r] += d;
        counts[r] += 1.0;
    }
    arofdoubleM& levels = result.depths;
    levels.push_back(0.0);
    for (std::int32_t r = 0; r <= b; ++r)
        if (counts[r] > 0.0)
            levels.push_back(sums[r] / counts[r]);
    // One more level goes a full step below the deepest electrode position.
    levels.push_back(levels.back() + step);
    // Starts at 1 so that the surface level stays 0 while the others get back the depth subtracted
    // above.
    for (std::size_t k = 1; k < levels.size(); ++k)
        levels[k] += zmin;
    // Depths 0.2, 1.2 and 2.2 give a step of 1 and the levels 0, 0.2, 1.2, 2.2, 3.2; since 0.2 is
    // under 0.3 of a step, that level goes and the surface is followed by 1.2.
    if (levels[1] / step < 0.3) // a level too close to the surface
        levels.erase(levels.begin() + 1);
    return result;
}

// Passes the depths on with their sign, because the other overload recognises a buried electrode
// by its negative value.
BoreholeLevels BoreholeLevelsFromElectrodes(const aelc& electrodes) {
    arofdoubleM z;
    z.reserve(electrodes.size());
    for (const elec& e : electrodes)
        z.push_back(e.depth);
    return BoreholeLevelsFromElectrodes(z);
}

// Works in two passes, the extra division cutting the intervals the regular one left. New levels
// are laid downward from the upper end of each interval, so the input has to be in increasing
// order.
arofdoubleM boreholeZLevels(const arofdoubleM& levels, bool regularDividing, double step, std::int32_t extraDiv) {
    // Counted before anything is allocated: a wide gap at a fine step would ask for billions.
    auto tooMany = [](double count) {
        return MeshError("The borehole Z mesh would have " + FloatToTextGeneral(count, 10) + " levels; at most " +
                         std::to_string(MaxZLevelCount) +
                         " fit a mesh. Use a larger step for \"Regular dividing\" or fewer levels.");
    };
    if (levels.size() > static_cast<std::size_t>(MaxZLevelCount)) throw tooMany(static_cast<double>(levels.size()));
    // Must come before the counting: std::max(0.0, NaN) yields 0.0, so a bad level would drop out
    // of the total unnoticed.
    for (double z : levels)
        if (!std::isfinite(z)) throw MeshError("The borehole Z levels hold a value that is not a number.");
    arofdoubleM out = levels;
    if (regularDividing && out.size() >= 2) {
        if (step == 0.0)
            throw MeshError("The borehole Z step is zero: \"Regular dividing\" cannot divide the borehole levels.");
        double total = 1.0;
        for (std::size_t p = 0; p + 1 < out.size(); ++p)
            total += std::max(0.0, std::nearbyint(std::fabs(out[p] - out[p + 1]) / step));
        if (!(total <= MaxZLevelCount)) throw tooMany(total);
        arofdoubleM rebuilt;
        for (std::size_t p = 0; p + 1 < out.size(); ++p) {
            const double a = out[p];
            const double d = std::fabs(a - out[p + 1]);
            // Each interval is cut into equal parts of its own, not at exact multiples of the
            // step, so the next given level is met exactly. Levels 0, 1, 2.2 with a step of 0.5
            // become 0, 0.5, 1, 1.6, 2.2.
            const std::int32_t m = roundToInt32(d / step, "The number of borehole Z divisions");
            for (std::int32_t c = 0; c < m; ++c)
                rebuilt.push_back(a + c * d / m);
        }
        rebuilt.push_back(out.back());
        out.swap(rebuilt);
    }
    if (extraDiv > 0 && out.size() >= 2) {
        // Computed in double so a huge extraDiv cannot overflow; once the total has passed the
        // limit test, the integer extraDiv + 1 below is small as well. Five levels with extraDiv 1
        // give 4 * 2 + 1 = 9.
        const double total = static_cast<double>(out.size() - 1) * (extraDiv + 1.0) + 1.0;
        if (total > MaxZLevelCount) throw tooMany(total);
        arofdoubleM rebuilt;
        for (std::size_t p = 0; p + 1 < out.size(); ++p) {
            const double a = out[p];
            const double d = std::fabs(a - out[p + 1]);
            for (std::int32_t c = 0; c <= extraDiv; ++c)
                rebuilt.push_back(a + c * d / (extraDiv + 1));
        }
        rebuilt.push_back(out.back());
        out.swap(rebuilt);
    }
    return out;
}

// A coefficient of 0 keeps the levels parallel to the surface, and 1 makes the last level flat at
// m + zn. With m = 10, e = 6, zn = 20 and coefficient 1, the stretch is 0.2, so level 10 lies at
// 18 and level 20 at 30. The minimum stops larger coefficients from pushing a node below the level
// hung from m.
arararofdoubleM innerNodeDepths(const ararofdoubleM& surface, const arofdoubleM& levels, double coeff) {
    const double m = MaxOfDoubles2D(surface);
    const double zn = levels.empty() ? 0.0 : levels.back();
    arararofdoubleM depths(surface.size());
    for (std::size_t i = 0; i < surface.size(); ++i) {
        depths[i].resize(surface[i].size());
        for (std::size_t j = 0; j < surface[i].size(); ++j) {
            const double e = surface[i][j];
            // A single level has no depth to flatten over: it follows the surface.
            const double flatten = zn != 0.0 ? coeff * (m - e) / zn : 0.0;
            auto& column = depths[i][j];
            column.resize(levels.size());
            for (std::size_t k = 0; k < levels.size(); ++k)
                column[k] = std::min(m + levels[k], e + levels[k] * (1.0 + flatten));
        }
    }
    return depths;
}

// Padding continues from each node's own last inner depth, and differences between columns shrink
// on the way down. With zn = 20, a last padding level of 40 and v = 30, a column ending at 28
// reaches 28 + 1.05 * 20 = 49 while one ending at 30 reaches 50: the gap of 2 has become 1.
arararofdoubleM paddedNodeDepths(const arararofdoubleM& inner, const arofdoubleM& levels,
                                 const arofdoubleM& paddingLevels) {
    const std::size_t n = levels.empty() ? 0 : levels.size() - 1;
    double v = 0.0; // deepest node of the last inner level
    for (const auto& row : inner)
        for (const auto& column : row)
            if (n < column.size() && column[n] > v)
                v = column[n];
    const double zn = levels.empty() ? 0.0 : levels[n];
    // The division by zLast happens only inside the loop over paddingLevels, where it is the last
    // of those levels.
    const double zLast = paddingLevels.empty() ? zn : paddingLevels.back();
    arararofdoubleM depths(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        depths[i].resize(inner[i].size());
        for (std::size_t j = 0; j < inner[i].size(); ++j) {
            const auto& in = inner[i][j];
            auto& column = depths[i][j];
            column.assign(in.begin(), in.end());
            const double d = n < in.size() ? in[n] : 0.0;
            for (double zk : paddingLevels)
                column.push_back(std::min(v + zk, d + (1.0 + (v - d) / zLast) * (zk - zn)));
        }
    }
    return depths;
}

arofdoubleM BoreholeZLevels(const MeshSettings& settings, const MeshState& mesh) {
    const arofdoubleM& source = mesh.BoreholeDepthsEdited.empty() ? mesh.BoreholeDepths : mesh.BoreholeDepthsEdited;
    return boreholeZLevels(source, settings.BoreholeRegularDividing, mesh.BoreholeZStep,
                           settings.BoreholeExtraDivisions);
}

namespace {

bool boreholeMode(const MeshSettings& settings) { return settings.ZSurveyType == zsurveytype::Borehole; }

} // namespace

arofdoubleM meshLevelList(const MeshSettings& settings, const MeshState& mesh, std::int32_t rows, double startHeight,
                          double increment) {
    arofdoubleM levels =
        boreholeMode(settings) ? BoreholeZLevels(settings, mesh) : surfaceZLevels(rows, startHeight, increment);
    // Two levels are the least that have a layer between them; BuildZPadding relies on this when
    // it reads the last two entries.
    if (levels.size() < 2)
        throw MeshError(boreholeMode(settings) ? "There are no borehole Z levels: the survey has no buried electrodes "
                                                 "and no Z mesh was loaded."
                                               : "The Z mesh needs at least one row.");
    // The finite test is needed beside the limit because a comparison with NaN is false. A start
    // of 1 m with an increment of 10 passes with 7 rows (1111111 m) and is refused with 8.
    for (double z : levels)
        if (!std::isfinite(z) || std::fabs(z) > MaxLevelDepth)
            throw MeshError("The Z levels reach past " + FloatToTextGeneral(MaxLevelDepth, 6) +
                            " m: lower the start height or the increment.");
    return levels;
}

arararofdoubleM BuildZLevels(MeshState& mesh, const MeshSettings& settings, MeshUi& ui, const ararofcomplexM& grid,
                             std::int32_t rows, double startHeight, double increment) {
    mesh.TopoCoeff = editValue(settings.TopoCoefficient);
    // TopoCoeff is stored in both modes, but borehole levels use 0 so that each keeps its exact
    // distance below the local surface and stays aligned with the electrodes.
    const double coeff = boreholeMode(settings) ? 0.0 : mesh.TopoCoeff;
    const ararofdoubleM surface = ui.NodeElevations(grid);
    mesh.ZLevels = meshLevelList(settings, mesh, rows, startHeight, increment);
    return innerNodeDepths(surface, mesh.ZLevels, coeff);
}

// `inner` must come from the same level settings, since its last node in each column is looked up
// by the index of the last level made here.
arararofdoubleM BuildZPadding(MeshState& mesh, const MeshSettings& settings, const arararofdoubleM& inner,
                              std::int32_t rows, std::int32_t& paddingCount, double startHeight, double increment,
                              double& growth) {
    mesh.TopoCoeff = editValue(settings.TopoCoefficient);
    const arofdoubleM levels = meshLevelList(settings, mesh, rows, startHeight, increment);
    const std::size_t n = levels.size() - 1;
    // The thickness of the last inner layer is the base the first padding cell is scaled from. The
    // search then overwrites cell, count and growth, so the levels below have to be built after
    // it.
    double cell = std::fabs(levels[n] - levels[n - 1]);
    SearchPaddingParams(cell, paddingCount, growth, levels[n], ZPaddingTarget(mesh));
    mesh.ZPaddingCount = paddingCount;
    arofdoubleM padding;
    for (std::int32_t k = 1; k <= paddingCount; ++k)
        padding.push_back(levels[n] + PaddingExtent(k, growth, cell));
    return paddedNodeDepths(inner, levels, padding);
}

// Calls the list makers directly instead of meshLevelList, so short or very deep lists still show
// a depth while the user edits. Zero surface rows, for example, show depth 0. If the borehole list
// is empty or refused, BoreholeDivisions keeps its value.
MaxDepth UpdateMaxDepth(MeshSettings& settings, const MeshState& mesh) {
    MaxDepth r;
    try {
        const arofdoubleM levels =
            boreholeMode(settings)
                ? BoreholeZLevels(settings, mesh)
                : surfaceZLevels(settings.ZRowCount, editValue(settings.ZStartHeight), editValue(settings.ZIncrement));
        r.depth = levels.empty() ? NoValue : levels.back();
        if (boreholeMode(settings) && !levels.empty())
            // The box holds 0..100.
            settings.BoreholeDivisions = std::min(static_cast<std::int32_t>(levels.size()) - 1, 100);
    } catch (const MeshError&) {
        // Shown as "*": the build itself reports why the levels cannot be made.
        r.depth = NoValue;
    }
    r.caption = "Z - axis,  Max depth: " + FloatToTextDigits(r.depth, 0, 1);
    return r;
}

} // namespace qv
