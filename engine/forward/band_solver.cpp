#include "engine/forward/band_solver.h"

#include "engine/frame/kernels.h"
#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include <immintrin.h>

namespace qv::engine {

namespace {

// entry(i, j) for j - w <= i <= j lies at j (w + 1) + w - (j - i).
inline float* at(const BandMatrix& m, std::int64_t i, std::int64_t j) {
    return m.a + j * (m.w + 1) + m.w - (j - i);
}

// The factorisation is right-looking by panels of kPanel columns. For a panel p .. q0-1 (q0 =
// p + b), with every update from the columns before p already applied:
//   (a) its rows, in order: g(j, k) = a(j, k) - sum_{p<=i<k} g(j, i) l(k, i), l(j, k) = g(j, k) / d(k),
//       d(j) = a(j, j) - sum g(j, k) l(j, k);
//   (b) the rows below it that reach into it (q0 <= j < q0 + w): the same g and l over the panel's
//       columns, each row on its own;
//   (c) the trailing update of those rows: a(j, c) -= sum_{k in panel} g(j, k) l(c, k), q0 <= c <= j.
// (b) and (c) run on the workers in tiles of kTileRows rows. Every entry is written by one tile only
// and its sums run in a fixed order (fused multiply-adds over k, ascending), so the factor has the
// same bits for any number of workers, and on the vector and the scalar path.
constexpr std::int64_t kTileRows = 16;

// Work arrays of one factorisation, sized once: per row below the panel its g over the panel (W,
// zero left of the band) and, transposed, its l (LT, zero left of the band); the panel rows' l,
// transposed (PT).
struct PanelWork {
    std::int64_t b = 0;      // panel width of this panel (kPanel but at the end)
    std::int64_t width = 0;  // panel width the arrays are sized for
    std::int64_t stride = 0; // row length of LT: w + 16, so full vector blocks stay inside
    std::vector<float> W, LT, PT;
};

// y_i := y_i - g x_i, fused, i < n.
void subtractScaledScalar(std::int64_t n, float* y, const float* x, float g) {
    for (std::int64_t i = 0; i < n; ++i) y[i] = std::fma(-g, x[i], y[i]);
}

// The trailing update of the tile rows r0 .. r1-1 (row indices from q0) on the scalar path.
void trailingTileScalar(const BandMatrix& m, const PanelWork& pw, std::int64_t q0, std::int64_t r0, std::int64_t r1) {
    for (std::int64_t r = r0; r < r1; ++r) {
        const std::int64_t j = q0 + r;
        float* row = at(m, q0, j);
        const float* w = pw.W.data() + r * pw.width;
        for (std::int64_t c = 0; c <= r; ++c) {
            float acc = row[c];
            for (std::int64_t k = 0; k < pw.b; ++k) acc = std::fma(-w[k], pw.LT[static_cast<std::size_t>(k * pw.stride + c)], acc);
            row[c] = acc;
        }
    }
}

__attribute__((target("avx,fma"))) void subtractScaledVector(std::int64_t n, float* y, const float* x, float g) {
    const __m256 vg = _mm256_set1_ps(g);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fnmadd_ps(vg, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < n; ++i) y[i] = std::fma(-g, x[i], y[i]);
}

// The same update with 8-lane fused multiply-adds: four rows and sixteen columns at a time where
// all four rows have them, then each row's rest in eights and singles. Lanes never mix, so every
// entry sees exactly the scalar path's operations.
__attribute__((target("avx,fma"))) void trailingTileVector(const BandMatrix& m, const PanelWork& pw, std::int64_t q0,
                                                          std::int64_t r0, std::int64_t r1) {
    const std::int64_t b = pw.b, stride = pw.stride;
    const float* LT = pw.LT.data();
    std::int64_t r = r0;
    for (; r + 4 <= r1; r += 4) {
        float* rows[4];
        const float* w[4];
        for (int q = 0; q < 4; ++q) {
            rows[q] = at(m, q0, q0 + r + q);
            w[q] = pw.W.data() + (r + q) * pw.width;
        }
        std::int64_t c = 0;
        for (; c + 16 <= r + 1; c += 16) { // columns 0 .. r are in all four rows
            __m256 acc[4][2];
            for (int q = 0; q < 4; ++q) {
                acc[q][0] = _mm256_loadu_ps(rows[q] + c);
                acc[q][1] = _mm256_loadu_ps(rows[q] + c + 8);
            }
            const float* l = LT + c;
            for (std::int64_t k = 0; k < b; ++k, l += stride) {
                const __m256 l0 = _mm256_loadu_ps(l), l1 = _mm256_loadu_ps(l + 8);
                for (int q = 0; q < 4; ++q) {
                    const __m256 g = _mm256_broadcast_ss(w[q] + k);
                    acc[q][0] = _mm256_fnmadd_ps(g, l0, acc[q][0]);
                    acc[q][1] = _mm256_fnmadd_ps(g, l1, acc[q][1]);
                }
            }
            for (int q = 0; q < 4; ++q) {
                _mm256_storeu_ps(rows[q] + c, acc[q][0]);
                _mm256_storeu_ps(rows[q] + c + 8, acc[q][1]);
            }
        }
        for (int q = 0; q < 4; ++q) {
            const std::int64_t last = r + q; // this row's columns run to its diagonal
            std::int64_t cc = c;
            for (; cc + 8 <= last + 1; cc += 8) {
                __m256 acc = _mm256_loadu_ps(rows[q] + cc);
                const float* l = LT + cc;
                for (std::int64_t k = 0; k < b; ++k, l += stride)
                    acc = _mm256_fnmadd_ps(_mm256_broadcast_ss(w[q] + k), _mm256_loadu_ps(l), acc);
                _mm256_storeu_ps(rows[q] + cc, acc);
            }
            for (; cc <= last; ++cc) {
                float acc = rows[q][cc];
                for (std::int64_t k = 0; k < b; ++k) acc = std::fma(-w[q][k], LT[k * stride + cc], acc);
                rows[q][cc] = acc;
            }
        }
    }
    for (; r < r1; ++r) {
        float* row = at(m, q0, q0 + r);
        const float* w = pw.W.data() + r * pw.width;
        std::int64_t c = 0;
        for (; c + 8 <= r + 1; c += 8) {
            __m256 acc = _mm256_loadu_ps(row + c);
            const float* l = LT + c;
            for (std::int64_t k = 0; k < b; ++k, l += stride)
                acc = _mm256_fnmadd_ps(_mm256_broadcast_ss(w + k), _mm256_loadu_ps(l), acc);
            _mm256_storeu_ps(row + c, acc);
        }
        for (; c <= r; ++c) {
            float acc = row[c];
            for (std::int64_t k = 0; k < b; ++k) acc = std::fma(-w[k], LT[k * stride + c], acc);
            row[c] = acc;
        }
    }
}

struct PanelKernels {
    void (*subtractScaled)(std::int64_t, float*, const float*, float);
    void (*trailingTile)(const BandMatrix&, const PanelWork&, std::int64_t, std::int64_t, std::int64_t);
};

PanelKernels panelKernels() {
    // The vector path with the engine's other kernels, so that a forced scalar run is scalar here too.
    if (detail::activeKernels == &avxKernels()) return {&subtractScaledVector, &trailingTileVector};
    return {&subtractScaledScalar, &trailingTileScalar};
}

// (a): the panel's rows in order.
void factorPanelRows(const BandMatrix& m, PanelWork& pw, const PanelKernels& k, std::int64_t p) {
    const std::int64_t b = pw.b;
    for (std::int64_t j = p; j < p + b; ++j) {
        const std::int64_t k0 = std::max(p, j - m.w);
        float* row = at(m, 0, j); // row[c] = entry (c, j) for j - w <= c <= j
        for (std::int64_t c = k0; c < j; ++c) {
            const float g = row[c];
            const float l = g * *at(m, c, c);
            row[c] = l;
            pw.PT[static_cast<std::size_t>((c - p) * b + (j - p))] = l;
            row[j] = std::fma(-g, l, row[j]);
            // Columns c+1 .. j-1 of this row from the panel rows above, whose l sit in PT[c - p].
            k.subtractScaled(j - 1 - c, row + c + 1, pw.PT.data() + (c - p) * b + (c + 1 - p), g);
        }
        const float d = row[j];
        row[j] = d == 0.0f ? 0.0f : 1.0f / d;
    }
}

// (b) for the rows q0 + r0 .. q0 + r1 - 1.
void panelRowsBelow(const BandMatrix& m, PanelWork& pw, const PanelKernels& k, std::int64_t p, std::int64_t r0,
                    std::int64_t r1) {
    const std::int64_t b = pw.b, q0 = p + b;
    for (std::int64_t r = r0; r < r1; ++r) {
        const std::int64_t j = q0 + r;
        const std::int64_t k0 = std::max(p, j - m.w);
        float* row = at(m, 0, j);
        float* w = pw.W.data() + r * pw.width;
        for (std::int64_t c = p; c < k0; ++c) {
            w[c - p] = 0.0f;
            pw.LT[static_cast<std::size_t>((c - p) * pw.stride + r)] = 0.0f;
        }
        for (std::int64_t c = k0; c < q0; ++c) {
            const float g = row[c];
            const float l = g * *at(m, c, c);
            row[c] = l;
            w[c - p] = g;
            pw.LT[static_cast<std::size_t>((c - p) * pw.stride + r)] = l;
            k.subtractScaled(q0 - 1 - c, row + c + 1, pw.PT.data() + (c - p) * b + (c + 1 - p), g);
        }
    }
}

std::int64_t progressStep(std::int64_t n) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(static_cast<double>(n - 1) / 10.0)));
}

