#include "export/idw_kernel.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qv {

KernelPath DefaultKernelPath() {
#if defined(__SSE2__)
    return KernelPath::Vector;
#else
    return KernelPath::Scalar;
#endif
}

namespace {

inline void addPoint(const float* p, const float* t, float v, float& sumWV, float& sumW) {
    const float dx = p[0] - t[0], dy = p[1] - t[1], dz = p[2] - t[2], dr = p[3] - t[3];
    const float w = 1.0f / (dx * dx + dy * dy + dz * dz + dr * dr);
    sumWV += w * v;
    sumW += w;
}

} // namespace

float InverseDistanceKernel(const float* points, const float* target, const float* values, std::size_t count,
                            KernelPath path) {
    float sumWV = 0.0f, sumW = 0.0f;
    std::size_t n = 0;
#if defined(__SSE2__)
    if (path == KernelPath::Vector && count >= 4) {
        const __m128 t = _mm_loadu_ps(target);
        const __m128 two = _mm_set1_ps(2.0f);
        __m128 accWV = _mm_setzero_ps(), accW = _mm_setzero_ps();
        for (; n + 4 <= count; n += 4) {
            __m128 a = _mm_sub_ps(_mm_loadu_ps(points + 4 * n), t);
            __m128 b = _mm_sub_ps(_mm_loadu_ps(points + 4 * n + 4), t);
            __m128 c = _mm_sub_ps(_mm_loadu_ps(points + 4 * n + 8), t);
            __m128 d = _mm_sub_ps(_mm_loadu_ps(points + 4 * n + 12), t);
            a = _mm_mul_ps(a, a);
            b = _mm_mul_ps(b, b);
            c = _mm_mul_ps(c, c);
            d = _mm_mul_ps(d, d);
            // Rows become the x, y, z, r terms of the four points: their sum is the four d^2.
            _MM_TRANSPOSE4_PS(a, b, c, d);
            const __m128 d2 = _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d));
            // w = rcp(d2) refined once: w1 = w0 (2 - d2 w0).
            __m128 w = _mm_rcp_ps(d2);
            w = _mm_mul_ps(w, _mm_sub_ps(two, _mm_mul_ps(d2, w)));
            accWV = _mm_add_ps(accWV, _mm_mul_ps(w, _mm_loadu_ps(values + n)));
            accW = _mm_add_ps(accW, w);
        }
        alignas(16) float wv[4], ws[4];
        _mm_store_ps(wv, accWV);
        _mm_store_ps(ws, accW);
        // A fixed order of the lanes keeps the bits the same on every call.
        sumWV = (wv[0] + wv[1]) + (wv[2] + wv[3]);
        sumW = (ws[0] + ws[1]) + (ws[2] + ws[3]);
    }
#else
    (void)path;
#endif
    for (; n < count; ++n) addPoint(points + 4 * n, target, values[n], sumWV, sumW);
    return sumWV / sumW;
}

} // namespace qv
