#include "meshui/inverse_distance_sums.h"

#include "mesh/ldl_solver.h"
#include "meshui/step_progress.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

// The kernel |t - p|^(-2a) (a = power / 2) about a group of points centred at c (radius r) and a
// group of places centred at e (radius s), Z = e - c, factors as
//   |Z|^(-2a) F(x) conj(F(x)),  F(x) = (1 + x)^(-a),  x = (s u - r w) / Z,
// with w = (p - c) / r and u = (t - e) / s inside the unit disc. F is a power series in w and u
// whose terms with w^k u^m carry beta(k + m) C(k + m, k) (-r / Z)^k (s / Z)^m, beta(N) the
// binomial coefficient of -a; so the group's moments M[k][l] = sum q w^k conj(w)^l turn into the
// places' coefficients L[m][n] (of u^m conj(u)^n) through two products with the fixed matrix
// H[k][m] = beta(k + m) C(k + m, k). The point weights 1 and the values ride together as the
// complex charge q = 1 + i v: the real part of a sum is W, the imaginary part V.
//
// Cutting both series after the power P leaves out terms with k + m > P only, each at most
// rho^(k+m) with rho = (r + s) / |Z|, so the part left out of |t - p|^(-2a) is at most
// 2 rho^(P+1) / (1 - rho)^2 |Z|^(-2a) per unit of |q|: the bound handed to the caller.

namespace qv {

namespace {

using cplx = std::complex<double>;

/// Quadtree of points: every node's points are a contiguous run of the tree order, its children
/// contiguous in the node list. Each node's circle (centre, radius) holds its points and its
/// children's circles, so that re-centring a series on the parent or a child never grows terms.
struct Tree {
    struct Node {
        double cx = 0.0, cy = 0.0;
        double r = 0.0;     ///< radius of the circle holding the node's points
        double scale = 1.0; ///< r, or 1 when every point lies on the centre
        std::int32_t first = 0, count = 0;
        std::int32_t child = -1; ///< first child, -1 for a leaf
        std::int32_t children = 0;
        double absValue = 0.0; ///< sum of |value| over the node's points
    };
    std::vector<double> x, y, v;
    std::vector<std::int32_t> index; ///< tree order -> input order
    std::vector<Node> nodes;         ///< node 0 is the root; a parent comes before its children
    /// Subtrees cut for the tasks (each at most `blockPoints` points or a leaf), and the nodes
    /// above them, parents before children.
    std::vector<std::int32_t> blocks, above;

