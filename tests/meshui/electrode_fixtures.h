#pragma once

// Electrodes for the mesh tools' tests: one ordinary electrode added to the survey and to the mesh
// constructor's list, and the distinct electrode positions of a SuperSting 3-D survey file, read
// from the A, B, M, N coordinate columns of its records (fields 10..21, x y z each).

#include "core/mesh_state.h"
#include "core/survey_state.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

/// An ordinary electrode at (x, y) in `survey` and in the mesh constructor's list of `mesh`.
inline void addMeshElectrode(MeshState& mesh, SurveyState& survey, double x, double y) {
    elec e;
    e.x = x;
    e.y = y;
    e.remote = RemoteOrdinary;
    survey.Electrodes.push_back(e);
    datump d;
    d.u = d.x = x;
    d.v = d.y = y;
    d.electrodeIndex = static_cast<std::int32_t>(survey.Electrodes.size() - 1);
    mesh.MeshElectrodes.push_back(d);
}

inline const std::string kSting3D = std::string(QV_REALDATA_DIR) + "/supersting_stg/sting_3D_noIP.stg";

inline std::vector<std::pair<double, double>> stingElectrodes(const std::string& path) {
    std::vector<std::pair<double, double>> out;
    std::set<std::pair<double, double>> seen;
    std::ifstream in(path);
    std::string line;
    for (int header = 0; header < 3 && std::getline(in, line); ++header) {
    }
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string item; std::getline(ss, item, ',');) f.push_back(item);
        if (f.size() < 21) continue;
        for (int e = 0; e < 4; ++e) {
            const std::pair<double, double> p{std::stod(f[9 + 3 * e]), std::stod(f[10 + 3 * e])};
            if (seen.insert(p).second) out.push_back(p);
        }
    }
    return out;
}

} // namespace qv::test
