#pragma once

// A small survey on a regular mesh for the job writer and run loop tests: nodes 1 m apart
// (x = i, y = j, z = k downward), the inner model one cell in from each side and one layer above
// the bottom, four surface electrodes on node columns and two buried ones on node columns at
// depths whose node weights are 0.995 and 0.99.

#include "app/app_state.h"

#include <QCoreApplication>

namespace qv::test {

/// The run loop's engine process needs an application object; one for the whole test program.
inline void ensureCoreApp() {
    static int argc = 1;
    static char name[] = "enginelink_run_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

/// The fixture is the program's own state.
using JobFixture = AppState;

inline elec fixtureElectrode(double x, double y, double z, std::int32_t positionFlag) {
    elec e;
    e.x = x;
    e.y = y;
    e.depth = -z;
    e.z = z;
    e.surface = 0.0;
    e.positionFlag = positionFlag;
    e.remote = RemoteOrdinary;
    e.meshIndex1 = 7;
    e.meshIndex2 = 3;
    return e;
}

inline datrec fixtureDatum(std::int32_t m, std::int32_t n, double obsRes, double calcRes, double obsIp, double g) {
    datrec d;
    d.m = m;
    d.n = n;
    d.obsRes = obsRes;
    d.calcRes = calcRes;
    d.calcRoa = NoValue;
    d.obsIp = obsIp;
    d.calcIp = NoValue;
    d.use = true;
    d.useIp = true;
    d.weight = 1.0;
    d.weightIp = 0.5;
    d.g = g;
    return d;
}

/// nx, ny, nz: node counts of the padded mesh (at least 5, 5, 3).
inline JobFixture makeJobFixture(int nx, int ny, int nz) {
    JobFixture f;
    f.mesh.ExtendedMeshNodes.assign(nx, araroffloat3dM(ny, aroffloat3dM(nz)));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                float3d& p = f.mesh.ExtendedMeshNodes[i][j][k];
                p.x = i;
                p.y = j;
                p.z = k;
                p.node = -5; // must be renumbered
            }
    f.mesh.XYGrid.assign(1, arofcomplexM(1));
    const int ci = nx - 3, cj = ny - 3, ck = nz - 2;
    for (int p = 0; p < 2; ++p) {
        f.model.ParamModel[p].assign(ci, ararofdoubleM(cj, arofdoubleM(ck, p == 0 ? 100.0 : 5.0)));
        f.model.ParamCellLimits[p].assign(ci, ararofcomplexM(cj, arofcomplexM(ck, p == 0 ? complex{1.0, 1000.0}
                                                                                       : complex{0.0, 50.0})));
    }
    // Values that show their cell in the file.
    f.model.ParamModel[0][0][0][0] = 50.0;
    f.model.ParamModel[0][ci - 1][cj - 1][ck - 1] = 200.0;

    f.survey.Electrodes = {fixtureElectrode(1, 1, 0, 0), fixtureElectrode(2, 1, 0, 0), fixtureElectrode(3, 1, 0, 0),
                           fixtureElectrode(1, 2, 0, 0), fixtureElectrode(2, 2, 0.005, -1),
                           fixtureElectrode(3, 2, 0.01, -1)};
    source s0;
    s0.a = 0;
    s0.b = 1;
    s0.data = {fixtureDatum(2, 3, 1.5, 1.25, 3.0, 12.5), fixtureDatum(4, 5, 0.75, NoValue, 2.0, -6.0)};
    source s1;
    s1.a = 2;
    s1.b = -1;
    s1.data = {fixtureDatum(3, -1, NoValue, 0.5, 1.0, 30.0)};
    f.survey.Sources = {s0, s1};
    f.survey.EngineNeedsFullInput = 1;
    return f;
}

} // namespace qv::test
