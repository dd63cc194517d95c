// Guards the job writer against items out of order or misencoded, a wrong node numbering, wrong
// electrode node lists (snapping at 0.99), water layers and whole-model widening that do not reach
// the file or stay in the model, a job the engine's reader refuses, and an electrode outside the
// mesh going unnoticed. The file is read back by a decoder written from the job file's item tables.
#include "enginelink/job_writer.h"

#include "common/atomic_file.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/job_reader.h"
#include "job_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::JobFixture;
using test::makeJobFixture;

// ---- A decoder of the job file, item by item as the tables give them ----

struct Node5 {
    double x, y, z, w;
    long node;
};
using Cells = std::vector<std::vector<std::vector<double>>>;
using Pairs3 = std::vector<std::vector<std::vector<std::pair<double, double>>>>;

struct DecodedDatum {
    long m, n;
    double obs, calc, obsIp;
    bool use, useIp;
    double w, wIp, g;
};
struct DecodedSource {
    long a, b;
    std::vector<DecodedDatum> data;
};
struct DecodedElectrode {
    double x, y, z, depth, surface;
    long cell, location, unused, remote;
    std::vector<std::pair<double, double>> pairs;
};

struct DecodedJob {
    long A1, A4, A5, A7, A8, A10, A12, A13;
    bool A2, A3, A9, A11, A16;
    double A6;
    Cells A14, A15;
    std::vector<DecodedSource> sources;
    std::vector<DecodedElectrode> electrodes;
    std::vector<std::vector<std::vector<Node5>>> E1;
    bool hasM = false;
    std::vector<std::vector<long>> M1;
    bool M2, M3, M7, M11, M12, M13, M14, M16, M19, M20, M29, M34, M37, M39, M40;
    double M4, M15, M21, M22, M23, M24, M25, M26, M27, M30, M31, M35, M41, M42, M43;
    long M5, M6, M8, M9, M10, M17, M18, M28, M36;
    std::vector<std::vector<std::vector<bool>>> M32;
    Pairs3 M33, M38;
    bool hasM38 = false;
    std::vector<std::vector<std::vector<long>>> M44;
    std::size_t items = 0;
};

