// Guards the project reader against projects that read to their end but cannot be used: damaged
// and inconsistent copies of a project the program saved from a real survey (a Wenner line of
// res2dinv_2d/data_res2dinv_wenner.dat, its first 21 electrodes) are refused with a message and
// change nothing; a project the program writes with 31 empty boreholes reopens.
#include "core/project_file.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "tests/core/crafted_project.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::string DataDir = std::string(QV_SOURCE_DIR) + "/tests/core/data/";

class CountingViews : public ProjectViews {
public:
    void resetProjectViews() override { ++calls; }
    void applyMeshSettings() override { ++calls; }
    void rebuildAfterLoad(const ProjectLoadInfo&) override { ++calls; }
    int calls = 0;
};

class ProgressViews : public CountingViews {
public:
    bool readProgress(std::size_t done, std::size_t total) override {
        reports.emplace_back(done, total);
        return reports.size() < stopAt;
    }
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    std::size_t stopAt = SIZE_MAX; ///< the report that answers stop
};

std::vector<std::uint8_t> stateBytes(ProjectParts& p) { return projectBytes(p.refs(), false); }

class ProjectDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("qv_damage_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        CountingViews views;
        std::string message;
        ASSERT_EQ(LoadProjectBinary(DataDir + "wenner_project.ww3d", seed.refs(), views, &message),
                  ProjectLoadResult::loaded)
            << message;
        ASSERT_EQ(seed.survey.Electrodes.size(), 21u);
        ASSERT_FALSE(seed.survey.Sources.empty());
        ASSERT_FALSE(seed.mesh.XYGrid.empty());
        // The running program holds other work, which a refused file must leave alone.
        running.settings.UtmZone = 17;
        running.survey.ProjectTexts[0] = "work in progress";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string p = (dir / name).string();
        EXPECT_TRUE(writeFileAtomically(p, bytes));
        return p;
    }
    /// Loads `file` into the running state, expecting a refusal as damaged; returns the message.
    std::string expectRefused(const std::string& file) {
        const std::vector<std::uint8_t> before = stateBytes(running);
        CountingViews views;
        std::string message;
        EXPECT_EQ(LoadProjectBinary(file, running.refs(), views, &message), ProjectLoadResult::damaged);
        EXPECT_EQ(message.rfind(ProjectDamagedMessage, 0), 0u) << message;
        EXPECT_EQ(views.calls, 0);
        EXPECT_TRUE(stateBytes(running) == before) << "a refused file changed the running state";
        return message;
    }

    fs::path dir;
    ProjectParts seed;
    ProjectParts running;
};