// The meeting point of the workers between the steps of a panel. A panel's steps last from
// microseconds to a few milliseconds, so a waiting worker spins a little before it sleeps; a
// failing worker opens every wait before its error travels on.
class StepBarrier {
public:
    explicit StepBarrier(int count) : count_(count) {}

    void wait() {
        const int generation = generation_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) == count_ - 1) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_acq_rel);
            generation_.notify_all();
            return;
        }
        for (int spins = 0; spins < 200 && generation_.load(std::memory_order_acquire) == generation; ++spins) _mm_pause();
        for (int seen = generation_.load(std::memory_order_acquire); seen == generation;
             seen = generation_.load(std::memory_order_acquire)) {
            if (aborted_.load(std::memory_order_acquire)) break;
            generation_.wait(seen, std::memory_order_acquire);
        }
        if (aborted_.load(std::memory_order_acquire)) throw std::runtime_error("band factorisation stopped: another worker failed");
    }

    void abort() {
        aborted_.store(true, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        generation_.notify_all();
    }

private:
    const int count_;
    std::atomic<int> arrived_{0};
    std::atomic<int> generation_{0};
    std::atomic<bool> aborted_{false};
};

// The whole factorisation; with a pool of several workers every worker runs the panel loop: the
// first piece's worker factorises each panel's rows, all take tiles of the rows below and then of
// the trailing update from shared counters, and they meet between the steps. One task for the
// whole factorisation, so the workers are woken once, not twice per panel.
void factorBand(WorkerPool* pool, const BandMatrix& m, std::int64_t panel, FactorProgress progress, void* context) {
    if (m.n <= 0) return;
    const PanelKernels kernels = panelKernels();
    const std::int64_t step = progressStep(m.n);
    PanelWork pw;
    pw.width = std::max<std::int64_t>(1, std::min(panel, m.n));
    pw.stride = m.w + 16;
    pw.W.assign(static_cast<std::size_t>(std::max<std::int64_t>(m.w, 1) * pw.width), 0.0f);
    pw.LT.assign(static_cast<std::size_t>(pw.width * pw.stride), 0.0f);
    pw.PT.assign(static_cast<std::size_t>(pw.width * pw.width), 0.0f);
    const int workers = pool != nullptr ? pool->workerCount() : 1;
    StepBarrier meet(workers);
    std::atomic<std::int64_t> nextBelow{0}, nextTrailing{0};

    // Runs the panel loop; `lead` factorises the panel rows. Every worker sees the same panels.
    auto run = [&](bool lead) {
        for (std::int64_t p = 0; p < m.n; p += pw.width) {
            const std::int64_t b = std::min(pw.width, m.n - p), q0 = p + b;
            const std::int64_t below = std::min(m.w, m.n - q0);
            const std::int64_t tiles = below > 0 ? (below + kTileRows - 1) / kTileRows : 0;
            if (lead) {
                pw.b = b;
                factorPanelRows(m, pw, kernels, p);
                if (progress != nullptr)
                    for (std::int64_t j = p; j < q0; ++j)
                        if (j != 0 && j % step == 0) progress(context, j, step);
                nextBelow.store(0, std::memory_order_relaxed);
                nextTrailing.store(0, std::memory_order_relaxed);
            }
            if (workers > 1) meet.wait();
            if (tiles == 0) continue;
            for (std::int64_t t; (t = nextBelow.fetch_add(1, std::memory_order_relaxed)) < tiles;)
                panelRowsBelow(m, pw, kernels, p, t * kTileRows, std::min(below, (t + 1) * kTileRows));
            if (workers > 1) meet.wait();
            // The longest tiles of the trailing triangle are the last ones: they are handed out first.
            for (std::int64_t t; (t = nextTrailing.fetch_add(1, std::memory_order_relaxed)) < tiles;) {
                const std::int64_t tile = tiles - 1 - t;
                kernels.trailingTile(m, pw, q0, tile * kTileRows, std::min(below, (tile + 1) * kTileRows));
            }
            if (workers > 1) meet.wait();
        }
    };
    if (workers <= 1) {
        run(true);
        return;
    }
    // Each worker takes exactly one piece: no piece ends before all have met at every step.
    pool->RunPieces(TaskBandFactor, workers, 0, workers, [&](const TaskPiece& piece) {
        try {
            run(piece.piece == 0);
        } catch (...) {
            meet.abort();
            throw;
        }
    });
}

} // namespace