class Items {
public:
    explicit Items(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {
        if (bytes.size() % 8 != 0) throw std::runtime_error("file length is not a multiple of 8");
    }
    double d() {
        if (pos_ + 8 > bytes_.size()) throw std::runtime_error("file ends inside an item");
        double v;
        std::memcpy(&v, bytes_.data() + pos_, 8); // little-endian host
        pos_ += 8;
        ++count_;
        return v;
    }
    long i() {
        const double v = d();
        if (v != std::trunc(v)) throw std::runtime_error("integer item is not integral");
        return static_cast<long>(v);
    }
    bool b() {
        const double v = d();
        if (v != 0.0 && v != 1.0) throw std::runtime_error("boolean item is neither 0 nor 1");
        return v == 1.0;
    }
    std::size_t count() {
        const long n = i();
        if (n < 0) throw std::runtime_error("negative count");
        return static_cast<std::size_t>(n);
    }
    template <class F> auto array3(F element) {
        std::vector<std::vector<std::vector<decltype(element())>>> out(count());
        for (auto& plane : out) {
            plane.resize(count());
            for (auto& column : plane) {
                column.resize(count());
                for (std::size_t k = 0; k < column.size(); ++k) column[k] = element();
            }
        }
        return out;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }
    std::size_t items() const { return count_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t pos_ = 0;
    std::size_t count_ = 0;
};

DecodedJob decode(const std::vector<std::uint8_t>& bytes) {
    Items r(bytes);
    DecodedJob j;
    j.A1 = r.i();
    j.A2 = r.b();
    j.A3 = r.b();
    j.A4 = r.i();
    j.A5 = r.i();
    j.A6 = r.d();
    j.A7 = r.i();
    j.A8 = r.i();
    j.A9 = r.b();
    j.A10 = r.i();
    j.A11 = r.b();
    j.A12 = r.i();
    j.A13 = r.i();
    j.A14 = r.array3([&] { return r.d(); });
    j.A15 = r.array3([&] { return r.d(); });
    j.A16 = r.b();
    j.sources.resize(r.count()); // B1
    for (DecodedSource& s : j.sources) {
        s.a = r.i();
        s.b = r.i();
        s.data.resize(r.count());
        for (DecodedDatum& d : s.data) {
            d.m = r.i();
            d.n = r.i();
            d.obs = r.d();
            d.calc = r.d();
            d.obsIp = r.d();
            d.use = r.b();
            d.useIp = r.b();
            d.w = r.d();
            d.wIp = r.d();
            d.g = r.d();
        }
    }
    j.electrodes.resize(r.count()); // C1
    for (DecodedElectrode& e : j.electrodes) {
        e.x = r.d();
        e.y = r.d();
        e.z = r.d();
        e.depth = r.d();
        e.surface = r.d();
        e.cell = r.i();
        e.location = r.i();
        e.unused = r.i();
        e.remote = r.i();
        e.pairs.resize(r.count());
        for (auto& p : e.pairs) {
            p.first = r.d();
            p.second = r.d();
        }
    }
    if (j.A11) {
        j.E1 = r.array3([&] {
            Node5 n{};
            n.x = r.d();
            n.y = r.d();
            n.z = r.d();
            n.w = r.d();
            n.node = r.i();
            return n;
        });
    }
    if (j.A1 == 1) {
        j.hasM = true;
        j.M1.resize(r.count());
        for (auto& list : j.M1) {
            list.resize(r.count());
            for (long& e : list) e = r.i();
        }
        j.M2 = r.b();
        j.M3 = r.b();
        j.M4 = r.d();
        j.M5 = r.i();
        j.M6 = r.i();
        j.M7 = r.b();
        j.M8 = r.i();
        j.M9 = r.i();
        j.M10 = r.i();
        j.M11 = r.b();
        j.M12 = r.b();
        j.M13 = r.b();
        j.M14 = r.b();
        j.M15 = r.d();
        j.M16 = r.b();
        j.M17 = r.i();
        j.M18 = r.i();
        j.M19 = r.b();
        j.M20 = r.b();
        j.M21 = r.d();
        j.M22 = r.d();
        j.M23 = r.d();
        j.M24 = r.d();
        j.M25 = r.d();
        j.M26 = r.d();
        j.M27 = r.d();
        j.M28 = r.i();
        j.M29 = r.b();
        j.M30 = r.d();
        j.M31 = r.d();
        j.M32 = r.array3([&] { return r.b(); });
        auto pair = [&] {
            const double lo = r.d();
            return std::pair<double, double>{lo, r.d()};
        };
        j.M33 = r.array3(pair);
        j.M34 = r.b();
        j.M35 = r.d();
        j.M36 = r.i();
        j.M37 = r.b();
        if (j.M34) {
            j.hasM38 = true;
            j.M38 = r.array3(pair);
        }
        j.M39 = r.b();
        j.M40 = r.b();
        j.M41 = r.d();
        j.M42 = r.d();
        j.M43 = r.d();
        j.M44 = r.array3([&] { return r.i(); });
    }
    if (!r.atEnd()) throw std::runtime_error("items follow the last item");
    j.items = r.items();
    return j;
}

// Items a 3-level array of `scalar`-item elements takes: counts plus elements.
std::size_t arrayItems(std::size_t a, std::size_t b, std::size_t c, std::size_t perElement) {
    return a == 0 ? 1 : 1 + a * (1 + b * (1 + c * perElement));
}

// ---- Fixture runs ----

struct Written {
    JobWriteResult result;
    SentJob sent;
    std::vector<std::uint8_t> bytes;
    DecodedJob job{};
};

Written writeJob(JobFixture& f, int mode) {
    QTemporaryDir dir;
    Written w;
    const std::string path = dir.filePath("calc64.bi1").toStdString();
    JobInputs in = f.inputs();
    w.result = WriteCalcJob(path, mode, in, w.sent);
    if (w.result.ok) {
        EXPECT_TRUE(readWholeFile(path, w.bytes));
        w.job = decode(w.bytes);
    }
    return w;
}

// The engine's own reader and set-up must take the job; `engine` keeps the mesh between jobs.
void expectEngineAccepts(qv::engine::EngineState& engine, const std::vector<std::uint8_t>& bytes) {
    try {
        const qv::engine::JobRequest request = qv::engine::ReadJobItems(engine, bytes);
        qv::engine::PrepareJob(engine, request);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "engine refused the job: " << e.what();
    }
}

long nodeNumberIJK(int i, int j, int k, int nj, int nk) { return (static_cast<long>(i) * nj + j) * nk + k; }

TEST(JobWriter, ForwardJobWithFullInputItemByItem) {
    JobFixture f = makeJobFixture(7, 6, 5);
    const Written w = writeJob(f, 0);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    const DecodedJob& j = w.job;

    EXPECT_EQ(j.A1, 0);
    EXPECT_FALSE(j.A2);
    EXPECT_FALSE(j.A3);
    EXPECT_EQ(j.A4, 0);
    EXPECT_EQ(j.A5, 100);
    EXPECT_EQ(j.A6, 1e-8);
    EXPECT_EQ(j.A7, 0);
    EXPECT_EQ(j.A8, 0);
    EXPECT_TRUE(j.A9);
    EXPECT_EQ(j.A10, 0);
    EXPECT_TRUE(j.A11);
    EXPECT_EQ(j.A12, 1); // (7 - 1 - 4) / 2
    EXPECT_EQ(j.A13, 1); // (5 - 1) - 3
    ASSERT_EQ(j.A14.size(), 4u);
    ASSERT_EQ(j.A14[0].size(), 3u);
    ASSERT_EQ(j.A14[0][0].size(), 3u);
    EXPECT_EQ(j.A14[0][0][0], 50.0);
    EXPECT_EQ(j.A14[3][2][2], 200.0);
    EXPECT_EQ(j.A14[1][1][1], 100.0);
    EXPECT_EQ(j.A15[2][1][0], 5.0);
    EXPECT_FALSE(j.A16);

    ASSERT_EQ(j.sources.size(), 2u);
    EXPECT_EQ(j.sources[0].a, 0);
    EXPECT_EQ(j.sources[0].b, 1);
    ASSERT_EQ(j.sources[0].data.size(), 2u);
    const DecodedDatum& d0 = j.sources[0].data[0];
    EXPECT_EQ(d0.m, 2);
    EXPECT_EQ(d0.n, 3);
    EXPECT_EQ(d0.obs, 1.5);
    EXPECT_EQ(d0.calc, 1.25);
    EXPECT_EQ(d0.obsIp, 3.0);
    EXPECT_TRUE(d0.use);
    EXPECT_TRUE(d0.useIp);
    EXPECT_EQ(d0.w, 1.0);
    EXPECT_EQ(d0.wIp, 0.5);
    EXPECT_EQ(d0.g, 12.5);
    EXPECT_EQ(j.sources[0].data[1].calc, NoValue); // the marker passes unchanged
    EXPECT_EQ(j.sources[1].a, 2);
    EXPECT_EQ(j.sources[1].b, -1);
    EXPECT_EQ(j.sources[1].data[0].n, -1);
    EXPECT_EQ(j.sources[1].data[0].obs, NoValue);

    ASSERT_EQ(j.electrodes.size(), 6u);
    const DecodedElectrode& e0 = j.electrodes[0];
    EXPECT_EQ(e0.x, 1.0);
    EXPECT_EQ(e0.y, 1.0);
    EXPECT_EQ(e0.location, 3);
    EXPECT_EQ(e0.unused, 0);
    EXPECT_EQ(e0.remote, RemoteOrdinary);
    // On a node: the single pair (number of node (1, 1, 0), 1.0); i, j, k order (i is longest).
    ASSERT_EQ(e0.pairs.size(), 1u);
    EXPECT_EQ(e0.pairs[0].first, nodeNumberIJK(1, 1, 0, 6, 5));
    EXPECT_EQ(e0.pairs[0].second, 1.0);
    EXPECT_EQ(e0.cell, 7); // snapped: keeps its earlier value
    // Buried at 0.005 below node (2, 2, 0): weight 0.995 snaps to that node.
    const DecodedElectrode& e4 = j.electrodes[4];
    EXPECT_EQ(e4.depth, 0.005);
    EXPECT_EQ(e4.z, -0.005);
    ASSERT_EQ(e4.pairs.size(), 1u);
    EXPECT_EQ(e4.pairs[0].first, nodeNumberIJK(2, 2, 0, 6, 5));
    EXPECT_EQ(e4.pairs[0].second, 1.0);
    // Buried at 0.01 below node (3, 2, 0): a largest weight of 0.99 keeps both pairs, and the
    // electrode's cell is that of its first node: 3 * Hj * Hk + 2 * Hk + 0 with Hj = 5, Hk = 4.
    const DecodedElectrode& e5 = j.electrodes[5];
    ASSERT_EQ(e5.pairs.size(), 2u);
    EXPECT_EQ(e5.pairs[0].first, nodeNumberIJK(3, 2, 0, 6, 5));
    EXPECT_DOUBLE_EQ(e5.pairs[0].second, 0.99);
    EXPECT_EQ(e5.pairs[1].first, nodeNumberIJK(3, 2, 1, 6, 5));
    EXPECT_DOUBLE_EQ(e5.pairs[1].second, 0.01);
    EXPECT_EQ(e5.cell, 3 * 5 * 4 + 2 * 4 + 0);

    ASSERT_EQ(j.E1.size(), 7u);
    ASSERT_EQ(j.E1[0].size(), 6u);
    ASSERT_EQ(j.E1[0][0].size(), 5u);
    for (int i = 0; i < 7; ++i)
        for (int jj = 0; jj < 6; ++jj)
            for (int k = 0; k < 5; ++k) {
                const Node5& n = j.E1[i][jj][k];
                ASSERT_EQ(n.node, nodeNumberIJK(i, jj, k, 6, 5));
                ASSERT_EQ(n.x, i);
                ASSERT_EQ(n.z, k);
            }
    EXPECT_FALSE(j.hasM);

    // Total: 13 header items + two models + A16, B, C, E1; nothing else.
    const std::size_t b = 1 + (3 + 2 * 10) + (3 + 1 * 10);
    std::size_t c = 1;
    for (const DecodedElectrode& e : j.electrodes) c += 10 + 2 * e.pairs.size();
    const std::size_t total = 13 + 2 * arrayItems(4, 3, 3, 1) + 1 + b + c + arrayItems(7, 6, 5, 5);
    EXPECT_EQ(j.items, total);
    EXPECT_EQ(w.bytes.size(), 8 * total);

    // The electrode lists were renewed in the survey as well.
    EXPECT_EQ(f.survey.Electrodes[5].nodeWeights.size(), 2u);
    EXPECT_TRUE(w.sent.valid);
    EXPECT_EQ(w.sent.dataCount, 3u);

    qv::engine::EngineState engine;
    expectEngineAccepts(engine, w.bytes);

    // The next job of the resident engine: no grid, the node lists as numbered before.
    f.survey.EngineNeedsFullInput = 0;
    const Written again = writeJob(f, 0);
    ASSERT_TRUE(again.result.ok);
    EXPECT_FALSE(again.job.A11);
    EXPECT_TRUE(again.job.E1.empty());
    EXPECT_EQ(again.job.electrodes[5].pairs, e5.pairs);
    EXPECT_EQ(again.job.items, total - arrayItems(7, 6, 5, 5));
    expectEngineAccepts(engine, again.bytes);
}

// Node numbering: the longest axis outermost with the direct solver; always i, j, k with the
// iterative solver.
struct NumberingCase {
    int nx, ny, nz;
    int solver;
    char order; // 'i': i, j, k; 'j': j, i, k; 'k': k, i, j
};

class JobWriterNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(JobWriterNumbering, NodesAreNumberedInTheLoopOrderOfTheLongestAxis) {
    const NumberingCase c = GetParam();
    JobFixture f = makeJobFixture(c.nx, c.ny, c.nz);
    f.setup.SolverType = c.solver;
    const Written w = writeJob(f, 0);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    EXPECT_EQ(w.job.A3, c.solver == 1);
    for (int i = 0; i < c.nx; ++i)
        for (int j = 0; j < c.ny; ++j)
            for (int k = 0; k < c.nz; ++k) {
                long expected = 0;
                if (c.order == 'i') expected = (static_cast<long>(i) * c.ny + j) * c.nz + k;
                if (c.order == 'j') expected = (static_cast<long>(j) * c.nx + i) * c.nz + k;
                if (c.order == 'k') expected = (static_cast<long>(k) * c.nx + i) * c.ny + j;
                ASSERT_EQ(w.job.E1[i][j][k].node, expected) << i << " " << j << " " << k;
            }
    // Electrode 0 sits on node (1, 1, 0).
    EXPECT_EQ(w.job.electrodes[0].pairs[0].first, w.job.E1[1][1][0].node);
    qv::engine::EngineState engine;
    expectEngineAccepts(engine, w.bytes);
}

INSTANTIATE_TEST_SUITE_P(Orders, JobWriterNumbering,
                         ::testing::Values(NumberingCase{7, 6, 5, 0, 'i'}, NumberingCase{6, 7, 5, 0, 'j'},
                                           NumberingCase{6, 6, 5, 0, 'i'}, NumberingCase{5, 5, 8, 0, 'k'},
                                           NumberingCase{6, 7, 5, 1, 'i'}, NumberingCase{5, 5, 8, 1, 'i'}));

// The inversion block with and without the joint inversion.
TEST(JobWriter, InversionJobCarriesTheSettingsInTableOrder) {
    for (const bool joint : {false, true}) {
        SCOPED_TRACE(joint ? "joint" : "single");
        JobFixture f = makeJobFixture(7, 6, 5);
        f.options.JointInversion = joint;
        f.options.LineSearch = true;
        f.options.Norm = 1;
        f.options.CrossPushingFactor = 2.5;
        f.options.IndependentUpperLayers = 2;
        f.setup.MaxIterations = 7;
        f.setup.ConstructFrom = 1;
        f.survey.DataNormFactor = {0.0, 0.0};
        const Written w = writeJob(f, 1);
        ASSERT_TRUE(w.result.ok) << w.result.message;
        const DecodedJob& j = w.job;
        ASSERT_TRUE(j.hasM);
        // One electrode group over all six electrodes (small groups are merged).
        ASSERT_EQ(j.M1.size(), 1u);
        EXPECT_EQ(j.M1[0], (std::vector<long>{0, 1, 2, 3, 4, 5}));
        EXPECT_FALSE(j.M2);
        EXPECT_EQ(j.M4, 1.0);
        EXPECT_EQ(j.M5, 3);
        EXPECT_EQ(j.M6, 2);
        EXPECT_EQ(j.M8, 1);
        EXPECT_EQ(j.M9, 1);
        EXPECT_EQ(j.M10, 1);
        EXPECT_EQ(j.M15, 0.1);
        EXPECT_TRUE(j.M16);
        EXPECT_EQ(j.M17, 7);
        EXPECT_EQ(j.M18, 1); // both parameters present
        EXPECT_TRUE(j.M19);
        EXPECT_TRUE(j.M20);
        EXPECT_EQ(j.M21, 0.1);
        EXPECT_EQ(j.M22, 10000.0);
        EXPECT_EQ(j.M23, 0.0);
        EXPECT_EQ(j.M24, 20.0);
        EXPECT_EQ(j.M25, 0.05);
        EXPECT_EQ(j.M26, 0.1);
        EXPECT_EQ(j.M27, 0.5);
        EXPECT_EQ(j.M28, 1);
        EXPECT_FALSE(j.M29);
        EXPECT_EQ(j.M30, 0.01);
        EXPECT_TRUE(j.M32.empty());
        ASSERT_EQ(j.M33.size(), 4u);
        EXPECT_EQ(j.M33[0][0][0], (std::pair<double, double>{1.0, 1000.0}));
        EXPECT_EQ(j.M34, joint);
        EXPECT_EQ(j.hasM38, joint);
        if (joint) {
            EXPECT_EQ(j.M38[3][2][2], (std::pair<double, double>{0.0, 50.0}));
        }
        EXPECT_EQ(j.M35, 2.5);
        EXPECT_EQ(j.M36, 2);
        EXPECT_TRUE(j.M39);
        EXPECT_FALSE(j.M40);
        EXPECT_EQ(j.M41, 0.0); // resistivity factor only with signed data
        // Chargeability samples 3, 2, 1: lower median 2, factor 10.
        EXPECT_EQ(j.M42, 10.0);
        EXPECT_EQ(j.M43, 1.1);
        // Default layer grouping: every cell its own group, numbered layer by layer.
        ASSERT_EQ(j.M44.size(), 4u);
        EXPECT_EQ(j.M44[0][0][0], 0);
        EXPECT_EQ(j.M44[0][1][0], 1);
        EXPECT_EQ(j.M44[1][0][0], 3);
        EXPECT_EQ(j.M44[0][0][1], 12);
        EXPECT_EQ(w.sent.joint, joint);

        std::size_t m = 0;
        m += 1 + 1 + 6;                        // M1
        m += 30;                               // M2-M31
        m += 1;                                // M32 empty
        m += arrayItems(4, 3, 3, 2);           // M33
        m += 4;                                // M34-M37
        if (joint) m += arrayItems(4, 3, 3, 2); // M38
        m += 5;                                // M39-M43
        m += arrayItems(4, 3, 3, 1);           // M44
        const std::size_t b = 1 + (3 + 2 * 10) + (3 + 1 * 10);
        std::size_t c = 1;
        for (const DecodedElectrode& e : j.electrodes) c += 10 + 2 * e.pairs.size();
        EXPECT_EQ(j.items, 13 + 2 * arrayItems(4, 3, 3, 1) + 1 + b + c + arrayItems(7, 6, 5, 5) + m);
        qv::engine::EngineState engine;
        expectEngineAccepts(engine, w.bytes);
    }
}

TEST(JobWriter, JointOnlyForResistivityWithChargeabilityData) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.options.JointInversion = true;
    f.model.CurParam = 1;
    Written w = writeJob(f, 1);
    ASSERT_TRUE(w.result.ok);
    EXPECT_EQ(w.job.A10, 1);
    EXPECT_FALSE(w.job.M34);
    EXPECT_TRUE(f.options.JointInversion); // kept for the next resistivity job

    f.model.CurParam = 0;
    f.model.ParamPresent[1] = 0;
    w = writeJob(f, 1);
    ASSERT_TRUE(w.result.ok);
    EXPECT_FALSE(w.job.M34);
    EXPECT_EQ(w.job.M18, 0);
    EXPECT_FALSE(f.options.JointInversion); // switched off for good
}

TEST(JobWriter, UnderwaterJobHasWaterLevelsCellsAndMaskLevelsOnTop) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.survey.WaterParams = {-2.0, 30.0, 3.0}; // water surface 2 m above the flat top at z = 0
    f.options.WaterInvert = true;
    f.options.BoundaryMask.assign(5, ararofboolM(6, arofboolM(5, false)));
    f.options.BoundaryMask[1][2][2] = true;
    const Written w = writeJob(f, 1);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    const DecodedJob& j = w.job;
    ASSERT_EQ(j.E1[0][0].size(), 8u);
    EXPECT_DOUBLE_EQ(j.E1[0][0][0].z, -2.0);
    EXPECT_DOUBLE_EQ(j.E1[0][0][1].z, -2.0 + 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(j.E1[0][0][2].z, -2.0 + 4.0 / 3.0);
    EXPECT_EQ(j.E1[0][0][3].z, 0.0);
    EXPECT_EQ(j.E1[2][1][0].x, 2.0);
    EXPECT_EQ(j.E1[2][1][0].w, 0.0);
    ASSERT_EQ(j.A14[0][0].size(), 6u);
    EXPECT_EQ(j.A14[0][0][0], 30.0);
    EXPECT_EQ(j.A14[0][0][2], 30.0);
    EXPECT_EQ(j.A14[0][0][3], 50.0);
    EXPECT_EQ(j.A15[0][0][0], 0.0);
    EXPECT_EQ(j.A15[0][0][3], 5.0);
    EXPECT_EQ(j.M5, 6);
    ASSERT_EQ(j.M32.size(), 8u);
    EXPECT_TRUE(j.M32[0].empty());
    EXPECT_TRUE(j.M32[2].empty());
    EXPECT_TRUE(j.M32[4][2][2]);
    EXPECT_EQ(j.M33[0][0][0], (std::pair<double, double>{10.0, 90.0}));
    EXPECT_EQ(j.M33[0][0][3], (std::pair<double, double>{1.0, 1000.0}));
    // Water cells of an inverted water resistivity join the largest group present.
    const long largest = j.M44[3][2][5];
    EXPECT_EQ(j.M44[0][0][0], largest);
    EXPECT_EQ(j.M44[1][2][2], largest);
    // A surface electrode sits on the water bottom: node level 3 of its column.
    EXPECT_EQ(j.electrodes[0].pairs[0].first, j.E1[1][1][3].node);
    EXPECT_EQ(w.sent.water.e, 3);
    // The stored model keeps its shape.
    EXPECT_EQ(f.model.ParamModel[0][0][0].size(), 3u);
    qv::engine::EngineState engine;
    expectEngineAccepts(engine, w.bytes);
}

TEST(JobWriter, WholeModelJobCoversTheMeshAndRestoresTheModel) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.options.WholeModelInv = true;
    const ModelState before = f.model;
    const Written w = writeJob(f, 1);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    const DecodedJob& j = w.job;
    EXPECT_EQ(j.A12, 1);
    EXPECT_EQ(j.A13, 1);
    ASSERT_EQ(j.A14.size(), 6u);
    ASSERT_EQ(j.A14[0].size(), 5u);
    ASSERT_EQ(j.A14[0][0].size(), 4u);
    // Edge cells repeated into the padding.
    EXPECT_EQ(j.A14[0][0][0], 50.0);
    EXPECT_EQ(j.A14[1][1][0], 50.0);
    EXPECT_EQ(j.A14[5][4][3], 200.0);
    EXPECT_EQ(j.M33.size(), 6u);
    EXPECT_EQ(j.M44.size(), 6u);
    EXPECT_EQ(j.M44[5][4][3] + 1, 6 * 5 * 4);
    EXPECT_TRUE(w.sent.wholeModel);
    EXPECT_EQ(w.sent.padding.P, 1);
    EXPECT_EQ(w.sent.padding.Q, 1);
    EXPECT_EQ(f.model.ParamModel, before.ParamModel);
    EXPECT_EQ(f.model.ParamCellLimits, before.ParamCellLimits);
    qv::engine::EngineState engine;
    expectEngineAccepts(engine, w.bytes);

