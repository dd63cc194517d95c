#include "meshui/delaunay.h"

#include "common/no_value.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace qv::delaunay {

bool CircumCircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3, double y3,
                  double& xc, double& yc, double& r2) {
    constexpr double eps = 1e-6;
    r2 = NoValue;
    if (std::fabs(y1 - y2) < eps && std::fabs(y2 - y3) < eps) return false;
    // The centre is where the perpendicular bisectors of two sides meet; a horizontal side has a
    // vertical bisector, so its x is the side's midpoint.
    if (std::fabs(y2 - y1) < eps) {
        const double m2 = -(x3 - x2) / (y3 - y2);
        const double mx2 = (x2 + x3) / 2.0, my2 = (y2 + y3) / 2.0;
        xc = (x2 + x1) / 2.0;
        yc = m2 * (xc - mx2) + my2;
    } else if (std::fabs(y3 - y2) < eps) {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double mx1 = (x1 + x2) / 2.0, my1 = (y1 + y2) / 2.0;
        xc = (x3 + x2) / 2.0;
        yc = m1 * (xc - mx1) + my1;
    } else {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double m2 = -(x3 - x2) / (y3 - y2);
        if (m1 == m2) return false;
        const double mx1 = (x1 + x2) / 2.0, my1 = (y1 + y2) / 2.0;
        const double mx2 = (x2 + x3) / 2.0, my2 = (y2 + y3) / 2.0;
        xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
        yc = m2 * (xc - mx2) + my2;
    }
    r2 = (x2 - xc) * (x2 - xc) + (y2 - yc) * (y2 - yc);
    return (xp - xc) * (xp - xc) + (yp - yc) * (yp - yc) <= r2;
}

namespace {

struct Circle {
    double xc = 0.0, yc = 0.0, r2 = NoValue;
    bool known = false;
    bool complete = false;
};

} // namespace

std::int32_t Triangulate(std::int32_t n, arver& vertices, artr& triangles) {
    triangles.assign(1, {0, 0, 0, 0});
    if (n < 3 || static_cast<std::int32_t>(vertices.size()) <= n) return 0;
    // Room for the super-triangle after vertex n.
    if (static_cast<std::int32_t>(vertices.size()) < n + 4) vertices.resize(static_cast<std::size_t>(n) + 4);
    const std::size_t h = vertices.size() + 9;
    vertices.resize(h + 1);

    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return vertices[a].x < vertices[b].x; });

    double xmin = vertices[1].x, xmax = xmin, ymin = vertices[1].y, ymax = ymin;
    for (std::int32_t k = 2; k <= n; ++k) {
        xmin = std::min(xmin, vertices[k].x);
        xmax = std::max(xmax, vertices[k].x);
        ymin = std::min(ymin, vertices[k].y);
        ymax = std::max(ymax, vertices[k].y);
    }
    const double dmax = std::max(xmax - xmin, ymax - ymin);
    const double xmid = std::trunc((xmax + xmin) / 2.0), ymid = std::trunc((ymax + ymin) / 2.0);
    vertices[n + 1] = {xmid - 2.0 * dmax, ymid - dmax, 0.0};
    vertices[n + 2] = {xmid, ymid + 2.0 * dmax, 0.0};
    vertices[n + 3] = {xmid + 2.0 * dmax, ymid - dmax, 0.0};

    // The arrays grow as triangles come (a fixed 3 h would silently drop the ones past it).
    std::vector<std::array<std::int32_t, 3>> tri;
    std::vector<Circle> circle;
    tri.reserve(3 * h);
    circle.reserve(3 * h);
    tri.push_back({n + 1, n + 2, n + 3});
    circle.emplace_back();
    std::vector<std::array<std::int32_t, 2>> edges;
    std::vector<bool> cancelled;

    for (const std::int32_t p : order) {
        const double xp = vertices[p].x, yp = vertices[p].y;
        edges.clear();
        for (std::size_t t = 0; t < tri.size();) {
            Circle& c = circle[t];
            if (c.complete) {
                ++t;
                continue;
            }
            const auto& v = tri[t];
            bool inside;
            if (!c.known) {
                inside = CircumCircle(xp, yp, vertices[v[0]].x, vertices[v[0]].y, vertices[v[1]].x, vertices[v[1]].y,
                                      vertices[v[2]].x, vertices[v[2]].y, c.xc, c.yc, c.r2);
                c.known = c.r2 != NoValue;
            } else {
                inside = (xp - c.xc) * (xp - c.xc) + (yp - c.yc) * (yp - c.yc) <= c.r2;
            }
            if (c.known && c.xc + std::sqrt(c.r2) < xp) {
                c.complete = true; // the points still to come all lie further right
                ++t;
                continue;
            }
            if (!inside) {
                ++t;
                continue;
            }
            edges.push_back({v[0], v[1]});
            edges.push_back({v[1], v[2]});
            edges.push_back({v[2], v[0]});
            tri[t] = tri.back();
            circle[t] = circle.back();
            tri.pop_back();
            circle.pop_back();
        }
        // An edge shared by two removed triangles lies inside the cavity: both copies go.
        cancelled.assign(edges.size(), false);
        for (std::size_t j = 0; j + 1 < edges.size(); ++j)
            for (std::size_t k = j + 1; k < edges.size(); ++k)
                if (edges[j][0] == edges[k][1] && edges[j][1] == edges[k][0]) {
                    cancelled[j] = true;
                    cancelled[k] = true;
                }
        for (std::size_t j = 0; j < edges.size(); ++j) {
            if (cancelled[j]) continue;
            tri.push_back({edges[j][0], edges[j][1], p});
            circle.emplace_back();
        }
    }

    triangles.reserve(tri.size() + 1);
    for (const auto& v : tri)
        if (v[0] <= n && v[1] <= n && v[2] <= n) triangles.push_back({v[0], v[1], v[2], 0});
    return static_cast<std::int32_t>(triangles.size()) - 1;
}