void FactorBandSerial(const BandMatrix& m, FactorProgress progress, void* context) {
    factorBand(nullptr, m, kBandPanel, progress, context);
}

void FactorBandParallel(WorkerPool& pool, const BandMatrix& m, FactorProgress progress, void* context) {
    factorBand(&pool, m, kBandPanel, progress, context);
}

void FactorBandPanels(WorkerPool* pool, const BandMatrix& m, std::int64_t panel) {
    factorBand(pool, m, std::max<std::int64_t>(1, panel), nullptr, nullptr);
}

namespace {

using Sweep = void (*)(const float*, float*, std::int64_t, std::int64_t);

Sweep forwardSweep(int variant) {
    switch (variant) {
    case 0: return &BandForwardSweep16AVX;
    case 1: return &BandForwardSweep16x4AVX;
    case 2: return &BandForwardSweep16x4x1AVX;
    default: return &BandForwardSweep16x1AVX;
    }
}

Sweep backwardSweep(int variant) {
    switch (variant) {
    case 0: return &BandBackwardSweep16AVX;
    case 1: return &BandBackwardSweep16x4AVX;
    case 2: return &BandBackwardSweep16x4x1AVX;
    default: return &BandBackwardSweep16x1AVX;
    }
}

// Forward rows first .. last one at a time (short bands and the growing window of the first rows).
void forwardRows(const BandMatrix& m, float* x, std::int64_t first, std::int64_t last) {
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t k0 = std::max<std::int64_t>(0, i - m.w);
        x[i] = x[i] - DotRowAVX(i - k0, at(m, k0, i), x + k0);
    }
}

