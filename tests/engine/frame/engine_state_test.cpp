// Guards the engine state's start values (a fresh engine must behave as a new process) and the
// alignment the vector kernels rely on.
#include "engine/frame/engine_state.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qv::engine {
namespace {

TEST(EngineState, FreshEngineStartsWithTheDocumentedSettings) {
    const EngineState s;
    EXPECT_TRUE(s.SecondaryScheme);
    EXPECT_TRUE(s.IterativeSolver);
    EXPECT_EQ(s.IterationLimit, 100);
    EXPECT_DOUBLE_EQ(s.SolverTolerance, 1e-8);
    EXPECT_EQ(s.WindowLevel, 0);
    EXPECT_EQ(s.CellOffsetXY, 10);
    EXPECT_TRUE(s.JointRun);
    EXPECT_TRUE(s.NodeGrid.empty());
}

TEST(EngineState, Float32ArraysAndNodePointsAreAligned) {
    fparoffloatM v(37);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 64, 0u);
    std::vector<nopo> points(3);
    EXPECT_EQ(sizeof(nopo), 16u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(points.data()) % 16, 0u);
}

} // namespace
} // namespace qv::engine
