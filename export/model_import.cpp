/*
 * Carries parameter values from a foreign mesh or a point list onto the current mesh in two stages
 * that share one point list. In the first stage, section and volume cells are averaged to their
 * nodes and each node becomes a point, while list lines become points directly. Sections and lists
 * append, so several can be gathered, whereas a volume empties the list first. In the second
 * stage, PlaceImportedModel interpolates the list onto the mesh nodes and averages these back into
 * cells. A volume with matching node counts can skip both stages, since Mod3dCells returns its
 * cells already in mesh shape.
 */
#include "export/model_import.h"

#include "charts/text_file.h"
#include "core/number_text.h"
#include "export/idw_kernel.h"
#include "export/node_values.h"
#include "import/line_geometry.h"
#include "view3d/point_location.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace qv {

namespace {

bool finite3(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

/// Largest column top, searched from -1e30.
double largestTop(const arofdoubleM& tops) {
    // An empty list returns this start value. A NaN top never becomes the maximum, because its
    // comparison is false.
    double m = -1e30;
    for (double t : tops) m = std::max(m, t);
    return m;
}

/// Half the mean plan step of the first row and the first column of the top nodes.
double smoothingRadius(const arararoffloat3dM& nodes) {
    // Indexes the first row and column unchecked, so the caller must have established that the
    // mesh is not empty.
    const std::size_t nx = nodes.size(), ny = nodes[0].size();
    double sum = 0.0;
    std::size_t steps = 0;
    auto step = [&](const float3d& a, const float3d& b) {
        sum += std::hypot(b.x - a.x, b.y - a.y);
        ++steps;
    };
    for (std::size_t i = 0; i + 1 < nx; ++i) step(nodes[i][0][0], nodes[i + 1][0][0]);
    for (std::size_t j = 0; j + 1 < ny; ++j) step(nodes[0][j][0], nodes[0][j + 1][0]);
    // Each step weighs the same whatever its direction: three steps of 10 m along x and two of 20
    // m along y give 70 / 5 / 2 = 7 m. A mesh without steps gives 0, which PlaceImportedModel
    // refuses.
    return steps ? sum / static_cast<double>(steps) / 2.0 : 0.0;
}

} // namespace

void PointAlongPolyline(const arofcomplexM& polyline, double t, complex& p) { PolylinePointAtFraction(polyline, p, t); }

Mod2dPlacement ProposedMod2dPlacement(const ModelFile& file) {
    Mod2dPlacement placement;
    // A polyline of one point has no direction, so it is passed over like a missing one. With no
    // x_grid either, the polyline stays empty and AppendMod2dPoints adds nothing.
    if (file.geocoord.size() >= 2)
        placement.polyline = file.geocoord;
    else if (!file.xGrid.empty())
        placement.polyline = {{file.xGrid.front(), 0.0}, {file.xGrid.back(), 0.0}};
    return placement;
}

std::size_t AppendMod2dPoints(const ModelFile& file, int param, const Mod2dPlacement& placement, bool logAveraged,
                              const arararoffloat3dM& extendedNodes, const std::array<double, 6>& bounds,
                              ModelImportPoints& points) {
    if (param < 0 || param >= static_cast<int>(file.params.size())) return 0;
    const ararofdoubleM& cells = file.params[static_cast<std::size_t>(param)].values;
    const arofdoubleM& xs = file.xGrid;
    const arofdoubleM& zs = file.zGrid;
    // Nodes bound the cells on both sides, so N cell columns need N + 1 x_grid entries; the loops
    // below index the node values by x_grid position and rely on this.
    if (cells.empty() || xs.size() != cells.size() + 1 || zs.size() < 2 || placement.polyline.size() < 2) return 0;
    const double span = xs.back() - xs.front();
    const double zLast = zs.back();
    // Both are divisors: the span for the fraction along the polyline, the deepest level inside
    // ImportedNodeZ.
    if (span == 0.0 || zLast == 0.0) return 0;
    const ararofdoubleM nodeValues = NodeMeans2D(cells, logAveraged);

    const std::size_t columns = xs.size();
    arofcomplexM plan(columns);
    arofdoubleM tops(columns, 0.0);
    const SurfaceGrid surface(extendedNodes);
    for (std::size_t i = 0; i < columns; ++i) {
        // Preset because PointAlongPolyline leaves its output alone for a fraction beyond the last
        // segment. The fraction stretches the section to the polyline's length: x_grid 100, 150,
        // 200 puts the middle node at 0.5, however long the polyline is.
        plan[i] = placement.polyline.front();
        PointAlongPolyline(placement.polyline, (xs[i] - xs.front()) / span, plan[i]);
        if (placement.insertTopography)
            tops[i] = surface.zAt(plan[i].re, plan[i].im);
        else if (i < file.topoGrid.size())
            tops[i] = file.topoGrid[i];
    }
    // Taken over all columns before the bounds test below, so leaving out nodes outside the model
    // does not change the depths of those that remain.
    const double topMax = largestTop(tops);
    // The writer puts the shallowest top into topo_shift and the tops relative to it into topo_grid:
    // their sum is the node's own vertical coordinate.
    const double shift = placement.insertTopography ? 0.0 : file.topoShift;

    std::size_t added = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const complex& at = plan[i];
        // Bounds are ordered xmin, xmax, ymin, ymax. A NaN position passes these comparisons and
        // is caught by the finite test further down.
        if (!placement.useAllPoints &&
            (at.re < bounds[0] || at.re > bounds[1] || at.im < bounds[2] || at.im > bounds[3]))
            continue;
        for (std::size_t j = 0; j < zs.size(); ++j) {
            float3d point;
            point.x = at.re;
            point.y = at.im;
            // The shift is added after the depth formula, which needs tops and topMax on the same
            // relative scale. With topoc 0, a top of 5, a level of 10 and a shift of -120 give z =
            // -105.
            point.z = ImportedNodeZ(tops[i], topMax, zs[j], zLast, file.topoc) + shift;
            // Levels below the last averaged value repeat it, so a z_grid with more levels than
            // values still gives each node a value.
            point.w = nodeValues[i][std::min(j, nodeValues[i].size() - 1)];
            if (!finite3(point.x, point.y, point.z)) continue;
            points.push_back(point);
            ++added;
        }
    }
    return added;
}

