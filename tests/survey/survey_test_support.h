#pragma once

// What the array designer tests share: the two small designs of the golden files, a fresh
// folder per test, and the comparison of a written file with a golden file composed by hand.

#include "survey/array_designer.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline fs::path goldenPath(const std::string& name) { return fs::path(QV_SOURCE_DIR) / "tests/survey/golden" / name; }

/// Every line of `written` ends in CR LF; without the CRs it equals the golden file (LF ends).
inline void expectGolden(const fs::path& written, const std::string& golden) {
    SCOPED_TRACE(written.string() + " against " + golden);
    ASSERT_TRUE(fs::exists(written));
    const std::string text = readText(written);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line ends without CR LF at byte " << i;
        }
        if (text[i] != '\r') plain += text[i];
    }
    EXPECT_EQ(plain, readText(goldenPath(golden)));
}

/// 8 electrodes 2.5 m apart, dipole-dipole forward, the levels 2 and 3 (the cells below 200 m),
/// one shift of 4 electrodes.
inline DesignerState dipoleDipoleDesign() {
    DesignerState s;
    s.electrodeCount = 8;
    s.spacing = 2.5;
    s.shiftCount = 1;
    s.cableShift = 4;
    BuildLevels(s, ArrayKind::DipoleDipole, subarray::Forward);
    FillByMaxK(s, true, 200.0);
    BuildQuadrupoles(s, ArrayKind::DipoleDipole, subarray::Forward);
    return s;
}

/// 5 electrodes 1 m apart, pole-pole forward, every level, no shift.
inline DesignerState polePoleDesign() {
    DesignerState s;
    s.electrodeCount = 5;
    s.spacing = 1.0;
    BuildLevels(s, ArrayKind::PolePole, subarray::Forward);
    SelectDefaultCells(s, ArrayKind::PolePole);
    BuildQuadrupoles(s, ArrayKind::PolePole, subarray::Forward);
    return s;
}

/// The electrodes A, B, M, N of every quadrupole.
inline std::vector<std::array<double, 4>> electrodesOf(const std::vector<Quadrupole>& list) {
    std::vector<std::array<double, 4>> out;
    for (const Quadrupole& q : list) out.push_back({q[0], q[1], q[2], q[3]});
    return out;
}

} // namespace qv::test
