/*
 * Lays out a 3D chart box in pixels, builds the matrices that show it rotated, and derives from
 * them where axis labels go and in which order faces and cells lie in depth. LayoutChart3D comes
 * first, as its box and axis mappings feed the other steps. ModelToChartPoint takes model
 * coordinates through those mappings to vertices, and ProjectPoint takes vertices through a
 * SceneProjection to window pixels and depth. Canvas coordinates have y pointing down and depth
 * growing away from the viewer, while vertices negate both, so each conversion between the two
 * must flip both signs.
 */
#include "view3d/chart3d_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

using Matrix = std::array<double, 16>; // column-major: element (row r, column c) at [4 c + r]

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The product applies b to a point first and a second, so chains of calls read from the last
// transformation to the first.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
            m[4 * c + r] = sum;
        }
    return m;
}

Matrix translation(double x, double y, double z) {
    Matrix m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix scaling(double s) {
    Matrix m = identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Turning the far side up: y' = y cos a - z sin a, z' = y sin a + z cos a.
Matrix rotationX(double degrees) {
    const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    Matrix m = identity();
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    return m;
}

// Turning the front to the right: x' = x cos a + z sin a, z' = -x sin a + z cos a.
Matrix rotationY(double degrees) {
    const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    Matrix m = identity();
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return m;
}

// Follows glOrtho, so a larger eye z gives a smaller window depth: nearer things have smaller
// depth values. The callers must keep the opposite bounds different, since their differences are
// divisors.
Matrix ortho(double l, double r, double b, double t, double n, double f) {
    Matrix m{};
    m[0] = 2.0 / (r - l);
    m[5] = 2.0 / (t - b);
    m[10] = -2.0 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    m[15] = 1.0;
    return m;
}

/// out = m * in, for a column-major m (the order of gluProject's own products).
void transform(const Matrix& m, const double in[4], double out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = in[0] * m[i] + in[1] * m[4 + i] + in[2] * m[8 + i] + in[3] * m[12 + i];
}

// Only the limits are exchanged; the inverted flag stays as given.
AxisRange sorted(AxisRange r) {
    if (r.minimum > r.maximum) std::swap(r.minimum, r.maximum);
    return r;
}

/// Window position of a canvas point (vertex (x, -y, -z)) in picture pixels (y down) and depth.
std::array<double, 3> pictureOf(const SceneProjection& s, double x, double y, double z) {
    std::array<double, 3> w{0.0, 0.0, 0.0};
    ProjectPoint(s, float3d{x, -y, -z, 0.0, 0}, w);
    // Window y runs upwards, so it is mirrored within the viewport. In a viewport 400 high
    // starting at 0, window y 100 becomes picture y 300.
    w[1] = s.viewport[1] + s.viewport[3] - w[1];
    return w;
}

} // namespace

double AxisMapping::Position(double value) const {
    // An axis without extent puts each value in the middle instead of dividing by zero. Otherwise
    // values beyond the limits are extrapolated, not clamped: with 0 to 50 on pixels 100 to 300,
    // 10 gives 140 and 60 gives 340.
    if (Maximum == Minimum) return (FirstPixel + LastPixel) / 2.0;
    return FirstPixel + (value - Minimum) / (Maximum - Minimum) * (LastPixel - FirstPixel);
}

int AxisMapping::IntPosition(double value) const { return static_cast<int>(std::lround(Position(value))); }

// The result carries a sign: it is negative when pixels fall as values rise, as on a left axis
// that is not inverted.
double AxisMapping::PixelsPerUnit() const {
    return Maximum == Minimum ? 0.0 : (LastPixel - FirstPixel) / (Maximum - Minimum);
}

float3d ModelToChartPoint(const ChartAxes3D& axes, const float3d& p) {
    // Model z becomes the vertical chart direction and model y the depth direction.
    return {axes.Bottom.Position(p.x), -axes.Left.Position(p.z), -axes.Depth.Position(p.y), 0.0, 0};
}

bool ProjectPoint(const SceneProjection& s, const float3d& p, std::array<double, 3>& out) {
    const double in[4] = {p.x, p.y, p.z, 1.0};
    double eye[4], clip[4];
    transform(s.modelView, in, eye);
    transform(s.projection, eye, clip);
    // On failure out is left as it was, so callers that ignore the result must fill it beforehand.
    if (clip[3] == 0.0) return false;
    double v[3] = {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
    for (double& c : v) c = c * 0.5 + 0.5;
    out[0] = v[0] * s.viewport[2] + s.viewport[0];
    out[1] = v[1] * s.viewport[3] + s.viewport[1];
    out[2] = v[2];
    return true;
}

double ProjectDepth(const SceneProjection& s, const float3d& p, std::array<double, 2>& window) {
    std::array<double, 3> w;
    // A failed projection returns 0 and leaves window untouched; the return value alone does not
    // distinguish this from a real depth of 0.
    if (!ProjectPoint(s, p, w)) return 0.0;
    window = {w[0], w[1]};
    return w[2];
}

Chart3DLayout LayoutChart3D(int width, int height, const Chart3DMargins& margins, AxisRange bottom, AxisRange left,
                            AxisRange depth, bool equalScale) {
    bottom = sorted(bottom);
    left = sorted(left);
    depth = sorted(depth);
    Chart3DLayout l;
    l.width = std::max(width, 0);
    l.height = std::max(height, 0);
    const double plotLeft = margins.left, plotTop = margins.top;
    const double w = std::max(0.0, static_cast<double>(width - margins.left - margins.right));
    const double h = std::max(0.0, static_cast<double>(height - margins.top - margins.bottom));
    const double rx = bottom.maximum - bottom.minimum, rz = left.maximum - left.minimum,
                 ry = depth.maximum - depth.minimum;
    // The depth axis may be as long as the width: a plan view of the model is as deep as it is wide.
    double lx = w, lz = h, ly = w;
    // One factor for the three axes, the largest at which each still fits. With w = 400, h = 200
    // and ranges rx = 100, rz = 20, ry = 50, the candidates are 4, 10 and 8, so s = 4 and the box
    // is 400 x 80 x 200. Axes of zero range do not take part and shrink to length 0; if none has a
    // range, the unscaled lengths stay.
    if (equalScale) {
        double s = 1e300;
        if (rx > 0.0) s = std::min(s, w / rx);
        if (rz > 0.0) s = std::min(s, h / rz);
        if (ry > 0.0) s = std::min(s, w / ry);
        if (s < 1e300 && std::isfinite(s)) {
            lx = rx > 0.0 ? s * rx : 0.0;
            lz = rz > 0.0 ? s * rz : 0.0;
            ly = ry > 0.0 ? s * ry : 0.0;
        }
    }
    // Space left over by equal scaling is split evenly on both sides. Depth is not centred here;
    // its pixels start at 0.
    l.left = plotLeft + (w - lx) / 2.0;
    l.right = l.left + lx;
    l.top = plotTop + (h - lz) / 2.0;
    l.bottom = l.top + lz;
    l.depth = ly;

    // Inversion swaps the pixel ends, not the limits, so Minimum stays the smaller value in the
    // mapping.
    auto map = [](const AxisRange& r, double first, double last) {
        return AxisMapping{r.minimum, r.maximum, r.inverted ? last : first, r.inverted ? first : last};
    };
    l.axes.Bottom = map(bottom, l.left, l.right);
    l.axes.Left = map(left, l.bottom, l.top); // minimum at the bottom unless inverted
    l.axes.Depth = map(depth, 0.0, l.depth);
    return l;
}

SceneProjection MakeSceneProjection(const Chart3DLayout& layout, const View3DOptions& view) {
    SceneProjection s;
    // A size of at least 1 keeps ortho from dividing by zero for an empty window.
    const int w = std::max(layout.width, 1), h = std::max(layout.height, 1);
    s.viewport = {0, 0, w, h};
    const double scale = std::max(view.Zoom, 1) / 100.0;
    const double dx = layout.right - layout.left, dy = layout.bottom - layout.top;
    // No point of the box is further than half its diagonal from the centre it turns about, so
    // clip planes at this distance cannot cut it at any rotation. The added 1000 leaves room for
    // things drawn around the box and keeps reach above zero for an empty box.
    const double diagonal = std::sqrt(dx * dx + dy * dy + layout.depth * layout.depth) * scale;
    const double reach = diagonal + 1000.0;
    s.projection = ortho(0.0, w, 0.0, h, -reach, reach);
    const double cx = (layout.left + layout.right) / 2.0, cy = (layout.top + layout.bottom) / 2.0;
    // Read from the last factor to the first: the box centre, vertex (cx, -cy, -depth / 2), moves
    // to the origin, turns by Rotation and then Elevation, is scaled, and returns to its place
    // plus the offsets. Window y points up, so subtracting VertOffset moves the picture down for
    // positive values. Turning before centring would swing the box around a far-off point.
    Matrix m = translation(cx + view.HorizOffset, h - cy - view.VertOffset, 0.0);
    m = multiply(m, scaling(scale));
    m = multiply(m, rotationX(view.Elevation));
    m = multiply(m, rotationY(view.Rotation));
    m = multiply(m, translation(-cx, cy, layout.depth / 2.0));
    s.modelView = m;
    return s;
}

// The same chain as in MakeSceneProjection without the two rotations, so the centre and zoom agree
// with the rotated scene. A change to the centring, scale or offsets there must be repeated here.
std::array<double, 16> ViewerModelView(const Chart3DLayout& layout, const View3DOptions& view) {
    const int h = std::max(layout.height, 1);
    const double scale = std::max(view.Zoom, 1) / 100.0;
    const double cx = (layout.left + layout.right) / 2.0, cy = (layout.top + layout.bottom) / 2.0;
    Matrix m = translation(cx + view.HorizOffset, h - cy - view.VertOffset, 0.0);
    m = multiply(m, scaling(scale));
    return multiply(m, translation(-cx, cy, layout.depth / 2.0));
}

arofdoubleM AxisTickValues(double minimum, double maximum, double pixelLength, double minSpacing) {
    arofdoubleM ticks;
    if (minimum > maximum) std::swap(minimum, maximum);
    const double range = maximum - minimum;
    // The negated comparisons also reject NaN, which a plain range <= 0 would let through.
    if (!(range > 0.0) || !std::isfinite(range) || !(pixelLength > 0.0)) return ticks;
    // The value distance covered by minSpacing pixels. Range 100 on 400 pixels with spacing 30
    // needs 7.5; the magnitude is 1 and 1, 2 and 5 are too small, so the step stays at its preset
    // of 10.
    const double wanted = range * std::max(minSpacing, 1.0) / pixelLength;
    const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = 10.0 * magnitude;
    for (double f : {1.0, 2.0, 5.0})
        if (f * magnitude >= wanted) {
            step = f * magnitude;
            break;
        }
    // The small tolerance keeps a tick that lies exactly on the minimum when rounding pushes the
    // quotient slightly above a whole number. From 12 with step 10, the first tick is 20.
    const double first = std::ceil(minimum / step - 1e-9);
    // Multiplying n by the step avoids the error that repeated addition would build up, and the
    // limit of 100 bounds the loop.
    for (double n = first; ticks.size() < 100; n += 1.0) {
        const double v = n * step;
        if (v > maximum + step * 1e-9) break;
        // Turns rounding residue, and the -0.0 that ceil can produce, into a plain 0.
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

// Compares the four box edges parallel to the axis by their projected midpoints: the leftmost wins
// for axis 1, the lowest in the picture for the others. The returned ends are canvas points, not
// vertices.
AxisLabelEdge ChooseAxisLabelEdge(int axis, const Chart3DLayout& layout, const SceneProjection& s) {
    const double xs[2] = {layout.left, layout.right}, ys[2] = {layout.top, layout.bottom},
                 zs[2] = {0.0, layout.depth};
    const auto centre = pictureOf(s, (xs[0] + xs[1]) / 2.0, (ys[0] + ys[1]) / 2.0, (zs[0] + zs[1]) / 2.0);
    AxisLabelEdge best;
    double bestScore = -1e300;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            float3d from, to;
            switch (axis) {
            case 0: from = {xs[0], ys[a], zs[b], 0.0, 0}; to = {xs[1], ys[a], zs[b], 0.0, 0}; break;
            case 1: from = {xs[a], ys[0], zs[b], 0.0, 0}; to = {xs[a], ys[1], zs[b], 0.0, 0}; break;
            default: from = {xs[a], ys[b], zs[0], 0.0, 0}; to = {xs[a], ys[b], zs[1], 0.0, 0}; break;
            }
            const auto p = pictureOf(s, from.x, from.y, from.z), q = pictureOf(s, to.x, to.y, to.z);
            const double mx = (p[0] + q[0]) / 2.0, my = (p[1] + q[1]) / 2.0;
            // Strictly better only, so that ties keep the first edge in this fixed order.
            const double score = axis == 1 ? -mx : my;
            if (score > bestScore + 1e-9) {
                bestScore = score;
                best.from = from;
                best.to = to;
                // The outward direction runs from the projected box centre to the edge midpoint,
                // normalised to length 1. When the two coincide, as in a collapsed box, it falls
                // back to left for axis 1 and down otherwise.
                double ox = mx - centre[0], oy = my - centre[1];
                const double len = std::hypot(ox, oy);
                if (len > 1e-9) {
                    ox /= len;
                    oy /= len;
                } else {
                    ox = axis == 1 ? -1.0 : 0.0;
                    oy = axis == 1 ? 0.0 : 1.0;
                }
                best.outX = ox;
                best.outY = oy;
            }
        }
    return best;
}

// The node grid must have at least one node in each direction, because its first elements are read
// unchecked.
SceneViewAnalysis AnalyseView(const arararoffloat3dM& nodes, const ChartAxes3D& axes, const SceneProjection& s) {
    SceneViewAnalysis a;
    const int nx = static_cast<int>(nodes.size()) - 1;
    const int ny = static_cast<int>(nodes[0].size()) - 1;
    const int nz = static_cast<int>(nodes[0][0].size()) - 1;
    const std::array<std::array<int, 3>, 8> corner = {{{0, 0, 0},
                                                       {nx, 0, 0},
                                                       {nx, 0, nz},
                                                       {0, 0, nz},
                                                       {0, ny, 0},
                                                       {nx, ny, 0},
                                                       {nx, ny, nz},
                                                       {0, ny, nz}}};
    static constexpr int faces[6][4] = {{0, 1, 2, 3}, {0, 3, 7, 4}, {4, 5, 6, 7},
                                        {1, 2, 5, 6}, {0, 1, 4, 5}, {2, 3, 6, 7}};
    std::array<double, 6> depth{};
    for (int f = 0; f < 6; ++f) {
        float3d c{};
        // Corner order within a face does not matter, since just their average is used; not each
        // row of the table is a closed outline.
        for (int v : faces[f]) {
            const float3d& n = nodes[corner[v][0]][corner[v][1]][corner[v][2]];
            c.x += n.x / 4.0;
            c.y += n.y / 4.0;
            c.z += n.z / 4.0;
        }
        std::array<double, 3> w{0.0, 0.0, 0.0};
        ProjectPoint(s, ModelToChartPoint(axes, c), w);
        depth[f] = w[2];
    }
    // Six entries: adjacent swaps until none is needed keep equal depths in face order.
    for (bool swapped = true; swapped;) {
        // Sorts nearest first by ascending window depth. Entries are only exchanged, so the result
        // is a permutation of what FaceOrder held at the start.
        swapped = false;
        for (int p = 0; p < 5; ++p)
            if (depth[a.FaceOrder[p]] > depth[a.FaceOrder[p + 1]]) {
                std::swap(a.FaceOrder[p], a.FaceOrder[p + 1]);
                swapped = true;
            }
    }
    const int firstFace[3] = {1, 0, 4}, lastFace[3] = {3, 2, 5}, highest[3] = {nx, ny, nz};
    for (int ax = 0; ax < 3; ++ax) {
        // Compares the two opposite faces across each axis to walk the cells from far to near. The
        // start lies one step before the first cell: with nx = 10 it is -1 with step 1, reaching
        // cell 0 first, or 10 with step -1, reaching cell 9 first. Equal depths count as the first
        // face being far.
        const bool firstIsFar = depth[firstFace[ax]] >= depth[lastFace[ax]];
        a.step[ax] = firstIsFar ? 1 : -1;
        a.start[ax] = firstIsFar ? -1 : highest[ax];
    }
    return a;
}

} // namespace qv