bool Mod3dFitsModel(const ModelFile& file, const ModelState& model) {
    const arararoffloat3dM& nodes = model.ModelNodes;
    if (nodes.empty() || nodes[0].empty()) return false;
    // Only counts are compared, not positions, so a mesh of equal shape but other spacing or
    // origin also fits.
    return static_cast<std::size_t>(file.nx) == nodes.size() && static_cast<std::size_t>(file.ny) == nodes[0].size() &&
           file.zGrid.size() == nodes[0][0].size();
}

arararofdoubleM Mod3dCells(const ModelFile& file, int param) {
    arararofdoubleM cells;
    if (param < 0 || param >= static_cast<int>(file.params.size()) || file.nx < 2 || file.ny < 2) return cells;
    const ararofdoubleM& rows = file.params[static_cast<std::size_t>(param)].values;
    const auto cx = static_cast<std::size_t>(file.nx - 1), cy = static_cast<std::size_t>(file.ny - 1);
    if (rows.size() != cx * cy) return cells;
    cells.resize(cx);
    for (std::size_t i = 0; i < cx; ++i) {
        cells[i].resize(cy);
        // Rows are stored with i outer and j inner: for nx = 4 and ny = 3 there are 3 x 2 rows,
        // and cell column (2, 1) is row 2 * 2 + 1 = 5.
        for (std::size_t j = 0; j < cy; ++j) cells[i][j] = rows[i * cy + j];
    }
    return cells;
}

void Mod3dPoints(const ModelFile& file, int param, bool logAveraged, ModelImportPoints& points) {
    // Emptied before the checks, so a refused block leaves no points from an earlier import
    // behind.
    points.clear();
    const arararofdoubleM cells = Mod3dCells(file, param);
    if (cells.empty() || file.zGrid.size() < 2 || file.zGrid.back() == 0.0) return;
    const arararofdoubleM values = NodeMeans3D(cells, logAveraged);
    double topMax = -1e30;
    for (const aroffloat3dM& row : file.surface)
        for (const float3d& n : row) topMax = std::max(topMax, n.z);
    const double zLast = file.zGrid.back();
    points.reserve(static_cast<std::size_t>(file.nx) * static_cast<std::size_t>(file.ny) * file.zGrid.size());
    for (std::size_t i = 0; i < file.surface.size(); ++i)
        for (std::size_t j = 0; j < file.surface[i].size(); ++j) {
            const float3d& top = file.surface[i][j];
            // The averaged values are looked up with the surface's own indices, so the surface
            // must not hold more than nx by ny nodes.
            const arofdoubleM& column = values[i][j];
            for (std::size_t k = 0; k < file.zGrid.size(); ++k) {
                float3d point;
                point.x = top.x;
                point.y = top.y;
                point.z = ImportedNodeZ(top.z, topMax, file.zGrid[k], zLast, file.topoc);
                point.w = column[std::min(k, column.size() - 1)];
                points.push_back(point);
            }
        }
}

std::size_t ReadXyzvPoints(std::string_view text, ModelImportPoints& points) {
    std::size_t added = 0;
    arofdoubleM v;
    for (std::string_view line : splitTextLines(text)) {
        ParseDoubles(line, 0, v);
        // The count is tested first, since the other tests index the first four numbers.
        if (v.size() < 4 || !finite3(v[0], v[1], v[2]) || !std::isfinite(v[3])) continue;
        float3d p;
        p.x = v[0];
        p.y = v[1];
        p.z = v[2];
        p.w = v[3];
        points.push_back(p);
        ++added;
    }
    return added;
}