// One inconsistency each, written by the program's own writer, so that only the meaning is wrong.
TEST_F(ProjectDamageTest, InconsistentProjectsAreRefusedWithTheirReason) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto electrodes = static_cast<std::int32_t>(seed.survey.Electrodes.size());
    const struct {
        const char* name;
        std::function<void(ProjectParts&)> damage;
        const char* reason;
    } cases[] = {
        {"A beyond the electrodes", [&](ProjectParts& p) { p.survey.Sources[0].a = electrodes; }, "names an electrode"},
        {"B below -1", [&](ProjectParts& p) { p.survey.Sources.back().b = -2; }, "names an electrode"},
        {"M far beyond", [&](ProjectParts& p) { p.survey.Sources[0].data[0].m = 1000000; }, "names an electrode"},
        {"N of the last datum", [&](ProjectParts& p) { p.survey.Sources.back().data.back().n = electrodes + 3; },
         "names an electrode"},
        {"a channel without values",
         [](ProjectParts& p) {
             timelapsrec ch;
             ch.name = "1";
             p.survey.Channels.push_back(ch);
         },
         "one value per channel"},
        {"use flags shorter than the channels",
         [](ProjectParts& p) {
             test::giveChannels(p.survey, std::vector<timelapsrec>(2));
             p.survey.Sources[1].data[0].chUse.resize(1);
         },
         "one value per channel"},
        {"NaN geometric factor", [&](ProjectParts& p) { p.survey.Sources[0].data[0].g = nan; }, "geometric factor"},
        {"infinite AB length",
         [&](ProjectParts& p) { p.survey.Sources[0].data[0].abLength = std::numeric_limits<double>::infinity(); },
         "geometric factor"},
        // Regression: a reading of the largest double was saved with an apparent resistivity of
        // infinity, and the project opened with it.
        {"infinite apparent resistivity",
         [](ProjectParts& p) { p.survey.Sources[0].data[0].obsRoa = std::numeric_limits<double>::infinity(); },
         "The datum 1 of source 1 has an observed value that is not a number."},
        {"infinite channel value",
         [](ProjectParts& p) {
             test::giveChannels(p.survey, std::vector<timelapsrec>(1));
             p.survey.Sources.back().data[0].chObs[0] = -std::numeric_limits<double>::infinity();
         },
         "has an observed value that is not a number"},
        {"NaN electrode x", [&](ProjectParts& p) { p.survey.Electrodes[3].x = nan; }, "Electrode 4"},
        {"NaN in the XY grid", [&](ProjectParts& p) { p.mesh.XYGrid[2][1].im = nan; }, "XY mesh"},
        {"a short XY grid row", [](ProjectParts& p) { p.mesh.XYGrid[2].pop_back(); }, "complete grid"},
        {"NaN Z level", [&](ProjectParts& p) { p.mesh.ZLevels[1] = nan; }, "Z levels"},
        {"NaN padded node", [&](ProjectParts& p) { p.mesh.ExtendedMeshNodes[0][0][0].z = nan; }, "mesh holds"},
        // Regression: a padded node of 3.7e77 m opened, was saved and went into engine jobs.
        {"a padded node at 3.7e77 m", [](ProjectParts& p) { p.mesh.ExtendedMeshNodes.back()[0][0].x = 3.7e77; },
         "padded mesh reaches beyond the survey"},
        {"a padded node far below", [](ProjectParts& p) { p.mesh.ExtendedMeshNodes[0][0].back().z = 1e15; },
         "padded mesh reaches beyond the survey"},
        {"an XY node far out", [](ProjectParts& p) { p.mesh.XYGrid[0][0].im = -1e12; }, "XY mesh reaches beyond"},
        {"a Z level far down", [](ProjectParts& p) { p.mesh.ZLevels.back() = 1e20; }, "Z levels reach beyond"},
        {"a model node far out", [](ProjectParts& p) { p.model.ModelNodes[1][1][1].y = 1e30; },
         "model mesh reaches beyond"},
        {"an XY node line that turns back", [](ProjectParts& p) { p.mesh.XYGrid[3][1] = p.mesh.XYGrid[5][1]; },
         "XY mesh has a node line that turns back"},
        {"a padded node line that turns back",
         [](ProjectParts& p) {
             for (std::size_t k = 0; k < p.mesh.ExtendedMeshNodes[4][2].size(); ++k) {
                 p.mesh.ExtendedMeshNodes[4][2][k].x = p.mesh.ExtendedMeshNodes[6][2][k].x;
                 p.mesh.ExtendedMeshNodes[4][2][k].y = p.mesh.ExtendedMeshNodes[6][2][k].y;
             }
         },
         "padded mesh has a node line that turns back"},
        {"two padded nodes of a line at one place",
         [](ProjectParts& p) {
             auto& nodes = p.mesh.ExtendedMeshNodes;
             nodes[2][3][0].x = nodes[2][2][0].x;
             nodes[2][3][0].y = nodes[2][2][0].y;
         },
         "repeats a node"},
        {"a padded column whose depth goes up",
         [](ProjectParts& p) {
             auto& column = p.mesh.ExtendedMeshNodes[2][2];
             column[3].z = column[1].z - 0.5;
         },
         "depth goes up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectParts damaged = seed;
        c.damage(damaged);
        const std::string message = expectRefused(write("damaged.w3d", stateBytes(damaged)));
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

// Regression: a project whose block of IP window widths gave channel 2 (0.04 s) a width of
// 3.6e306 s opened, was saved and went into engine jobs, while the text data reader refuses any
// width over twice its channel's time. The file is refused with a message that names the block and
// the channel, and the running state is kept.
TEST_F(ProjectDamageTest, WindowWidthBeyondItsChannelTimeIsRefused) {
    const std::string message = expectRefused(DataDir + "window_width_beyond_channel_time.ww3d");
    EXPECT_NE(message.find("block of IP window widths"), std::string::npos) << message;
    EXPECT_NE(message.find("channel 2"), std::string::npos) << message;
    EXPECT_NE(message.find("0.04 s"), std::string::npos) << message;

    // The same rule as the text reader's, at its edges, on a project the program writes.
    ProjectParts withChannels = seed;
    timelapsrec a, b;
    a.value = 0.01;
    a.kind = ChannelIpWindow;
    a.name = "M1";
    b.value = 0.04;
    b.kind = ChannelIpWindow;
    b.name = "M2";
    test::giveChannels(withChannels.survey, {a, b});
    const struct {
        double width;
        bool opens;
    } widths[] = {{0.0, true}, {0.02, true}, {0.08, true}, {0.08006, true}, {0.0802, false}, {3.6e306, false}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.width);
        ProjectParts p = withChannels;
        p.survey.Channels[0].width = 0.02;
        p.survey.Channels[1].width = w.width;
        const std::string file = write("widths.w3d", stateBytes(p));
        if (w.opens) {
            ProjectParts opened;
            CountingViews views;
            std::string why;
            ASSERT_EQ(LoadProjectBinary(file, opened.refs(), views, &why), ProjectLoadResult::loaded) << why;
            EXPECT_EQ(opened.survey.Channels[1].width, w.width);
        } else {
            const std::string why = expectRefused(file);
            EXPECT_NE(why.find("channel 2 (\"M2\")"), std::string::npos) << why;
        }
    }
}

// A padded mesh may reach far: at most about 2150 survey extents beyond the electrodes (11 padding
// lines growing from twice an edge cell as wide as the inner mesh). The seed's outermost node lines
// and its bottom level moved that far out still open, and come back as they were saved.
TEST_F(ProjectDamageTest, AFarButPossiblePaddedMeshOpens) {
    // The survey's box, from the electrodes the mesh must reach and the Z levels.
    double lo[3] = {1e300, 1e300, 0.0}, hi[3] = {-1e300, -1e300, 0.0};
    for (const elec& e : seed.survey.Electrodes) {
        if (e.remote == RemoteInfinite) continue;
        const double v[3] = {e.x, e.y, e.depth};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    for (double z : seed.mesh.ZLevels) hi[2] = std::max(hi[2], z);
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    ASSERT_GT(extent, 0.0);
    const double reach = 2150.0 * extent;

    ProjectParts far = seed;
    auto& nodes = far.mesh.ExtendedMeshNodes;
    const std::size_t ni = nodes.size(), nj = nodes[0].size();
    ASSERT_GE(ni, 2u);
    ASSERT_GE(nj, 2u);
    // The outer lines go out along their own direction from the line before them.
    auto pushOut = [&](float3d& outer, const float3d& inner) {
        const double dx = outer.x - inner.x, dy = outer.y - inner.y, length = std::hypot(dx, dy);
        outer.x += dx / length * reach;
        outer.y += dy / length * reach;
    };
    for (std::size_t j = 0; j < nj; ++j)
        for (std::size_t k = 0; k < nodes[0][j].size(); ++k) {
            pushOut(nodes[0][j][k], nodes[1][j][k]);
            pushOut(nodes[ni - 1][j][k], nodes[ni - 2][j][k]);
        }
    for (std::size_t i = 0; i < ni; ++i)
        for (std::size_t k = 0; k < nodes[i][0].size(); ++k) {
            pushOut(nodes[i][0][k], nodes[i][1][k]);
            pushOut(nodes[i][nj - 1][k], nodes[i][nj - 2][k]);
        }
    for (auto& plane : nodes)
        for (auto& column : plane) column.back().z = hi[2] + reach;

    const std::string file = write("far.w3d", stateBytes(far));
    ProjectParts opened;
    CountingViews views;
    std::string message;
    ASSERT_EQ(LoadProjectBinary(file, opened.refs(), views, &message), ProjectLoadResult::loaded) << message;
    EXPECT_TRUE(stateBytes(opened) == stateBytes(far));
}

// Counts that disagree with the bytes: a stream that goes on after its last item, an element
// count larger than the data, a decompressed ".ww3d" of zeros, and a ".ww3d" whose inflated size
// passes the bound long before its stream would end.
TEST_F(ProjectDamageTest, StreamsThatDisagreeWithTheirCountsAreRefused) {
    const std::vector<std::uint8_t> good = stateBytes(seed);
    std::vector<std::uint8_t> longer = good;
    longer.insert(longer.end(), 8, 0);
    expectRefused(write("longer.w3d", longer));

    // The first source keeps its data count but loses the bytes of one datum: every later item
    // shifts. The sources block starts where a copy without sources first differs.
    ProjectParts noSources = seed;
    noSources.survey.Sources.clear();
    const std::vector<std::uint8_t> head = stateBytes(noSources);
    std::size_t at = 0;
    while (at < head.size() && head[at] == good[at]) ++at;
    at -= at % 8;
    double count = 0;
    std::memcpy(&count, good.data() + at, 8);
    ASSERT_EQ(count, static_cast<double>(seed.survey.Sources.size()));
    std::vector<std::uint8_t> shifted = good;
    const auto firstDatum = static_cast<std::ptrdiff_t>(at + 4 * 8); // count, A, B, data count
    shifted.erase(shifted.begin() + firstDatum, shifted.begin() + firstDatum + 37 * 8);
    expectRefused(write("shifted.w3d", shifted));

    // The version, then zeros where the items should be: every count 0, every flag off ... and
    // more zeros than items.
    std::vector<std::uint8_t> zeros(good.size(), 0);
    std::memcpy(zeros.data(), good.data(), 8);
    expectRefused(write("zeros.ww3d", compressProject(zeros)));

    // Deflate packs runs of zeros about 1000:1; a stream of them far longer than the bound allows
    // for its size is cut off at the bound.
    std::vector<std::uint8_t> bomb;
    {
        z_stream zs{};
        ASSERT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
        std::vector<std::uint8_t> chunk(1 << 16, 0), out(1 << 16);
        std::memcpy(chunk.data(), good.data(), 8);
        const std::size_t total = std::size_t{112} << 20;
        for (std::size_t fed = 0; fed < total; fed += chunk.size()) {
            zs.next_in = chunk.data();
            zs.avail_in = static_cast<uInt>(chunk.size());
            const int flush = fed + chunk.size() >= total ? Z_FINISH : Z_NO_FLUSH;
            do {
                zs.next_out = out.data();
                zs.avail_out = static_cast<uInt>(out.size());
                deflate(&zs, flush);
                bomb.insert(bomb.end(), out.data(), out.data() + (out.size() - zs.avail_out));
            } while (zs.avail_out == 0);
            std::fill(chunk.begin(), chunk.begin() + 8, 0);
        }
        deflateEnd(&zs);
    }
    ASSERT_LT(ProjectInflateLimit(bomb.size()), std::size_t{112} << 20);
    std::vector<std::uint8_t> inflated;
    EXPECT_FALSE(inflateProject(bomb, inflated));
    EXPECT_LE(inflated.size(), ProjectInflateLimit(bomb.size()));
    expectRefused(write("bomb.ww3d", bomb));

    // Regression: the whole stream was inflated up to the bound before its first item was read
    // (a 4 MB file cost 20 s and 2.2 GB). Streamed, the bomb is refused within its first pieces.
    ProgressViews progress;
    ProjectParts target = running;
    EXPECT_EQ(LoadProjectBinary(write("bomb2.ww3d", bomb), target.refs(), progress), ProjectLoadResult::damaged);
    EXPECT_LE(progress.reports.size(), 2u);
    for (const auto& [done, total] : progress.reports) {
        EXPECT_EQ(total, bomb.size());
        EXPECT_LT(done, bomb.size() / 8);
    }
}

// A compressed project reports its reading, the last report at the end of its stream.
TEST_F(ProjectDamageTest, CompressedProjectReportsItsProgress) {
    ProgressViews progress;
    ProjectParts target = running;
    ASSERT_EQ(LoadProjectBinary(DataDir + "wenner_project.ww3d", target.refs(), progress), ProjectLoadResult::loaded);
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back().first, progress.reports.back().second);
    EXPECT_EQ(progress.reports.back().second, fs::file_size(DataDir + "wenner_project.ww3d"));
}

// A reading stopped at its first report ends as cancelled, with the state and the views untouched.
TEST_F(ProjectDamageTest, CancelledReadingLeavesTheState) {
    ProgressViews progress;
    progress.stopAt = 1;
    ProjectParts target = running;
    EXPECT_EQ(LoadProjectBinary(DataDir + "wenner_project.ww3d", target.refs(), progress), ProjectLoadResult::cancelled);
    EXPECT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(progress.calls, 0);
    EXPECT_TRUE(stateBytes(target) == stateBytes(running));
}

// A project the program writes with 31 empty boreholes (34 doubles each, fewer than the 35 the
// count check once asked for) reopens.
TEST_F(ProjectDamageTest, ThirtyOneEmptyBoreholesReopen) {
    CountingViews views;
    std::string message;
    ProjectParts boreholes;
    ASSERT_EQ(LoadProjectBinary(DataDir + "boreholes31.w3d", boreholes.refs(), views, &message),
              ProjectLoadResult::loaded)
        << message;
    EXPECT_EQ(boreholes.settings.Boreholes.size(), 31u);
}

} // namespace
} // namespace qv
