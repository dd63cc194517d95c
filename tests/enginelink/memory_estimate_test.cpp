// Guards the memory estimate of the program setup against figures worked out by hand from its
// formula: the forward and inversion parts, the solver's band, the joint inversion, the advice to
// group cells, and nothing without a mesh.
#include "enginelink/memory_estimate.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

MeshState meshOf(int nx, int ny, int nz) {
    MeshState m;
    m.ExtendedMeshNodes.assign(nx, araroffloat3dM(ny, aroffloat3dM(nz)));
    return m;
}

TEST(MemoryEstimate, TableOfCases) {
    struct Case {
        const char* name;
        int nx, ny, nz;
        bool iterative, joint;
        std::int64_t data, params;
        double available;
        std::string text;
    };
    const Case cases[] = {
        // (19 + 74) 1e6 4 / 1e9 = 0.372; (1000 100 + 20 100 + 20 1000) 4 / 1e9 = 0.000488.
        {"million nodes, iterative", 100, 100, 100, true, false, 1000, 100, 64.0,
         " 0.4Gb for FP, 0.0005Gb for IP, available 64Gb"},
        // Direct: band 1e6 101 101 = 1.0201e10, + 74e6, times 4 / 1e9 = 41.1.
        {"million nodes, direct", 100, 100, 100, false, false, 1000, 100, 64.0,
         " 41.1Gb for FP, 0.0005Gb for IP, available 64Gb"},
        // Joint: (4 1e5 1e4 + 20 1e4 + 20 1e5) 4 / 1e9 = 16.0088, shown with one decimal.
        {"joint inversion does not fit", 10, 10, 10, true, true, 100000, 10000, 8.0,
         " 0.0004Gb for FP, 16.0Gb for IP, available 8Gb. Use cell grouping!"},
        {"negative counts count as none", 10, 10, 10, true, false, -5, -5, 1.0,
         " 0.0004Gb for FP, 0Gb for IP, available 1Gb"},
    };
    for (const Case& c : cases) {
        SurveyState survey;
        const MeshState mesh = meshOf(c.nx, c.ny, c.nz);
        EXPECT_EQ(EstimateMemory(survey, mesh, c.iterative, c.joint, c.data, c.params, c.available), c.text) << c.name;
    }
}

TEST(MemoryEstimate, NoMeshNoText) {
    SurveyState survey;
    EXPECT_EQ(EstimateMemory(survey, MeshState{}, true, false, 100, 100, 8.0), "");
}

TEST(MemoryEstimate, KernelReportsSomeMemory) { EXPECT_GT(AvailableMemoryGb(), 0.0); }

} // namespace
} // namespace qv