PlaceResult PlaceImportedModel(const ModelImportPoints& points, int p, ModelState& model, unsigned threads) {
    PlaceResult result;
    const arararoffloat3dM& nodes = model.ModelNodes;
    // Two nodes along each axis are the least that enclose a cell; the cell array sizes below
    // subtract one from each count.
    if (p < 0 || p > 1 || nodes.size() < 2 || nodes[0].size() < 2 || nodes[0][0].size() < 2) {
        result.message = "There is no model to place the points on.";
        return result;
    }
    const bool logarithmic = model.ParamLogValues[p] != 0;
    const auto r = static_cast<float>(smoothingRadius(nodes));

    // Single-precision copies for the kernel: (x, y, z, r) per point and its value.
    std::vector<float> packed, values;
    packed.reserve(points.size() * 4);
    values.reserve(points.size());
    for (const float3d& point : points) {
        // The logarithm of 0 is minus infinity and that of a negative value NaN; a single such
        // point could spoil every node it contributes to.
        const bool usable = finite3(point.x, point.y, point.z) && std::isfinite(point.w) && (!logarithmic || point.w > 0);
        if (!usable) {
            ++result.dropped;
            continue;
        }
        packed.insert(packed.end(), {static_cast<float>(point.x), static_cast<float>(point.y),
                                     static_cast<float>(point.z), r});
        values.push_back(static_cast<float>(logarithmic ? std::log(point.w) : point.w));
    }
    // Written as a negated comparison so that a NaN radius is refused along with zero.
    if (values.size() < MinImportPoints || !(r > 0.0f)) {
        result.message = "Too few points to interpolate";
        if (result.dropped)
            result.message += ": " + std::to_string(result.dropped) + " of " + std::to_string(points.size()) +
                              (logarithmic ? " points hold a value of 0 or below, which has no logarithm"
                                           : " points hold a value that is not a number");
        // Replaces the message about points when there are enough of them and only the radius is
        // at fault.
        if (!(r > 0.0f) && values.size() >= MinImportPoints) result.message = "The model's mesh has no plan extent.";
        return result;
    }

    const std::size_t nx = nodes.size(), ny = nodes[0].size(), nz = nodes[0][0].size();
    for (const auto& row : nodes)
        for (const auto& column : row)
            if (row.size() != ny || column.size() != nz) {
                // The flat node index below assumes columns of equal length, so this is checked
                // before anything in the model is changed.
                result.message = "The model's node columns differ in length.";
                return result;
            }
    const std::size_t total = nx * ny * nz;
    std::vector<float> nodeValues(total);
    // Workers share the inputs read-only and write disjoint ranges of nodeValues, so no lock is
    // needed.
    auto work = [&](std::size_t from, std::size_t to) {
        const KernelPath path = DefaultKernelPath();
        for (std::size_t n = from; n < to; ++n) {
            // Undoes the flat index (i * ny + j) * nz + k: with ny = 4 and nz = 5, n = 47 gives i
            // = 2, j = 1, k = 2.
            const float3d& node = nodes[n / (ny * nz)][(n / nz) % ny][n % nz];
            const float target[4] = {static_cast<float>(node.x), static_cast<float>(node.y),
                                     static_cast<float>(node.z), 0.0f};
            nodeValues[n] = InverseDistanceKernel(packed.data(), target, values.data(), values.size(), path);
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
    unsigned workers = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, total));
    if (workers <= 1) {
        work(0, total);
    } else {
        std::vector<std::thread> pool;
        // Multiplying before dividing makes neighbouring ranges meet exactly: 10 nodes on 4
        // workers split at 0, 2, 5, 7 and 10.
        for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work, total * w / workers, total * (w + 1) / workers);
        for (std::thread& t : pool) t.join();
    }

    arararofdoubleM& cells = model.ParamModel[p];
    // The first change to the model; every refusal above returns before it.
    cells.assign(nx - 1, ararofdoubleM(ny - 1, arofdoubleM(nz - 1, 0.0)));
    auto at = [&](std::size_t i, std::size_t j, std::size_t k) {
        return static_cast<double>(nodeValues[(i * ny + j) * nz + k]);
    };
    for (std::size_t i = 0; i + 1 < nx; ++i)
        for (std::size_t j = 0; j + 1 < ny; ++j)
            for (std::size_t k = 0; k + 1 < nz; ++k) {
                double sum = 0.0;
                // The three bits of c choose the corner: c = 5 is binary 101, giving i + 1, j, k +
                // 1.
                for (std::size_t c = 0; c < 8; ++c) sum += at(i + (c & 1), j + ((c >> 1) & 1), k + (c >> 2));
                const double mean = sum / 8.0;
                // Four corners at ln 1 and four at ln 100 average to ln 10, so the cell becomes
                // 10, not 50.5.
                cells[i][j][k] = logarithmic ? std::exp(mean) : mean;
            }
    model.ParamOrigin[p] = ModelOrigin::Imported;
    result.placed = true;
    return result;
}

} // namespace qv