// Backward rows last down to first, one at a time.
void backwardRows(const BandMatrix& m, float* x, std::int64_t last, std::int64_t first) {
    for (std::int64_t i = last; i >= first; --i) {
        const std::int64_t k0 = std::max<std::int64_t>(0, i - m.w);
        const float c = -x[i];
        const float* l = at(m, k0, i);
        for (std::int64_t k = k0; k < i; ++k) x[k] = x[k] + c * l[k - k0];
    }
}

void diagonal(const BandMatrix& m, float* x) {
    for (std::int64_t i = 0; i < m.n; ++i) x[i] *= *at(m, i, i);
}

bool fullBandKernels(const BandMatrix& m) {
    return m.w >= 16 && m.n > m.w + 1;
}

} // namespace

void SolveBand(const BandMatrix& m, float* x, std::int64_t start) {
    const std::int64_t last = m.n - 1;
    if (last < 1) {
        if (m.n == 1) diagonal(m, x);
        return;
    }
    if (fullBandKernels(m)) {
        if (start > m.w) {
            // Rows before start are 0: the full-band sweep may begin at start itself.
            if (start <= last) forwardSweep(m.sweepVariant)(at(m, start - m.w, start), x + start - m.w, last - start + 1, m.w);
        } else {
            BandStartSweepAVX(x, at(m, 0, 1), m.w, m.w * static_cast<std::int64_t>(sizeof(float)));
            forwardSweep(m.sweepVariant)(at(m, 1, m.w + 1), x + 1, last - m.w, m.w);
        }
        diagonal(m, x);
        backwardSweep(m.sweepVariant)(at(m, last - m.w, last), x + last - m.w, last - m.w + 1, m.w);
        backwardRows(m, x, m.w - 1, 1);
    } else {
        forwardRows(m, x, std::max<std::int64_t>(1, start), last);
        diagonal(m, x);
        backwardRows(m, x, last, 1);
    }
}

void BandSubstitute4(const BandMatrix& m, float* x1, float* x2, float* x3, float* x4) {
    float* x[4] = {x1, x2, x3, x4};
    if (!fullBandKernels(m)) {
        for (float* v : x) SolveBand(m, v, 0);
        return;
    }
    const std::int64_t last = m.n - 1;
    for (float* v : x) BandStartSweepAVX(v, at(m, 0, 1), m.w, m.w * static_cast<std::int64_t>(sizeof(float)));
    BandDotSubtract4AVX(m.w, last - m.w, at(m, 1, m.w + 1), x1 + 1, x2 + 1, x3 + 1, x4 + 1);
    for (float* v : x) diagonal(m, v);
    BandAxpy4AVX(m.w, last - m.w + 1, at(m, last - m.w, last), x1 + last - m.w, x2 + last - m.w, x3 + last - m.w,
                 x4 + last - m.w);
    for (float* v : x) backwardRows(m, v, m.w - 1, 1);
}

} // namespace qv::engine
