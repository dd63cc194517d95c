// Guards the sensitivity products against wrong rows or blocks (joint runs with separate data
// blocks), lost per-worker sums, and results that change between runs or with the number of
// workers.
#include "engine/frame/sensitivity_products.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::engine {
namespace {

struct Fixture {
    std::int64_t rows, data;
    std::vector<std::vector<float>> J;
    std::vector<const float*> ptrs;
    Fixture(std::int64_t r, std::int64_t d) : rows(r), data(d) {
        for (std::int64_t i = 0; i < r; ++i) {
            J.emplace_back(static_cast<std::size_t>(d));
            for (std::int64_t k = 0; k < d; ++k) J.back()[k] = static_cast<float>(((i * 7 + k * 3) % 11) - 5) * 0.125f;
        }
        for (auto& row : J) ptrs.push_back(row.data());
    }
};

TEST(SensitivityProducts, MatchDoubleReferenceWithAndWithoutJointBlocks) {
    WorkerPool pool(4);
    for (bool joint : {false, true}) {
        for (std::int64_t dataCount : {5, 40}) {
            Fixture f(30, dataCount);
            const std::int64_t params = 20; // rows 20..29 form the second block
            std::vector<float> v(static_cast<std::size_t>(joint ? 2 * dataCount : dataCount));
            for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 5) - 2.0f;
            SensitivityProduct p{f.ptrs.data(), f.rows, dataCount, params, joint, v.data()};
            // Task 3 takes the model vector: one value per row.
            std::vector<float> m(30);
            for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<float>(i % 3) - 1.0f;
            SensitivityProduct p3 = p;
            p3.productVector = m.data();
            std::vector<std::vector<float>> scratch;
            std::vector<float> out, again;
            RunProductData(pool, p3, scratch, out);
            RunProductData(pool, p3, scratch, again);
            EXPECT_EQ(out, again);
            ASSERT_EQ(out.size(), static_cast<std::size_t>(joint ? 2 * dataCount : dataCount));
            for (std::int64_t k = 0; k < static_cast<std::int64_t>(out.size()); ++k) {
                double want = 0;
                for (std::int64_t r = 0; r < 30; ++r) {
                    const bool second = joint && r >= params;
                    const std::int64_t col = k - (second ? dataCount : 0);
                    if (col >= 0 && col < dataCount && (second || !joint || k < dataCount))
                        want += double(m[r]) * f.J[r][col];
                }
                EXPECT_NEAR(out[k], want, 1e-4) << k;
            }
            std::vector<float> res(30);
            RunProductModel(pool, p, res.data());
            for (std::int64_t r = 0; r < 30; ++r) {
                const std::int64_t off = (joint && r >= params) ? dataCount : 0;
                double want = 0;
                for (std::int64_t k = 0; k < dataCount; ++k) want += double(f.J[r][k]) * v[off + k];
                EXPECT_NEAR(res[r], want, 1e-4) << r;
            }
        }
    }
}

TEST(SensitivityProducts, DataProductHasTheSameBitsForAnyNumberOfWorkers) {
    Fixture f(203, 37);
    std::vector<float> m(203);
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = std::sin(0.37f * static_cast<float>(i));
    const SensitivityProduct p{f.ptrs.data(), f.rows, f.data, f.rows, false, m.data()};
    std::vector<float> first;
    for (int workers : {0, 1, 3, 8}) {
        WorkerPool pool(workers);
        std::vector<std::vector<float>> scratch;
        std::vector<float> out;
        RunProductData(pool, p, scratch, out);
        if (first.empty()) first = out;
        EXPECT_EQ(out, first) << workers << " workers";
    }
}

} // namespace
} // namespace qv::engine
