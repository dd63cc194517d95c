#pragma once

// Small engine jobs for the frame tests: a 3 x 3 x 3 node grid (1 m cells, absolute coordinates
// far from the origin), a 2 x 2 x 2 model, four surface electrodes on nodes and three data.

#include "common/job_file.h"

#include <cstdint>

namespace qv::test {

inline constexpr double GridX0 = 1000.0;
inline constexpr double GridY0 = 2000.0;

/// Node number of grid node (i, j, k) in the 3 x 3 x 3 grid.
inline std::int32_t nodeOf(int i, int j, int k) { return (i * 3 + j) * 3 + k; }

inline JobCells cells(double value) {
    return JobCells(2, std::vector<std::vector<double>>(2, std::vector<double>(2, value)));
}

/// A forward resistivity job, direct solver, total scheme, flat ground, no windows.
inline JobFile smallForwardJob() {
    JobFile job;
    job.jobMode = 0;
    job.secondaryScheme = false;
    job.iterativeSolver = false;
    job.windowLevel = 0;
    job.flatSurface = true;
    job.dataKind = 0;
    job.fullInput = true;
    job.resistivityModel = cells(100.0);
    job.chargeabilityModel = cells(5.0);

    job.nodeGrid.assign(3, std::vector<std::vector<float3d>>(3, std::vector<float3d>(3)));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                job.nodeGrid[i][j][k] = float3d{GridX0 + i, GridY0 + j, static_cast<double>(k), 0.0, nodeOf(i, j, k)};

    // Electrodes 0..3 on the surface nodes (0,0), (1,0), (2,0), (2,1).
    const int at[4][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}};
    for (const auto& p : at) {
        JobElectrode e;
        e.x = GridX0 + p[0];
        e.y = GridY0 + p[1];
        e.nodeWeights = {complex{static_cast<double>(nodeOf(p[0], p[1], 0)), 1.0}};
        job.electrodes.push_back(e);
    }

    JobSource dipole;
    dipole.a = 0;
    dipole.b = 1;
    dipole.data = {JobDatum{2, 3, 0.5, 0.4, NoValue, true, false, 1.0, 0.0, 12.5},
                   JobDatum{3, -1, 0.25, 0.2, NoValue, true, false, 1.0, 0.0, 25.0}};
    JobSource pole; // sent with A = -1: the reader moves B to A
    pole.a = -1;
    pole.b = 2;
    pole.data = {JobDatum{-1, 3, NoValue, 0.1, 7.0, true, true, 2.0, 3.0, 50.0}};
    job.sources = {dipole, pole};
    return job;
}

/// An inversion of the same survey with one electrode group holding every electrode.
inline JobFile smallInversionJob() {
    JobFile job = smallForwardJob();
    job.jobMode = 1;
    job.inversion.electrodeGroups = {{0, 1, 2, 3}};
    job.inversion.cellLimits = JobCellLimits(2, std::vector<std::vector<complex>>(2, std::vector<complex>(2)));
    job.inversion.cellGroups = JobCellInts(2, std::vector<std::vector<std::int32_t>>(2, std::vector<std::int32_t>{0, 1}));
    return job;
}

} // namespace qv::test
