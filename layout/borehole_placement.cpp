#include "layout/borehole_placement.h"

#include "core/numerics.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <cmath>

namespace qv {

void ProjectBoreholes(arcar& list, const arararoffloat3dM& modelNodes) {
    for (carotagedata& c : list) {
        double best = 1e30;
        c.rowxz = c.rowyz = -1;
        for (std::size_t i = 0; i < modelNodes.size(); ++i)
            for (std::size_t j = 0; j < modelNodes[i].size(); ++j) {
                if (modelNodes[i][j].empty()) continue;
                const float3d& top = modelNodes[i][j][0];
                const double d = std::hypot(top.x - c.xplan, top.y - c.yplan);
                if (d < best) {
                    best = d;
                    c.rowxz = static_cast<std::int32_t>(j);
                    c.rowyz = static_cast<std::int32_t>(i);
                }
            }
    }
}

void ResetBoreholeMarks(arcar& list, int planeDir, int planeRow) {
    for (carotagedata& c : list) {
        c.onsection = false;
        if (planeDir == 0 && c.rowxz == planeRow) {
            c.xsec = c.xplan;
            c.angle = c.anglexz;
            c.onsection = true;
        } else if (planeDir == 1 && c.rowyz == planeRow) {
            c.xsec = c.yplan;
            c.angle = c.angleyz;
            c.onsection = true;
        }
    }
}

arcar EditorListFrom(const arcar& boreholes) {
    arcar list = boreholes;
    for (carotagedata& c : list)
        if (c.kind == 2) ToEditingLayout(c);
    return list;
}

arcar BoreholesFromEditor(const arcar& editor, int planeDir, int planeRow, const arararoffloat3dM& modelNodes,
                          const arararoffloat3dM& surfaceNodes) {
    arcar list = editor;
    // The plane's line of top nodes, as (along, across) sorted along the section.
    arofcomplexM line;
    if (planeDir == 0) {
        for (const auto& column : modelNodes)
            if (planeRow >= 0 && static_cast<std::size_t>(planeRow) < column.size() && !column[planeRow].empty())
                line.push_back({column[planeRow][0].x, column[planeRow][0].y});
    } else if (planeDir == 1 && planeRow >= 0 && static_cast<std::size_t>(planeRow) < modelNodes.size()) {
        for (const auto& column : modelNodes[static_cast<std::size_t>(planeRow)])
            if (!column.empty()) line.push_back({column[0].y, column[0].x});
    }
    std::sort(line.begin(), line.end(), [](const complex& a, const complex& b) { return a.re < b.re; });
    const SurfaceGrid surface(surfaceNodes);
    for (carotagedata& c : list) {
        if (c.onsection && (planeDir == 0 || planeDir == 1)) {
            const double across = line.empty() ? (planeDir == 0 ? c.yplan : c.xplan) : InterpTable(line, c.xsec);
            if (planeDir == 0) c.anglexz = c.angle, c.xplan = c.xsec, c.yplan = across;
            else c.angleyz = c.angle, c.yplan = c.xsec, c.xplan = across;
            c.ztop = surface.zAt(c.xplan, c.yplan);
        }
        if (c.kind == 2) ToDisplayLayout(c);
    }
    ProjectBoreholes(list, modelNodes);
    ResetBoreholeMarks(list, planeDir, planeRow);
    return list;
}

} // namespace qv