    // Only the smoothness, Occam and focused methods widen the model.
    f.setup.InversionMethod = 2;
    const Written marquardt = writeJob(f, 1);
    ASSERT_TRUE(marquardt.result.ok);
    EXPECT_EQ(marquardt.job.A14.size(), 4u);
    EXPECT_FALSE(marquardt.sent.wholeModel);
}

TEST(JobWriter, RefusesElectrodesOutsideTheMeshAndNamesThem) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.survey.Electrodes[2].x = 40.0;
    f.survey.Electrodes[4].y = -9.0;
    const Written w = writeJob(f, 0);
    EXPECT_FALSE(w.result.ok);
    EXPECT_NE(w.result.message.find("Electrodes 3, 5 lie outside the mesh"), std::string::npos) << w.result.message;
    EXPECT_FALSE(w.sent.valid);

    // A remote electrode far away is not refused.
    f.survey.Electrodes[4].y = 2.0;
    f.survey.Electrodes[2].remote = RemoteInfinite;
    EXPECT_TRUE(writeJob(f, 0).result.ok);
}

TEST(JobWriter, RefusesJobsWithoutMeshModelOrValidWaterSettings) {
    struct Case {
        const char* name;
        void (*spoil)(JobFixture&);
        const char* message;
    };
    const Case cases[] = {
        {"no mesh", [](JobFixture& f) { f.mesh.ExtendedMeshNodes.clear(); }, "no mesh"},
        {"no model", [](JobFixture& f) { f.model.ParamModel[0].clear(); }, "no resistivity model"},
        {"sublayers", [](JobFixture& f) { f.survey.WaterParams = {-1.0, 30.0, NoValue}; }, "water sublayers"},
        {"negative sublayers", [](JobFixture& f) { f.survey.WaterParams = {-1.0, 30.0, -2.0}; }, "water sublayers"},
        {"water resistivity", [](JobFixture& f) { f.survey.WaterParams = {-1.0, NoValue, 3.0}; }, "water resistivity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture f = makeJobFixture(7, 6, 5);
        c.spoil(f);
        const Written w = writeJob(f, 0);
        EXPECT_FALSE(w.result.ok);
        EXPECT_NE(w.result.message.find(c.message), std::string::npos) << w.result.message;
    }
}

TEST(JobWriter, SecondarySchemeChecksTheFlatTop) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.mesh.ExtendedMeshNodes[3][2][0].z = -0.2;
    Written w = writeJob(f, 0);
    EXPECT_TRUE(w.job.A9); // "Total": always flat
    f.setup.SecondaryScheme = 1;
    w = writeJob(f, 0);
    EXPECT_TRUE(w.job.A2);
    EXPECT_FALSE(w.job.A9);
    f.mesh.ExtendedMeshNodes[3][2][0].z = -0.1;
    w = writeJob(f, 0);
    EXPECT_TRUE(w.job.A9);
}

TEST(JobWriter, UnwritableFileIsReportedWithItsReason) {
    JobFixture f = makeJobFixture(7, 6, 5);
    SentJob sent;
    JobInputs in = f.inputs();
    const JobWriteResult r = WriteCalcJob("/nonexistent-folder/calc64.bi1", 0, in, sent);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("could not be written"), std::string::npos) << r.message;
    EXPECT_FALSE(sent.valid);
}

} // namespace
} // namespace qv
