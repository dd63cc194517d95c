#pragma once

// Inversion jobs on generated surveys, for the engine's inversion tests and benchmark: a grid of
// surface electrodes on a tensor mesh (a core of small cells, padding growing outwards), dipoles
// of neighbouring electrodes along both axes measured against the later dipoles in line and beside
// them, the inversion job of a set of observed values, and the reader of an inversion result file.

#include "common/double_stream.h"
#include "common/job_file.h"
#include "tests/support/forward_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace qv::test {

using Cells = std::vector<std::vector<std::vector<double>>>;

/// nx x ny surface electrodes `spacing` apart from (0, 0); the mesh has a core of cells of about
/// `h` from one spacing outside the electrodes and from the ground down to `depth`, and `pad`
/// cells growing by `growth` on every side but the top.
struct SurveyLayout {
    int nx = 8, ny = 5;
    double spacing = 1.0, h = 0.5, depth = 3.0;
    int pad = 4;
    double growth = 1.8;
    double reach = 4.0; // largest distance between the centres of a source and a receiver dipole

    GridAxes grid() const {
        return {paddedAxis(-spacing, spacing * nx, h, pad, growth), paddedAxis(-spacing, spacing * ny, h, pad, growth),
                depthAxis(depth, h, pad, growth)};
    }
    std::int32_t electrode(int i, int j) const { return i * ny + j; }
};

/// Adds the electrodes and the data of the layout to `job` (geometric factor 1: the values are
/// the responses): every dipole with the later dipoles of its direction in line with it or beside
/// it, sharing no electrode and not farther than `reach`.
inline void addDipoleSurvey(const SurveyLayout& l, const GridAxes& g, JobFile& job) {
    struct Dipole {
        std::int32_t a, b;
        double x, y;
    };
    for (int i = 0; i < l.nx; ++i)
        for (int j = 0; j < l.ny; ++j) job.electrodes.push_back(electrodeAt(g, l.spacing * i, l.spacing * j, 0.0));
    for (int dir = 0; dir < 2; ++dir) {
        const int di = dir == 0 ? 1 : 0, dj = 1 - di;
        std::vector<Dipole> dipoles;
        for (int i = 0; i + di < l.nx; ++i)
            for (int j = 0; j + dj < l.ny; ++j)
                dipoles.push_back({l.electrode(i, j), l.electrode(i + di, j + dj), l.spacing * (i + 0.5 * di),
                                   l.spacing * (j + 0.5 * dj)});
        for (std::size_t s = 0; s < dipoles.size(); ++s) {
            JobSource src;
            src.a = dipoles[s].a;
            src.b = dipoles[s].b;
            for (std::size_t r = s + 1; r < dipoles.size(); ++r) {
                const Dipole& d = dipoles[r];
                if (d.a == src.a || d.a == src.b || d.b == src.a || d.b == src.b) continue;
                if (std::hypot(d.x - dipoles[s].x, d.y - dipoles[s].y) > l.reach) continue;
                // Inline and broadside pairs only: at other angles the response of parallel dipoles
                // passes through zero, where its logarithm cannot be fitted.
                if (d.x != dipoles[s].x && d.y != dipoles[s].y) continue;
                src.data.push_back(datum(d.a, d.b));
            }
            if (!src.data.empty()) job.sources.push_back(src);
        }
    }
}

/// 100 ohm m with a conductive (10) and a resistive (1000) block under the middle of the layout's
/// electrodes, side by side along x, from one to three spacings down.
inline CellModel blockPairModel(const SurveyLayout& l) {
    const double cx = l.spacing * (l.nx - 1) / 2.0, cy = l.spacing * (l.ny - 1) / 2.0, w = 2.0 * l.spacing;
    return [cx, cy, w](double x, double y, double z) {
        if (z > w / 2 && z < 1.5 * w && y > cy - w && y < cy + w) {
            if (x > cx - 2.5 * w && x < cx - 0.5 * w) return 10.0;
            if (x > cx + 0.5 * w && x < cx + 2.5 * w) return 1000.0;
        }
        return 100.0;
    };
}

/// The forward job of the layout on a resistivity model (total scheme, iterative solver).
inline JobFile surveyForwardJob(const SurveyLayout& l, const GridAxes& g, const CellModel& rho) {
    JobFile job = gridJob(g, rho, false, true);
    job.iterationLimit = 3000;
    job.solverTolerance = 1e-10;
    addDipoleSurvey(l, g, job);
    return job;
}