    bool leaf(const Node& n) const { return n.child < 0; }
};

constexpr std::int32_t LeafPoints = 96;

Tree buildTree(const std::vector<SumPoint>& pts) {
    Tree t;
    const std::int32_t n = static_cast<std::int32_t>(pts.size());
    t.index.resize(pts.size());
    std::iota(t.index.begin(), t.index.end(), 0);
    if (n == 0) return t;
    t.nodes.push_back({});
    t.nodes[0].count = n;
    // Nodes are split in the order made, so each node's children are appended together.
    for (std::size_t k = 0; k < t.nodes.size(); ++k) {
        const std::int32_t first = t.nodes[k].first, count = t.nodes[k].count;
        double x0 = pts[t.index[first]].x, x1 = x0, y0 = pts[t.index[first]].y, y1 = y0;
        for (std::int32_t q = first + 1; q < first + count; ++q) {
            const SumPoint& p = pts[t.index[q]];
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        const double cx = x0 + (x1 - x0) / 2.0, cy = y0 + (y1 - y0) / 2.0;
        t.nodes[k].cx = cx;
        t.nodes[k].cy = cy;
        if (count <= LeafPoints) continue;
        auto* begin = t.index.data() + first;
        auto* end = begin + count;
        auto* midX = std::partition(begin, end, [&](std::int32_t i) { return pts[i].x < cx; });
        auto* midLow = std::partition(begin, midX, [&](std::int32_t i) { return pts[i].y < cy; });
        auto* midHigh = std::partition(midX, end, [&](std::int32_t i) { return pts[i].y < cy; });
        const std::int32_t* cuts[5] = {begin, midLow, midX, midHigh, end};
        std::int32_t parts = 0;
        for (int c = 0; c < 4; ++c) parts += cuts[c + 1] > cuts[c];
        // Points a split cannot part (all at one place, or closer than the coordinates resolve)
        // stay in one leaf.
        if (parts < 2) continue;
        t.nodes[k].child = static_cast<std::int32_t>(t.nodes.size());
        t.nodes[k].children = parts;
        for (int c = 0; c < 4; ++c) {
            if (cuts[c + 1] == cuts[c]) continue;
            Tree::Node child;
            child.first = static_cast<std::int32_t>(cuts[c] - t.index.data());
            child.count = static_cast<std::int32_t>(cuts[c + 1] - cuts[c]);
            t.nodes.push_back(child);
        }
    }
    t.x.resize(pts.size());
    t.y.resize(pts.size());
    t.v.resize(pts.size());
    for (std::int32_t q = 0; q < n; ++q) {
        const SumPoint& p = pts[t.index[q]];
        t.x[q] = p.x, t.y[q] = p.y, t.v[q] = p.value;
    }
    // Radii from the leaves up.
    for (std::size_t k = t.nodes.size(); k-- > 0;) {
        Tree::Node& nd = t.nodes[k];
        double r = 0.0, a = 0.0;
        if (t.leaf(nd)) {
            for (std::int32_t q = nd.first; q < nd.first + nd.count; ++q) {
                r = std::max(r, std::hypot(t.x[q] - nd.cx, t.y[q] - nd.cy));
                a += std::fabs(t.v[q]);
            }
        } else {
            for (std::int32_t c = nd.child; c < nd.child + nd.children; ++c) {
                const Tree::Node& ch = t.nodes[c];
                r = std::max(r, std::hypot(ch.cx - nd.cx, ch.cy - nd.cy) + ch.r);
                a += ch.absValue;
            }
        }
        // Held a little wide: the radius is a rounded sum, and every point must lie inside.
        nd.r = r * (1.0 + 1e-12);
        nd.scale = nd.r > 0.0 ? nd.r : 1.0;
        nd.absValue = a;
    }
    // Blocks of a size fixed by the number of points alone, so the cut, and with it every sum,
    // is the same for any number of workers.
    const std::int32_t blockPoints = std::max<std::int32_t>(4 * LeafPoints, n / 512);
    std::vector<std::int32_t> stack{0};
    while (!stack.empty()) {
        const std::int32_t k = stack.back();
        stack.pop_back();
        const Tree::Node& nd = t.nodes[k];
        if (t.leaf(nd) || nd.count <= blockPoints) {
            t.blocks.push_back(k);
            continue;
        }
        t.above.push_back(k);
        for (std::int32_t c = nd.child + nd.children; c-- > nd.child;) stack.push_back(c);
    }
    std::sort(t.above.begin(), t.above.end());
    return t;
}

/// The nodes of the subtree under `root`, parents before children.
std::vector<std::int32_t> subtree(const Tree& t, std::int32_t root) {
    std::vector<std::int32_t> out{root};
    for (std::size_t q = 0; q < out.size(); ++q) {
        const Tree::Node& nd = t.nodes[out[q]];
        for (std::int32_t c = nd.child; c >= 0 && c < nd.child + nd.children; ++c) out.push_back(c);
    }
    return out;
}

/// Series of (P + 1)^2 complex coefficients per node, stored as separate real and imaginary runs.
/// The storage starts unset: each node's coefficients are cleared by `clear` on the task that
/// fills them, so the clearing is shared out as the filling is.
class Coefficients {
public:
    Coefficients(std::size_t nodes, int order)
        : side_(order + 1), re_(new double[nodes * size()]), im_(new double[nodes * size()]) {}
    std::size_t size() const { return static_cast<std::size_t>(side_) * side_; }
    void clear(std::size_t node) {
        std::fill(re(node), re(node) + size(), 0.0);
        std::fill(im(node), im(node) + size(), 0.0);
    }
    double* re(std::size_t node) { return re_.get() + node * size(); }
    double* im(std::size_t node) { return im_.get() + node * size(); }
    const double* re(std::size_t node) const { return re_.get() + node * size(); }
    const double* im(std::size_t node) const { return im_.get() + node * size(); }

private:
    int side_;
    std::unique_ptr<double[]> re_, im_;
};

/// The fixed numbers of one series length and kernel power.
struct Series {
    int order = 0;                  ///< P
    int side = 1;                   ///< P + 1
    double theta = 0.5;             ///< largest (r + s) / |Z| taken by series
    double a = 1.0;                 ///< half the power
    std::vector<double> binomial;   ///< C(n, k) at [n * (2P + 1) + k], n <= 2P
    std::vector<double> h;          ///< H[k][m] at [k * side + m]

    double choose(int nn, int k) const { return binomial[static_cast<std::size_t>(nn) * (2 * order + 1) + k]; }

    Series(int power, double relativeBound) : a(power / 2.0) {
        // The cheapest pair of opening and length whose bound 2 rho^(P+1) / (1 - rho)^2 meets
        // the request at the opening's widest rho.
        theta = 0.4;
        order = 1;
        while (order < 40 && 2.0 * std::pow(theta, order + 1) / ((1.0 - theta) * (1.0 - theta)) > relativeBound) ++order;
        side = order + 1;
        const int top = 2 * order;
        binomial.assign(static_cast<std::size_t>(top + 1) * (top + 1), 0.0);
        for (int nn = 0; nn <= top; ++nn) {
            binomial[static_cast<std::size_t>(nn) * (top + 1)] = 1.0;
            for (int k = 1; k <= nn; ++k)
                binomial[static_cast<std::size_t>(nn) * (top + 1) + k] =
                    choose(nn - 1, k - 1) + (k <= nn - 1 ? choose(nn - 1, k) : 0.0);
        }
        std::vector<double> beta(static_cast<std::size_t>(top + 1), 1.0);
        for (int nn = 1; nn <= top; ++nn) beta[nn] = beta[nn - 1] * (-a - (nn - 1)) / nn;
        h.assign(static_cast<std::size_t>(side) * side, 0.0);
        for (int k = 0; k <= order; ++k)
            for (int m = 0; m <= order; ++m) h[static_cast<std::size_t>(k) * side + m] = beta[k + m] * choose(k + m, k);
    }
};

/// Scratch of one task, so that no series step allocates.
struct Scratch {
    std::vector<double> mr, mi, yr, yi, xr, xi, psr, psi, per, pei;
    std::vector<double> are, aim, tre, tim; ///< a re-centring matrix and its product with a series
    explicit Scratch(int side)
        : mr(side * side), mi(side * side), yr(side * side), yi(side * side), xr(side * side), xi(side * side),
          psr(side), psi(side), per(side), pei(side), are(side * side), aim(side * side), tre(side * side),
          tim(side * side) {}
};

/// Powers z^0 .. z^P.
void powers(cplx z, int order, double* re, double* im) {
    cplx p = 1.0;
    for (int k = 0; k <= order; ++k) {
        re[k] = p.real();
        im[k] = p.imag();
        p *= z;
    }
}

/// Moments of the points first .. first + count - 1 of `t` about node `nd`.
void pointsToMoments(const Tree& t, const Tree::Node& nd, const Series& s, double* mre, double* mim, Scratch& w) {
    const int side = s.side;
    double* pr = w.per.data();
    double* pi = w.pei.data();
    for (std::int32_t q = nd.first; q < nd.first + nd.count; ++q) {
        powers(cplx((t.x[q] - nd.cx) / nd.scale, (t.y[q] - nd.cy) / nd.scale), s.order, pr, pi);
        const double v = t.v[q];
        for (int k = 0; k < side; ++k) {
            // (1 + i v) w^k times conj(w)^l
            const double ar = pr[k] - v * pi[k], ai = pi[k] + v * pr[k];
            double* rr = mre + k * side;
            double* ri = mim + k * side;
            for (int l = 0; l < side; ++l) {
                rr[l] += ar * pr[l] + ai * pi[l];
                ri[l] += ai * pr[l] - ar * pi[l];
            }
        }
    }
}

/// A[k][j] = C(k, j) d^(k - j) g^j (j <= k), the re-centring of powers w' = d + g w, into
/// `w.are` and `w.aim`.
void shiftMatrix(const Series& s, cplx d, double g, Scratch& w) {
    const int side = s.side;
    std::vector<double>& are = w.are;
    std::vector<double>& aim = w.aim;
    std::fill(are.begin(), are.end(), 0.0);
    std::fill(aim.begin(), aim.end(), 0.0);
    const double* dr = w.psr.data();
    const double* di = w.psi.data();
    powers(d, s.order, w.psr.data(), w.psi.data());
    for (int k = 0; k < side; ++k) {
        double gj = 1.0;
        for (int j = 0; j <= k; ++j) {
            const double c = s.choose(k, j) * gj;
            are[static_cast<std::size_t>(k) * side + j] = c * dr[k - j];
            aim[static_cast<std::size_t>(k) * side + j] = c * di[k - j];
            gj *= g;
        }
    }
}

/// Parent moments += A M A^H for a child's moments M (the child's points re-centred on the parent).
void momentsToMoments(const Series& s, const Tree::Node& child, const Tree::Node& parent, const double* cre,
                      const double* cim, double* pre, double* pim, Scratch& w) {
    const int side = s.side;
    shiftMatrix(s, cplx((child.cx - parent.cx) / parent.scale, (child.cy - parent.cy) / parent.scale),
                child.scale / parent.scale, w);
    const std::vector<double>& are = w.are;
    const std::vector<double>& aim = w.aim;
    std::vector<double>& tre = w.tre;
    std::vector<double>& tim = w.tim;
    std::fill(tre.begin(), tre.end(), 0.0);
    std::fill(tim.begin(), tim.end(), 0.0);
    for (int k = 0; k < side; ++k)
        for (int j = 0; j <= k; ++j) {
            const double ar = are[k * side + j], ai = aim[k * side + j];
            for (int l = 0; l < side; ++l) {
                const double mr = cre[j * side + l], mi = cim[j * side + l];
                tre[k * side + l] += ar * mr - ai * mi;
                tim[k * side + l] += ar * mi + ai * mr;
            }
        }
    for (int k = 0; k < side; ++k)
        for (int l = 0; l < side; ++l) {
            double sr = 0.0, si = 0.0;
            for (int j = 0; j <= l; ++j) {
                // T[k][j] conj(A[l][j])
                const double tr = tre[k * side + j], ti = tim[k * side + j];
                const double ar = are[l * side + j], ai = aim[l * side + j];
                sr += tr * ar + ti * ai;
                si += ti * ar - tr * ai;
            }
            pre[k * side + l] += sr;
            pim[k * side + l] += si;
        }
}


/// The moments of source node `src` carried into the coefficients of place node `dst`, the series
/// cut after the power `order` (at most the stored one): only terms with k + m <= order are kept.
void momentsToLocal(const Series& s, int order, const Tree::Node& src, const Tree::Node& dst, const double* mre,
                    const double* mim, double* lre, double* lim, Scratch& w) {
    const int side = s.side, used = order + 1;
    const cplx z(dst.cx - src.cx, dst.cy - src.cy);
    const double d2 = std::norm(z);
    powers(-src.scale / z, order, w.psr.data(), w.psi.data());
    powers(dst.scale / z, order, w.per.data(), w.pei.data());
    // M'[k][l] = ps[k] conj(ps[l]) M[k][l]
    for (int k = 0; k < used; ++k)
        for (int l = 0; l < used; ++l) {
            const double cr = w.psr[k] * w.psr[l] + w.psi[k] * w.psi[l];
            const double ci = w.psi[k] * w.psr[l] - w.psr[k] * w.psi[l];
            const double mr = mre[k * side + l], mi = mim[k * side + l];
            w.mr[k * side + l] = cr * mr - ci * mi;
            w.mi[k * side + l] = cr * mi + ci * mr;
        }
    // Y[m][l] = sum over k <= order - m of H[k][m] M'[k][l]
    for (int m = 0; m < used; ++m) {
        double* yr = w.yr.data() + m * side;
        double* yi = w.yi.data() + m * side;
        std::fill(yr, yr + used, 0.0);
        std::fill(yi, yi + used, 0.0);
        for (int k = 0; k + m < used; ++k) {
            const double hk = s.h[k * side + m];
            const double* mr = w.mr.data() + k * side;
            const double* mi = w.mi.data() + k * side;
            for (int l = 0; l < used; ++l) {
                yr[l] += hk * mr[l];
                yi[l] += hk * mi[l];
            }
        }
    }
    // X[m][n] = sum over l <= order - n of Y[m][l] H[l][n]
    for (int m = 0; m < used; ++m) {
        double* xr = w.xr.data() + m * side;
        double* xi = w.xi.data() + m * side;
        std::fill(xr, xr + used, 0.0);
        std::fill(xi, xi + used, 0.0);
        for (int l = 0; l < used; ++l) {
            const double yr = w.yr[m * side + l], yi = w.yi[m * side + l];
            const double* hl = s.h.data() + l * side;
            for (int n = 0; n + l < used; ++n) {
                xr[n] += yr * hl[n];
                xi[n] += yi * hl[n];
            }
        }
    }
    // L[m][n] += |Z|^(-2a) pe[m] conj(pe[n]) X[m][n]
    const double f = s.a == 1.0 ? 1.0 / d2 : 1.0 / std::sqrt(d2);
    for (int m = 0; m < used; ++m)
        for (int n = 0; n < used; ++n) {
            const double cr = (w.per[m] * w.per[n] + w.pei[m] * w.pei[n]) * f;
            const double ci = (w.pei[m] * w.per[n] - w.per[m] * w.pei[n]) * f;
            const double xr = w.xr[m * side + n], xi = w.xi[m * side + n];
            lre[m * side + n] += cr * xr - ci * xi;
            lim[m * side + n] += cr * xi + ci * xr;
        }
}

/// Child coefficients += A^T L conj(A) for the parent's coefficients L (re-centred on the child).
void localToLocal(const Series& s, const Tree::Node& parent, const Tree::Node& child, const double* pre,
                  const double* pim, double* cre, double* cim, Scratch& w) {
    const int side = s.side;
    shiftMatrix(s, cplx((child.cx - parent.cx) / parent.scale, (child.cy - parent.cy) / parent.scale),
                child.scale / parent.scale, w);
    const std::vector<double>& are = w.are;
    const std::vector<double>& aim = w.aim;
    // T[j][n] = sum over m >= j of A[m][j] L[m][n]
    std::vector<double>& tre = w.tre;
    std::vector<double>& tim = w.tim;
    std::fill(tre.begin(), tre.end(), 0.0);
    std::fill(tim.begin(), tim.end(), 0.0);
    for (int m = 0; m < side; ++m)
        for (int j = 0; j <= m; ++j) {
            const double ar = are[m * side + j], ai = aim[m * side + j];
            for (int n = 0; n < side; ++n) {
                const double lr = pre[m * side + n], li = pim[m * side + n];
                tre[j * side + n] += ar * lr - ai * li;
                tim[j * side + n] += ar * li + ai * lr;
            }
        }
    // child[j][q] += sum over n >= q of T[j][n] conj(A[n][q])
    for (int j = 0; j < side; ++j)
        for (int q = 0; q < side; ++q) {
            double sr = 0.0, si = 0.0;
            for (int n = q; n < side; ++n) {
                const double tr = tre[j * side + n], ti = tim[j * side + n];
                const double ar = are[n * side + q], ai = aim[n * side + q];
                sr += tr * ar + ti * ai;
                si += ti * ar - tr * ai;
            }
            cre[j * side + q] += sr;
            cim[j * side + q] += si;
        }
}

/// The coefficients of node `nd` at the place (x, y): (W, V).
cplx localAt(const Series& s, const Tree::Node& nd, double x, double y, const double* lre, const double* lim,
             Scratch& w) {
    const int side = s.side;
    powers(cplx((x - nd.cx) / nd.scale, (y - nd.cy) / nd.scale), s.order, w.per.data(), w.pei.data());
    double sr = 0.0, si = 0.0;
    for (int m = 0; m < side; ++m) {
        // inner = sum_n L[m][n] conj(u)^n
        double ir = 0.0, ii = 0.0;
        const double* lr = lre + m * side;
        const double* li = lim + m * side;
        for (int n = 0; n < side; ++n) {
            ir += lr[n] * w.per[n] + li[n] * w.pei[n];
            ii += li[n] * w.per[n] - lr[n] * w.pei[n];
        }
        sr += w.per[m] * ir - w.pei[m] * ii;
        si += w.per[m] * ii + w.pei[m] * ir;
    }
    return {sr, si};
}

/// Sums over the points of one place-node's and one point-node's runs, one pair at a time.
void pairSums(const Tree& places, const Tree::Node& a, const Tree& points, const Tree::Node& b,
              const InverseDistanceRule& rule, std::vector<InverseDistanceSum>& out) {
    const double* px = points.x.data() + b.first;
    const double* py = points.y.data() + b.first;
    const double* pv = points.v.data() + b.first;
    const std::int32_t nb = b.count;
    for (std::int32_t q = a.first; q < a.first + a.count; ++q) {
        const double tx = places.x[q], ty = places.y[q];
        InverseDistanceSum& o = out[q];
        double sw = 0.0, sv = 0.0;
        if (rule.power == 2) {
            const double within = rule.leaveOutWithin2;
            std::int32_t counted = 0;
            for (std::int32_t j = 0; j < nb; ++j) {
                const double dx = tx - px[j], dy = ty - py[j], d2 = dx * dx + dy * dy;
                const bool in = d2 > within;
                const double inv = 1.0 / (in ? d2 : 1.0);
                const double wgt = in ? inv : 0.0;
                sw += wgt;
                sv += pv[j] * wgt;
                counted += in;
            }
            if (counted) o.counted = true;
        } else {
            for (std::int32_t j = 0; j < nb; ++j) {
                const double dx = tx - px[j], dy = ty - py[j];
                double d = std::sqrt(dx * dx + dy * dy);
                if (d == 0.0) {
                    if (dx == 0.0 && dy == 0.0) {
                        const std::int32_t i = points.index[b.first + j];
                        if (o.onPoint < 0 || i < o.onPoint) o.onPoint = i;
                        continue;
                    }
                    d = std::hypot(dx, dy); // squares below the smallest double
                }
                const double wgt = 1.0 / d;
                sw += wgt;
                sv += pv[j] * wgt;
                o.counted = true;
            }
        }
        o.weights += sw;
        o.weighted += sv;
    }
}

} // namespace

double MeanBound(const InverseDistanceSum& s, double mean) {
    const double room = s.weights - s.weightsBound;
    return room > 0.0 ? (s.weightedBound + std::fabs(mean) * s.weightsBound) / room
                      : std::numeric_limits<double>::infinity();
}

std::vector<InverseDistanceSum> InverseDistanceSums(const std::vector<SumPoint>& points,
                                                    const std::vector<SumPoint>& places,
                                                    const InverseDistanceRule& rule, LdlSolver* pool,
                                                    StepProgress* progress) {
    std::vector<InverseDistanceSum> result(places.size());
    if (points.empty() || places.empty()) return result;
    const Series s(rule.power, rule.relativeBound);
    const int side = s.side;
    const bool same = &points == &places;
    const Tree src = buildTree(points);
    const Tree dstOwn = same ? Tree{} : buildTree(places);
    const Tree& dst = same ? src : dstOwn;
    StepCheckpoint(progress);

    // Moments: every block's subtree from its leaves up, then the nodes above the blocks.
    Coefficients moments(src.nodes.size(), s.order);
    const auto upward = [&](std::int32_t k, Scratch& w) {
        const Tree::Node& nd = src.nodes[k];
        moments.clear(static_cast<std::size_t>(k));
        if (src.leaf(nd)) {
            pointsToMoments(src, nd, s, moments.re(k), moments.im(k), w);
            return;
        }
        for (std::int32_t c = nd.child; c < nd.child + nd.children; ++c)
            momentsToMoments(s, src.nodes[c], nd, moments.re(c), moments.im(c), moments.re(k), moments.im(k), w);
    };
    const std::int32_t blockCount = static_cast<std::int32_t>(src.blocks.size());
    std::atomic<std::int32_t> tasksDone{0};
    const std::int32_t allTasks = blockCount + static_cast<std::int32_t>(dst.blocks.size());
    const auto taskDone = [&] {
        const std::int32_t d = tasksDone.fetch_add(1) + 1;
        if (progress) progress->done(static_cast<double>(d) / allTasks);
    };
    RunTasks(pool, blockCount, [&](std::int32_t b) {
        if (progress && progress->stopped()) return;
        const std::vector<std::int32_t> nodes = subtree(src, src.blocks[b]);
        Scratch w(side);
        for (std::size_t q = nodes.size(); q-- > 0;) upward(nodes[q], w);
        taskDone();
    });
    StepCheckpoint(progress);
    Scratch aboveScratch(side);
    for (std::size_t q = src.above.size(); q-- > 0;) upward(src.above[q], aboveScratch);

    // The places' side: per block, every pairing of its nodes with the point nodes, opened until
    // the two circles lie far enough apart for the series (or the pairs are few), then the
    // coefficients carried down and read at every place.
    // A series costs about as much as this many pairs per unit of (order + 1)^3 / 2.
    const double pairsPerSeries = 1.0;
    std::vector<InverseDistanceSum> sums(places.size());
    const std::int32_t placeBlocks = static_cast<std::int32_t>(dst.blocks.size());
    RunTasks(pool, placeBlocks, [&](std::int32_t b) {
        if (progress && progress->stopped()) return;
        const std::vector<std::int32_t> nodes = subtree(dst, dst.blocks[b]);
        // Coefficients of this block's nodes only, indexed by their position in `nodes`.
        Coefficients local(nodes.size(), s.order);
        for (std::size_t q = 0; q < nodes.size(); ++q) local.clear(q);
        std::vector<double> boundW(nodes.size(), 0.0), boundV(nodes.size(), 0.0);
        std::vector<char> farCounted(nodes.size(), 0), hasLocal(nodes.size(), 0);
        // Positions of the nodes in `nodes`: the subtree is numbered in the order of `subtree`.
        std::vector<std::pair<std::int32_t, std::int32_t>> stack; // (position of place node, point node)
        stack.push_back({0, 0});
        std::vector<std::int32_t> firstChildPos(nodes.size(), -1);
        for (std::size_t q = 0, next = 1; q < nodes.size(); ++q) {
            const Tree::Node& nd = dst.nodes[nodes[q]];
            if (!dst.leaf(nd)) {
                firstChildPos[q] = static_cast<std::int32_t>(next);
                next += static_cast<std::size_t>(nd.children);
            }
        }
        Scratch w(side);
        while (!stack.empty()) {
            const auto [pa, kb] = stack.back();
            stack.pop_back();
            const Tree::Node& a = dst.nodes[nodes[pa]];
            const Tree::Node& bn = src.nodes[kb];
            const double dx = a.cx - bn.cx, dy = a.cy - bn.cy, d = std::sqrt(dx * dx + dy * dy);
            const double reach = a.r + bn.r;
            const double pairs = static_cast<double>(a.count) * bn.count;
            bool far = reach <= s.theta * d;
            if (far && rule.power == 2) {
                // No pair of the two groups may be one the rule leaves out; the margin covers the
                // rounding of coordinates as large as a survey's.
                const double margin = 1e-6 + 1e-15 * (std::fabs(a.cx) + std::fabs(a.cy));
                far = d - reach > std::sqrt(rule.leaveOutWithin2) + margin;
            }
            const bool bothLeaves = dst.leaf(a) && src.leaf(bn);
            // The shortest series that meets the bound at this distance.
            const double rho = reach / d;
            int order = 1;
            if (far) {
                const double spare = rule.relativeBound * (1.0 - rho) * (1.0 - rho) / 2.0;
                for (double t = rho * rho; order < s.order && t > spare; t *= rho) ++order;
            }
            const double seriesCost = 0.5 * (order + 1.0) * (order + 1.0) * (order + 1.0);
            if (far && !(pairs <= seriesCost * pairsPerSeries && (bothLeaves || pairs <= 64.0))) {
                momentsToLocal(s, order, bn, a, moments.re(kb), moments.im(kb), local.re(pa), local.im(pa), w);
                hasLocal[pa] = 1;
                farCounted[pa] = 1;
                const double part = (2.0 * std::pow(rho, order + 1) + 1e-13) / ((1.0 - rho) * (1.0 - rho)) *
                                    (rule.power == 2 ? 1.0 / (d * d) : 1.0 / d);
                boundW[pa] += bn.count * part;
                boundV[pa] += bn.absValue * part;
                continue;
            }
            if (far || bothLeaves) {
                pairSums(dst, a, src, bn, rule, sums);
                continue;
            }
            if (src.leaf(bn) || (!dst.leaf(a) && a.r >= bn.r)) {
                for (std::int32_t c = a.children; c-- > 0;) stack.push_back({firstChildPos[pa] + c, kb});
            } else {
                for (std::int32_t c = bn.child + bn.children; c-- > bn.child;) stack.push_back({pa, c});
            }
        }
        // Down the block: parents hand their coefficients, bounds and far count to their children.
        for (std::size_t q = 0; q < nodes.size(); ++q) {
            const Tree::Node& nd = dst.nodes[nodes[q]];
            if (!dst.leaf(nd)) {
                for (std::int32_t c = 0; c < nd.children; ++c) {
                    const std::size_t pc = static_cast<std::size_t>(firstChildPos[q] + c);
                    if (hasLocal[q]) {
                        localToLocal(s, nd, dst.nodes[nodes[pc]], local.re(q), local.im(q), local.re(pc),
                                     local.im(pc), w);
                        hasLocal[pc] = 1;
                    }
                    boundW[pc] += boundW[q];
                    boundV[pc] += boundV[q];
                    farCounted[pc] = static_cast<char>(farCounted[pc] | farCounted[q]);
                }
                continue;
            }
            for (std::int32_t t = nd.first; t < nd.first + nd.count; ++t) {
                InverseDistanceSum& o = sums[t];
                if (hasLocal[q]) {
                    const cplx v = localAt(s, nd, dst.x[t], dst.y[t], local.re(q), local.im(q), w);
                    o.weights += v.real();
                    o.weighted += v.imag();
                }
                o.weightsBound = boundW[q];
                o.weightedBound = boundV[q];
                if (farCounted[q]) o.counted = true;
            }
        }
        taskDone();
    });
    StepCheckpoint(progress);
    for (std::size_t q = 0; q < places.size(); ++q) result[dst.index[q]] = sums[q];
    return result;
}

} // namespace qv
