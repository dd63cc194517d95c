#include "engine/forward/band_solver.h"

#include "engine/frame/kernels.h"
#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#include <stdexcept>

#include <immintrin.h>

namespace qv::engine {

namespace {

// entry(i, j) for j - w <= i <= j lies at j (w + 1) + w - (j - i).
inline float* at(const BandMatrix& m, std::int64_t i, std::int64_t j) {
    return m.a + j * (m.w + 1) + m.w - (j - i);
}

// Step 1 of the column step for the rows `from` .. `to` of column j:
// g(i) -= sum_{k = i0 .. i-1} g(k) entry(k, i), entry(., i) being the finished column i.
void updateRows(const BandMatrix& m, std::int64_t j, std::int64_t from, std::int64_t to) {
    const std::int64_t i0 = std::max<std::int64_t>(0, j - m.w);
    const float* g0 = at(m, i0, j);
    for (std::int64_t i = from; i <= to; ++i) *at(m, i, j) -= DotRowAVX(i - i0, g0, at(m, i0, i));
}

// Steps 2 and 3: the multipliers and the reciprocal pivot of column j.
void scaleColumn(const BandMatrix& m, std::int64_t j) {
    const std::int64_t i0 = std::max<std::int64_t>(0, j - m.w);
    float s = *at(m, j, j);
    for (std::int64_t i = j - 1; i >= i0; --i) {
        float* g = at(m, i, j);
        const float t = *g;
        *g = t * *at(m, i, i);
        s = s - t * *g;
    }
    *at(m, j, j) = s == 0.0f ? 0.0f : 1.0f / s;
}

void factorColumn(const BandMatrix& m, std::int64_t j) {
    updateRows(m, j, std::max<std::int64_t>(0, j - m.w) + 1, j - 1);
    scaleColumn(m, j);
}

std::int64_t progressStep(std::int64_t n) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(static_cast<double>(n - 1) / 10.0)));
}

void report(FactorProgress progress, void* context, std::int64_t j, std::int64_t step) {
    if (progress != nullptr && j != 0 && j % step == 0) progress(context, j, step);
}

// The hand-over of the pipelined factorisation: one manual-reset event per worker and the wave
// counter. A wait spins briefly (the neighbour's column is usually microseconds away) and then
// blocks, so that waiting workers leave the processor to the ones they wait for. A failing worker
// opens every wait before its error travels on.
struct Handover {
    explicit Handover(std::int64_t workers) : events(static_cast<std::size_t>(workers)) {}
    std::vector<std::atomic<int>> events;
    std::atomic<int> waveCounter{0};
    std::atomic<bool> aborted{false};

    template <class Done>
    void spinThenBlock(std::atomic<int>& word, Done done) {
        for (int spins = 0; spins < 2000 && !done(); ++spins) _mm_pause();
        for (int seen = word.load(std::memory_order_acquire); !done(); seen = word.load(std::memory_order_acquire)) {
            if (aborted.load(std::memory_order_acquire)) break;
            word.wait(seen, std::memory_order_acquire);
        }
        if (aborted.load(std::memory_order_acquire)) throw std::runtime_error("band factorisation stopped: another worker failed");
    }
    void waitEvent(std::size_t u) {
        spinThenBlock(events[u], [&] { return events[u].load(std::memory_order_acquire) != 0; });
    }
    void setEvent(std::size_t u) {
        events[u].store(1, std::memory_order_release);
        events[u].notify_all();
    }
    void waitWaveDone() {
        spinThenBlock(waveCounter, [&] { return waveCounter.load(std::memory_order_acquire) <= 0; });
    }
    void leaveWave() {
        if (waveCounter.fetch_sub(1, std::memory_order_acq_rel) == 1) waveCounter.notify_all();
    }
    void abort() {
        aborted.store(true, std::memory_order_release);
        for (auto& e : events) {
            e.store(1, std::memory_order_release);
            e.notify_all();
        }
        waveCounter.store(0, std::memory_order_release);
        waveCounter.notify_all();
    }
};

} // namespace

void FactorBandSerial(const BandMatrix& m, FactorProgress progress, void* context) {
    const std::int64_t step = progressStep(m.n);
    for (std::int64_t j = 0; j < m.n; ++j) {
        report(progress, context, j, step);
        factorColumn(m, j);
    }
}

void FactorBandParallel(WorkerPool& pool, const BandMatrix& m, FactorProgress progress, void* context) {
    const std::int64_t P = pool.workerCount();
    if (P <= 1) {
        FactorBandSerial(m, progress, context);
        return;
    }
    const std::int64_t step = progressStep(m.n);
    Handover h(P);
    const std::int64_t pooled = (m.n / P) * P;
    pool.RunPieces(TaskBandFactor, pooled, 0, pooled, [&](const TaskPiece& piece) {
        try {
            const std::size_t u = static_cast<std::size_t>(piece.worker);
            const std::size_t last = static_cast<std::size_t>(P - 1);
            const std::int64_t j = piece.worker + (piece.piece / P) * P;
            const std::int64_t i0 = std::max<std::int64_t>(0, j - m.w);
            report(progress, context, j, step);
            // Columns of earlier waves are final.
            updateRows(m, j, i0 + 1, j - 1 - piece.worker);
            if (u == 0) {
                // Every worker has passed its wait on the last worker's event of the previous wave.
                h.waitWaveDone();
                h.events[last].store(0, std::memory_order_relaxed);
            } else {
                h.waitEvent(u - 1);
                h.events[u - 1].store(0, std::memory_order_relaxed);
            }
            updateRows(m, j, std::max(i0 + 1, j - piece.worker), j - 1);
            scaleColumn(m, j);
            if (u == last) h.waveCounter.store(static_cast<int>(P), std::memory_order_release);
            h.setEvent(u);
            if (u != last) h.waitEvent(last);
            h.leaveWave();
        } catch (...) {
            h.abort();
            throw;
        }
    });
    for (std::int64_t j = pooled; j < m.n; ++j) {
        report(progress, context, j, step);
        factorColumn(m, j);
    }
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
