#include "engine/forward/primary_integrals.h"

#include "engine/frame/hex_grid.h"

#include <cmath>

namespace qv::engine {

namespace {

using Vec3 = std::array<double, 3>;

// Gauss-Legendre rule of four points on [-1, 1].
constexpr double kPoints4[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
constexpr double kWeights4[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};

// Local coordinates this close to a face plane count as on it: the face then adds nothing, where a
// point a rounding away from it would need a deep subdivision for a contribution that vanishes
// with its distance.
constexpr double kOnPlane = 1e-7;

// A sub-rectangle is split while its extent exceeds this many times its distance from the point.
constexpr double kSplitRatio = 1.5;
constexpr int kDeepestSplit = 24;

Vec3 apply(const std::array<std::array<double, 3>, 3>& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double length(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The eight shape functions at a local point.
void shapeValues(const Vec3& xi, double (&n)[8]) {
    for (int a = 0; a < 8; ++a)
        n[a] = (1 + kCornerSigns[a][0] * xi[0]) * (1 + kCornerSigns[a][1] * xi[1]) * (1 + kCornerSigns[a][2] * xi[2]) * 0.125;
}

// Local derivatives of the shape functions at the 2 x 2 x 2 Gauss points (weights 1): by point,
// and by component, corner and point (the layout the sums over the points run along).
struct GaussTable {
    Vec3 point[8];
    Vec3 derivative[8][8]; // [point][corner]
    double byComponent[3][8][8]; // [component][corner][point]
    GaussTable() {
        const double t = 1.0 / std::sqrt(3.0);
        for (int g = 0; g < 8; ++g) {
            point[g] = {kCornerSigns[g][0] * t, kCornerSigns[g][1] * t, kCornerSigns[g][2] * t};
            for (int a = 0; a < 8; ++a) {
                derivative[g][a] = ShapeDerivatives(a, point[g][0], point[g][1], point[g][2]);
                for (int r = 0; r < 3; ++r) byComponent[r][a][g] = derivative[g][a][static_cast<std::size_t>(r)];
            }
        }
    }
};

const GaussTable& gaussTable() {
    static const GaussTable table;
    return table;
}

// One face of the closed surface: the plane xi[axis] = side, h = 1 - side xi_p[axis] the local
// distance of the point from it (positive inside).
struct Face {
    const ElementFrame& f;
    const Vec3& xp;
    const double (&np)[8];
    int axis, u, v;
    double side, h;
    double columnU, columnV; // physical length of a unit step along u and v

    // Adds -(integral of (N_a - N_a(p)) dOmega) over [u0, u1] x [v0, v1] to g.
    void integrate(double u0, double u1, double v0, double v1, int depth, std::array<double, 8>& g) const {
        const double du = u1 - u0, dv = v1 - v0;
        Vec3 mid;
        mid[axis] = side;
        mid[u] = 0.5 * (u0 + u1);
        mid[v] = 0.5 * (v0 + v1);
        const double extent = columnU * du + columnV * dv;
        const double distance = length(apply(f.J, {mid[0] - xp[0], mid[1] - xp[1], mid[2] - xp[2]}));
        if (depth < kDeepestSplit && extent > kSplitRatio * distance) {
            const double um = mid[u], vm = mid[v];
            integrate(u0, um, v0, vm, depth + 1, g);
            integrate(um, u1, v0, vm, depth + 1, g);
            integrate(u0, um, vm, v1, depth + 1, g);
            integrate(um, u1, vm, v1, depth + 1, g);
            return;
        }
        const double scale = -h * f.volumeFactor * du * dv * 0.25;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) {
                Vec3 b;
                b[axis] = side;
                b[u] = mid[u] + 0.5 * du * kPoints4[i];
                b[v] = mid[v] + 0.5 * dv * kPoints4[k];
                const double r = length(apply(f.J, {b[0] - xp[0], b[1] - xp[1], b[2] - xp[2]}));
                const double w = scale * kWeights4[i] * kWeights4[k] / (r * r * r);
                double n[8];
                shapeValues(b, n);
                for (int a = 0; a < 8; ++a) g[a] += w * (n[a] - np[a]);
            }
    }
};

void addExact(const ElementFrame& f, const Vec3& xp, std::array<double, 8>& g) {
    double np[8];
    shapeValues(xp, np);
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const double columnU = std::hypot(f.J[0][u], f.J[1][u], f.J[2][u]);
        const double columnV = std::hypot(f.J[0][v], f.J[1][v], f.J[2][v]);
        for (const double side : {-1.0, 1.0}) {
            const double h = 1.0 - side * xp[static_cast<std::size_t>(axis)];
            if (h == 0.0) continue; // the point lies in the face's plane: no solid angle
            const Face face{f, xp, np, axis, u, v, side, h, columnU, columnV};
            face.integrate(-1.0, 1.0, -1.0, 1.0, 0, g);
        }
    }
}

// The 2 x 2 x 2 rule: grad N_a . grad(1/r) = dN_a . J^-1 (-(x - p) / r^3), and J^-1 (x - p) is
// xi_g - xi_p. Written as sums over the eight points in a row, which the compiler vectorises.
void addGauss(const ElementFrame& f, const Vec3& xp, std::array<double, 8>& g) {
    const GaussTable& t = gaussTable();
    double d[3][8], weighted[3][8];
    for (int q = 0; q < 8; ++q)
        for (int r = 0; r < 3; ++r) d[r][q] = t.point[q][static_cast<std::size_t>(r)] - xp[static_cast<std::size_t>(r)];
    for (int q = 0; q < 8; ++q) {
        const double x0 = f.J[0][0] * d[0][q] + f.J[0][1] * d[1][q] + f.J[0][2] * d[2][q];
        const double x1 = f.J[1][0] * d[0][q] + f.J[1][1] * d[1][q] + f.J[1][2] * d[2][q];
        const double x2 = f.J[2][0] * d[0][q] + f.J[2][1] * d[1][q] + f.J[2][2] * d[2][q];
        const double r2 = x0 * x0 + x1 * x1 + x2 * x2;
        const double w = -f.volumeFactor / (r2 * std::sqrt(r2));
        for (int r = 0; r < 3; ++r) weighted[r][q] = w * d[r][q];
    }
    for (int a = 0; a < 8; ++a) {
        double sum = 0.0;
        for (int q = 0; q < 8; ++q)
            sum += t.byComponent[0][a][q] * weighted[0][q] + t.byComponent[1][a][q] * weighted[1][q] +
                   t.byComponent[2][a][q] * weighted[2][q];
        g[static_cast<std::size_t>(a)] += sum;
    }
}

} // namespace

void GaussPointsOf(const ElementFrame& f, std::array<std::array<double, 3>, 8>& points) {
    const GaussTable& t = gaussTable();
    for (int q = 0; q < 8; ++q) {
        const Vec3 x = apply(f.J, t.point[q]);
        for (int r = 0; r < 3; ++r) points[q][r] = f.centre[r] + x[r];
    }
}

void AddGaussGradientIntegrals(const ElementFrame& f, const std::array<std::array<double, 3>, 8>& v,
                               std::array<double, 8>& g) {
    const GaussTable& t = gaussTable();
    for (int q = 0; q < 8; ++q) {
        // grad N_a = J^-T dN_a, so grad N_a . v = dN_a . (J^-1 v).
        const Vec3 w = apply(f.inverse, v[q]);
        for (int a = 0; a < 8; ++a) {
            const Vec3& da = t.derivative[q][a];
            g[a] += f.volumeFactor * (da[0] * w[0] + da[1] * w[1] + da[2] * w[2]);
        }
    }
}

bool ElementFrameOf(const EngineState& s, const element& e, ElementFrame& f) {
    Vec3 X[8];
    for (int a = 0; a < 8; ++a) {
        const nopo& p = s.NodePoints[static_cast<std::size_t>(e.Nodes[a])];
        X[a] = {p.x, p.y, p.depth};
    }
    f.centre = {0.0, 0.0, 0.0};
    for (auto& row : f.J) row = {0.0, 0.0, 0.0};
    for (int a = 0; a < 8; ++a)
        for (int r = 0; r < 3; ++r) {
            f.centre[r] += 0.125 * X[a][r];
            for (int q = 0; q < 3; ++q) f.J[r][q] += 0.125 * kCornerSigns[a][q] * X[a][r];
        }
    const auto& J = f.J;
    const double c00 = J[1][1] * J[2][2] - J[1][2] * J[2][1], c01 = J[1][2] * J[2][0] - J[1][0] * J[2][2],
                 c02 = J[1][0] * J[2][1] - J[1][1] * J[2][0];
    const double det = J[0][0] * c00 + J[0][1] * c01 + J[0][2] * c02;
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    const double inv = 1.0 / det;
    f.inverse = {{{c00 * inv, (J[0][2] * J[2][1] - J[0][1] * J[2][2]) * inv, (J[0][1] * J[1][2] - J[0][2] * J[1][1]) * inv},
                  {c01 * inv, (J[0][0] * J[2][2] - J[0][2] * J[2][0]) * inv, (J[0][2] * J[1][0] - J[0][0] * J[1][2]) * inv},
                  {c02 * inv, (J[0][1] * J[2][0] - J[0][0] * J[2][1]) * inv, (J[0][0] * J[1][1] - J[0][1] * J[1][0]) * inv}}};
    f.volumeFactor = std::fabs(det);
    f.size = 0.0;
    for (int q = 0; q < 3; ++q) f.size = std::max(f.size, 2.0 * std::hypot(J[0][q], J[1][q], J[2][q]));
    return true;
}

void AddPointSourceIntegrals(const ElementFrame& f, const std::array<double, 3>& p, int corner,
                             std::array<double, 8>& g) {
    const Vec3 d{p[0] - f.centre[0], p[1] - f.centre[1], p[2] - f.centre[2]};
    Vec3 xp = apply(f.inverse, d);
    if (length(d) >= kExactIntegralReach * f.size) {
        addGauss(f, xp, g);
        return;
    }
    if (corner >= 0) {
        for (int q = 0; q < 3; ++q) xp[static_cast<std::size_t>(q)] = kCornerSigns[static_cast<std::size_t>(corner)][q];
    } else {
        for (double& c : xp) {
            if (std::fabs(c - 1.0) < kOnPlane) c = 1.0;
            if (std::fabs(c + 1.0) < kOnPlane) c = -1.0;
        }
    }
    addExact(f, xp, g);
}

} // namespace qv::engine
