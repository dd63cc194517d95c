// Guards the project reader against projects that read to their end but cannot be used: damaged
// and inconsistent copies of a project the program saved from a real survey (a Wenner line of
// res2dinv_2d/data_res2dinv_wenner.dat, its first 21 electrodes) are refused with a message and
// change nothing; a project the program writes with 31 empty boreholes reopens.
#include "core/project_file.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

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
             p.survey.Channels.resize(2);
             for (source& s : p.survey.Sources)
                 for (datrec& d : s.data) {
                     d.chObs.assign(2, 1.0);
                     d.chSaved.assign(2, 1.0);
                     d.chWeight.assign(2, 1.0);
                     d.chCalc.assign(2, 1.0);
                     d.chUse.assign(2, true);
                 }
             p.survey.Sources[1].data[0].chUse.resize(1);
         },
         "one value per channel"},
        {"NaN geometric factor", [&](ProjectParts& p) { p.survey.Sources[0].data[0].g = nan; }, "geometric factor"},
        {"infinite AB length",
         [&](ProjectParts& p) { p.survey.Sources[0].data[0].abLength = std::numeric_limits<double>::infinity(); },
         "geometric factor"},
        {"NaN electrode x", [&](ProjectParts& p) { p.survey.Electrodes[3].x = nan; }, "Electrode 4"},
        {"NaN in the XY grid", [&](ProjectParts& p) { p.mesh.XYGrid[2][1].im = nan; }, "XY mesh"},
        {"a short XY grid row", [](ProjectParts& p) { p.mesh.XYGrid[2].pop_back(); }, "complete grid"},
        {"NaN Z level", [&](ProjectParts& p) { p.mesh.ZLevels[1] = nan; }, "Z levels"},
        {"NaN padded node", [&](ProjectParts& p) { p.mesh.ExtendedMeshNodes[0][0][0].z = nan; }, "mesh holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectParts damaged = seed;
        c.damage(damaged);
        const std::string message = expectRefused(write("damaged.w3d", stateBytes(damaged)));
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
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
