/*
 * Small stateless calculations for the 3D view's pictures and printout: cell planes become node
 * planes, node grids give slide counts, and page sizes give rectangles. Results depend on the
 * arguments and fixed constants alone, so the functions can be called in any order.
 */
#include "app/model_pictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

ararofdoubleM NodeValuesFromCells(const ararofdoubleM& cells, bool logarithmic) {
    const std::size_t n = cells.size();
    const std::size_t m = n > 0 ? cells[0].size() : 0;
    if (m == 0) return {};
    for (const arofdoubleM& row : cells)
        if (row.size() != m) return {};
    const auto cell = [&](std::size_t i, std::size_t j) {
        // Node index i lies between cells i - 1 and i; clamping repeats the edge cells.
        return cells[std::min(i, n - 1)][std::min(j, m - 1)];
    };
    ararofdoubleM nodes(n + 1, arofdoubleM(m + 1));
    // With 2 x 2 cells, node (0, 0) reads cell (0, 0) four times, node (1, 1) averages four
    // different cells, and node (2, 2) repeats cell (1, 1).
    for (std::size_t i = 0; i <= n; ++i) {
        const std::size_t i0 = i > 0 ? i - 1 : 0;
        for (std::size_t j = 0; j <= m; ++j) {
            const std::size_t j0 = j > 0 ? j - 1 : 0;
            const double a = cell(i0, j0), b = cell(i, j0), c = cell(i0, j), d = cell(i, j);
            // The logarithmic mean needs positive cells. Cells 1, 1, 100, 100 give 10 here,
            // against an arithmetic mean of 50.5.
            nodes[i][j] = logarithmic ? std::exp((std::log(a) + std::log(b) + std::log(c) + std::log(d)) / 4.0)
                                      : (a + b + c + d) / 4.0;
        }
    }
    return nodes;
}

int SlideCount(const arararoffloat3dM& nodes, int dir) {
    if (nodes.empty() || nodes[0].empty() || nodes[0][0].empty()) return 0;
    const std::size_t count = dir == 0 ? nodes[0].size() : dir == 1 ? nodes.size() : dir == 2 ? nodes[0][0].size() : 0;
    return count > 0 ? static_cast<int>(count) - 1 : 0;
}

std::string PictureSeriesBase(const std::string& chosen) {
    std::filesystem::path path(chosen);
    path.replace_extension();
    return path.string();
}

std::string PictureSeriesName(const std::string& base, int n) { return base + std::to_string(n) + ".bmp"; }

double NextVideoRotation(double degrees) {
    const double next = degrees + VideoRotationStep;
    // Only values above 360 wrap: 355 gives 360, and the next tick gives 5.
    return next > 360.0 ? next - 360.0 : next;
}

PageRect PageRectInMargins(double width, double height, double left, double top, double right, double bottom) {
    PageRect r;
    r.left = width * left / 100.0;
    r.top = height * top / 100.0;
    r.width = width * (100.0 - left - right) / 100.0;
    r.height = height * (100.0 - top - bottom) / 100.0;
    return r;
}

// On a page 100 high this section runs from 5 to 40 and the model section from 60 to 95, leaving
// 20 free between them.
PageRect DataSectionOnPage(double width, double height) { return PageRectInMargins(width, height, 10, 5, 10, 60); }

PageRect ModelSectionOnPage(double width, double height) { return PageRectInMargins(width, height, 10, 60, 10, 5); }

} // namespace qv