void AddVertex(arver& vertices, std::int32_t& counter, bool& changed, double z, double x, double y) {
    if (static_cast<std::int32_t>(vertices.size()) < counter + 2) vertices.resize(vertices.size() + 49);
    TriVertex& v = vertices[static_cast<std::size_t>(counter)];
    if (v.x != x || v.y != y) changed = true;
    v = {x, y, z};
    ++counter;
}

void AddElectrodeVertex(MeshState& mesh, double z, double x, double y) {
    AddVertex(mesh.ElectrodeTriVertices, mesh.ElectrodeTriNext, mesh.ElectrodeTriChanged, z, x, y);
}

void AddTopoVertex(MeshState& mesh, double z, double x, double y) {
    AddVertex(mesh.TopoTriVertices, mesh.TopoTriNext, mesh.TopoTriChanged, z, x, y);
}

void BuildElectrodeTriangulation(MeshState& mesh) {
    const std::int32_t before = mesh.ElectrodeTriNext;
    mesh.ElectrodeTriNext = 1;
    mesh.ElectrodeTriChanged = false;
    mesh.ElectrodeTriIndex.clear();
    for (std::size_t k = 0; k < mesh.MeshElectrodes.size(); ++k) {
        const datump& e = mesh.MeshElectrodes[k];
        if (e.z == NoValue) continue;
        mesh.ElectrodeTriIndex.push_back(static_cast<std::int32_t>(k));
        AddElectrodeVertex(mesh, e.z, e.x, e.y);
    }
    if (mesh.ElectrodeTriNext != before) mesh.ElectrodeTriChanged = true;
    const std::int32_t n = mesh.ElectrodeTriNext - 1;
    if (n < 3) {
        mesh.ElectrodeTriCount = 0;
        mesh.ElectrodeTriangles.assign(1, {0, 0, 0, 0});
    } else if (mesh.ElectrodeTriChanged || mesh.ElectrodeTriCount == 0) {
        mesh.ElectrodeTriCount = Triangulate(n, mesh.ElectrodeTriVertices, mesh.ElectrodeTriangles);
    }
}

void BuildTopoTriangulation(MeshState& mesh) {
    const std::int32_t before = mesh.TopoTriNext;
    mesh.TopoTriNext = 1;
    mesh.TopoTriChanged = false;
    for (const float3d& p : mesh.TopoPoints) AddTopoVertex(mesh, p.z, p.x, p.y);
    const std::int32_t n = mesh.TopoTriNext - 1;
    if (n < 3) {
        mesh.TopoTriCount = 0;
        mesh.TopoTriangles.assign(1, {0, 0, 0, 0});
    } else if (mesh.TopoTriChanged || mesh.TopoTriNext != before || mesh.TopoTriCount == 0) {
        mesh.TopoTriCount = Triangulate(n, mesh.TopoTriVertices, mesh.TopoTriangles);
    }
}

} // namespace qv::delaunay