/// Parameter of a cell (i, j, k), -1 for a cell that is not inverted.
using CellGrouping = std::function<std::int32_t(std::size_t, std::size_t, std::size_t)>;

/// The parameters of `l`'s grid: every core cell its own parameter down to `ownLayers`, 2 x 2 x 2
/// blocks of core cells below, padding cells not inverted.
inline JobCellInts coreParameters(const SurveyLayout& l, const GridAxes& g, std::size_t ownLayers) {
    const std::size_t cx = g.x.size() - 1, cy = g.y.size() - 1, cz = g.z.size() - 1;
    const auto pad = static_cast<std::size_t>(l.pad);
    JobCellInts map(cx, std::vector<std::vector<std::int32_t>>(cy, std::vector<std::int32_t>(cz, -1)));
    std::int32_t next = 0;
    for (std::size_t i = pad; i + pad < cx; ++i)
        for (std::size_t j = pad; j + pad < cy; ++j)
            for (std::size_t k = 0; k + pad < cz && k < ownLayers; ++k) map[i][j][k] = next++;
    for (std::size_t i = pad; i + pad < cx; i += 2)
        for (std::size_t j = pad; j + pad < cy; j += 2)
            for (std::size_t k = ownLayers; k + pad < cz; k += 2) {
                for (std::size_t a = i; a < i + 2 && a + pad < cx; ++a)
                    for (std::size_t b = j; b < j + 2 && b + pad < cy; ++b)
                        for (std::size_t c = k; c < k + 2 && c + pad < cz; ++c) map[a][b][c] = next;
                ++next;
            }
    return map;
}

/// The number of parameters of a cell map (one more than its largest parameter index).
inline std::int32_t parameterCount(const JobCellInts& parameters) {
    std::int32_t count = 0;
    for (const auto& plane : parameters)
        for (const auto& column : plane)
            for (std::int32_t p : column) count = std::max(count, p + 1);
    return count;
}

/// The inversion of `observed` (one value per datum of `forward`) from a uniform start model, with
/// one electrode group holding every electrode and no per-cell limits. Occam's method with the L2
/// norm and no robust reweighting; six iterations.
inline JobFile surveyInversionJob(const JobFile& forward, const JobCellInts& parameters, const std::vector<double>& observed,
                                  double start) {
    JobFile job = forward;
    job.jobMode = 1;
    for (auto& plane : job.resistivityModel)
        for (auto& column : plane) std::fill(column.begin(), column.end(), start);
    std::size_t n = 0;
    for (JobSource& src : job.sources)
        for (JobDatum& d : src.data) {
            d.observed = observed[n++];
            d.weight = 1.0;
        }
    JobInversion& inv = job.inversion;
    inv.electrodeGroups.assign(1, {});
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(job.electrodes.size()); ++e) inv.electrodeGroups[0].push_back(e);
    const std::size_t cx = parameters.size(), cy = parameters[0].size(), cz = parameters[0][0].size();
    inv.cellLimits.assign(cx, std::vector<std::vector<complex>>(cy, std::vector<complex>(cz)));
    inv.cellGroups = parameters;
    inv.method = 1;
    inv.norm = 1;
    inv.robustWeighting = false;
    inv.maxIterations = 6;
    inv.smoothingFactor = 0.05;
    inv.dampingDecrease = 2.0;
    inv.linLogChargeability = 1.0;
    return job;
}

/// The number of data of a job.
inline std::size_t dataCountOf(const JobFile& job) {
    std::size_t n = 0;
    for (const JobSource& src : job.sources) n += src.data.size();
    return n;
}

/// An inversion result file: per datum the value of the job's kind (and of the other kind in a
/// joint run), the model (and the other model).
struct InversionOutcome {
    std::int64_t mode = -1;
    bool joint = false;
    std::vector<double> values, otherValues;
    Cells model, otherModel;
    bool complete = false; // nothing left over after the models
};

inline InversionOutcome readInversionResult(const std::vector<std::uint8_t>& bytes, std::size_t dataCount) {
    InversionOutcome out;
    DoubleReader reader(bytes.data(), bytes.size());
    out.mode = reader.readInt();
    (void)reader.readInt();
    out.joint = reader.readBool();
    for (std::size_t i = 0; i < dataCount; ++i) {
        out.values.push_back(reader.readDouble());
        if (out.joint) out.otherValues.push_back(reader.readDouble());
    }
    out.model = reader.read<Cells>();
    if (out.joint) out.otherModel = reader.read<Cells>();
    out.complete = reader.atEnd();
    return out;
}

} // namespace qv::test
