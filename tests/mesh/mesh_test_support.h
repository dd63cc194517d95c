#pragma once

// Small fixtures shared by the mesh tests: electrode lattices with their triangulation, and the
// electrode positions of two real instrument files (only the coordinates are parsed here).

#include "core/mesh_state.h"
#include "mesh/mesh_ui.h"

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qv::testing {

/// The mesh window as the tests see it: a flat (or evenly raised) ground and recorded answers to
/// the same-cell question and the offer of a coarser mesh.
class FakeMeshUi : public MeshUi {
public:
    double surface = 0.0;
    bool answer = true;
    bool coarser = false;                     ///< the answer to the offer of a coarser mesh
    std::vector<std::string> coarserQuestions; ///< every such offer, in order
    int outlierChecks = 0;
    std::string question;
    std::vector<bool> shownMarks;
    ararofdoubleM NodeElevations(const ararofcomplexM& grid) override {
        ararofdoubleM e(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i)
            e[i].assign(grid[i].size(), surface);
        return e;
    }
    void CheckTopographyOutliers() override { ++outlierChecks; }
    bool ConfirmSameCell(const std::string& q, const std::vector<bool>& marked) override {
        question = q;
        shownMarks = marked;
        return answer;
    }
    bool ConfirmCoarserMesh(const std::string& q) override {
        coarserQuestions.push_back(q);
        return coarser;
    }
};

/// Mesh electrodes on an ni x nj lattice with steps (du, dv), turned by `degrees` about the
/// origin, with two triangles per lattice cell as the electrode triangulation.
inline void setLattice(MeshState& mesh, int ni, int nj, double du, double dv, double degrees = 0.0) {
    const double t = degrees * 3.14159265358979323846 / 180.0;
    mesh.MeshElectrodes.clear();
    mesh.ElectrodeTriangles.assign(1, {0, 0, 0, 0});
    mesh.ElectrodeTriIndex.clear();
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j) {
            datump e;
            const double x = i * du, y = j * dv;
            e.x = e.u = x * std::cos(t) - y * std::sin(t);
            e.y = e.v = x * std::sin(t) + y * std::cos(t);
            e.electrodeIndex = static_cast<std::int32_t>(mesh.MeshElectrodes.size());
            mesh.ElectrodeTriIndex.push_back(e.electrodeIndex);
            mesh.MeshElectrodes.push_back(e);
        }
    auto vertex = [&](int i, int j) { return i * nj + j + 1; };
    for (int i = 0; i + 1 < ni; ++i)
        for (int j = 0; j + 1 < nj; ++j) {
            mesh.ElectrodeTriangles.push_back({vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), 0});
            mesh.ElectrodeTriangles.push_back({vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1), 0});
        }
    mesh.ElectrodeTriCount = static_cast<std::int32_t>(mesh.ElectrodeTriangles.size()) - 1;
}

/// Distinct electrode positions (x, y) of a file, each row of `fields` numbers giving `count`
/// electrodes at the given field offsets (x at offset, y at offset + 1; a missing y is 0).
using Points = std::set<std::pair<double, double>>;

/// Electrodes of a Res2dinv general-array file: rows "4 xA zA xB zB xM zM xN zN value" (2-D line along x).
inline Points res2dinvElectrodes(const std::string& path) {
    Points points;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::vector<double> v;
        for (double d; s >> d;)
            v.push_back(d);
        if (v.size() == 10 && v[0] == 4)
            for (int k = 1; k <= 7; k += 2)
                points.insert({v[k], 0.0});
    }
    return points;
}

/// Electrodes of a SuperSting ".stg" file: comma-separated rows with A, B, M, N as x, y, z from
/// field 9 on.
inline Points stingElectrodes(const std::string& path) {
    Points points;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string item; std::getline(s, item, ',');)
            f.push_back(item);
        if (f.size() < 21)
            continue;
        try {
            for (int k = 0; k < 4; ++k)
                points.insert({std::stod(f[9 + 3 * k]), std::stod(f[10 + 3 * k])});
        } catch (const std::exception&) {
        }
    }
    return points;
}

/// Mesh electrodes at `points`; when the points form a full lattice of their distinct x and y,
/// the lattice triangulation, else none.
inline void setElectrodes(MeshState& mesh, const Points& points) {
    mesh.MeshElectrodes.clear();
    for (const auto& [x, y] : points) {
        datump e;
        e.x = e.u = x;
        e.y = e.v = y;
        mesh.MeshElectrodes.push_back(e);
    }
    std::set<double> xs, ys;
    for (const auto& [x, y] : points) {
        xs.insert(x);
        ys.insert(y);
    }
    mesh.ElectrodeTriangles.assign(1, {0, 0, 0, 0});
    mesh.ElectrodeTriIndex.clear();
    mesh.ElectrodeTriCount = 0;
    if (xs.size() < 2 || ys.size() < 2 || xs.size() * ys.size() != points.size())
        return;
    // The set orders by x, then y: electrode (i, j) has index i * ny + j.
    const int ny = static_cast<int>(ys.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        mesh.ElectrodeTriIndex.push_back(static_cast<std::int32_t>(k));
    auto vertex = [&](int i, int j) { return i * ny + j + 1; };
    for (int i = 0; i + 1 < static_cast<int>(xs.size()); ++i)
        for (int j = 0; j + 1 < ny; ++j) {
            mesh.ElectrodeTriangles.push_back({vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), 0});
            mesh.ElectrodeTriangles.push_back({vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1), 0});
        }
    mesh.ElectrodeTriCount = static_cast<std::int32_t>(mesh.ElectrodeTriangles.size()) - 1;
}

} // namespace qv::testing
