// Seeded mutation test of the project reader: damaged copies of a project the program saved from
// a real survey (tests/core/data/wenner_project.ww3d) either load or are refused with a message,
// never crash, hang or take memory the file cannot back; a refused copy leaves the running state
// as it was.
#include "core/project_file.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "tests/core/crafted_project.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class NoViews : public ProjectViews {
public:
    void resetProjectViews() override {}
    void applyMeshSettings() override {}
    void rebuildAfterLoad(const ProjectLoadInfo&) override {}
};

/// Counts the progress reports of a compressed read and stops it after 16 (64 MiB inflated).
class CountingViews : public NoViews {
public:
    int reports = 0;
    bool readProgress(std::size_t, std::size_t) override { return ++reports <= 16; }
};

/// What opening `bytes` as `file` into a running state did.
struct Opened {
    ProjectLoadResult result;
    std::string message;
    bool stateKept; ///< the running state is as it was
    int reports;    ///< progress reports of the compressed read
};

Opened openInto(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    // Removed first: truncating a written file makes some file systems flush it.
    fs::remove(file);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ProjectParts running;
    running.settings.UtmZone = 31;
    const std::vector<std::uint8_t> before = projectBytes(running.refs(), false);
    CountingViews views;
    Opened out;
    out.result = LoadProjectBinary(file, running.refs(), views, &out.message);
    out.stateKept = projectBytes(running.refs(), false) == before;
    out.reports = views.reports;
    return out;
}

/// What an opened project must be, whatever file it came from: IP window widths from 0 to twice
/// their channel's time, a cross-gradient pushing factor the menu offers (0 .. 100), padded nodes
/// within a billion metres of the origin (no survey of the fixtures is farther than a few km, so
/// no legitimate mesh of theirs either), and a state the program saves and opens again as it was.
void expectUsable(ProjectParts& parts) {
    for (const timelapsrec& c : parts.survey.Channels)
        ASSERT_TRUE(c.width >= 0.0 && c.width <= 2.0 * c.value * 1.001) << c.width << " s at " << c.value << " s";
    const double f = parts.settings.InversionMenu.CrossPushingFactor;
    ASSERT_TRUE(f >= 0.0 && f <= 100.0) << f;
    for (const auto& plane : parts.mesh.ExtendedMeshNodes)
        for (const auto& column : plane)
            for (const float3d& n : column)
                ASSERT_TRUE(std::fabs(n.x) < 1e9 && std::fabs(n.y) < 1e9 && std::fabs(n.z) < 1e9)
                    << n.x << " " << n.y << " " << n.z;
    const std::vector<std::uint8_t> saved = projectBytes(parts.refs(), false);
    ProjectParts again;
    ProjectLoadInfo info;
    try {
        ASSERT_TRUE(readProjectBytes(saved, again, info));
    } catch (const StreamError& e) {
        FAIL() << "an opened project, saved, does not open again: " << e.what();
    }
    ASSERT_TRUE(projectBytes(again.refs(), false) == saved);
}

/// The fixture with what the real survey lacks: two IP channels with window widths and inversion
/// menu settings, so that their blocks after the last item are damaged too.
std::vector<std::uint8_t> withWidthsAndMenu(const std::vector<std::uint8_t>& plain) {
    ProjectParts parts;
    ProjectLoadInfo info;
    if (!readProjectBytes(plain, parts, info)) return {};
    timelapsrec a, b;
    a.value = 0.02;
    a.width = 0.02;
    a.kind = ChannelIpWindow;
    b.value = 0.06;
    b.width = 0.04;
    b.kind = ChannelIpWindow;
    test::giveChannels(parts.survey, {a, b});
    parts.settings.InversionMenu.CrossPushingFactor = 2.5;
    parts.settings.InversionMenu.JointInversion = true;
    return projectBytes(parts.refs(), false);
}

// Damaged copies of the fixture with window widths and menu settings: each is refused with a
// message or opens to a usable state (see expectUsable).
TEST(ProjectMutation, DamagedCopiesWithWidthsAndMenuSettingsOpenUsableOrAreRefused) {
    std::vector<std::uint8_t> compressed, plain;
    ASSERT_TRUE(readWholeFile(std::string(QV_SOURCE_DIR) + "/tests/core/data/wenner_project.ww3d", compressed));
    ASSERT_TRUE(inflateProject(compressed, plain));
    const std::vector<std::uint8_t> fixture = withWidthsAndMenu(plain);
    ASSERT_FALSE(fixture.empty());
    // The tail (widths and menu blocks) is a few hundred bytes of a long stream: half the copies
    // are damaged there only.
    const std::size_t tail = 8 * 40;
    ASSERT_GT(fixture.size(), tail);
    test::Mutator mutator(20260611);
    int loaded = 0, refused = 0;
    for (int k = 0; k < 2000; ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        std::vector<std::uint8_t> bytes;
        if (k % 2 == 0) {
            bytes = mutator.damage(fixture, true);
        } else {
            const std::vector<std::uint8_t> end(fixture.end() - static_cast<std::ptrdiff_t>(tail), fixture.end());
            const std::vector<std::uint8_t> damaged = mutator.damage(end, true);
            bytes.assign(fixture.begin(), fixture.end() - static_cast<std::ptrdiff_t>(tail));
            bytes.insert(bytes.end(), damaged.begin(), damaged.end());
        }
        ProjectParts parts;
        ProjectLoadInfo info;
        try {
            if (readProjectBytes(bytes, parts, info)) {
                ++loaded;
                ASSERT_NO_FATAL_FAILURE(expectUsable(parts));
            } else {
                ++refused;
            }
        } catch (const StreamError& e) {
            ASSERT_NE(std::string(e.what()), "");
            ++refused;
        }
    }
    EXPECT_GT(loaded, 50);
    EXPECT_GT(refused, 500);
}

TEST(ProjectMutation, DamagedCopiesLoadOrAreRefused) {
    std::vector<std::uint8_t> compressed, plain;
    ASSERT_TRUE(readWholeFile(std::string(QV_SOURCE_DIR) + "/tests/core/data/wenner_project.ww3d", compressed));
    ASSERT_TRUE(inflateProject(compressed, plain));

    const fs::path dir = fs::path(::testing::TempDir()) / ("qv_project_mutation_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    test::Mutator mutator(20250125);
    int loaded = 0, refused = 0;
    for (int k = 0; k < 3000; ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        if (k % 10 == 0) {
            // The whole road of a file, plain or compressed, into a running state.
            const bool zipped = k % 20 == 0;
            const std::string file = (dir / (zipped ? "m.ww3d" : "m.w3d")).string();
            const Opened o = openInto(file, mutator.damage(zipped ? compressed : plain, !zipped));
            if (o.result == ProjectLoadResult::loaded) {
                ++loaded;
            } else {
                ++refused;
                ASSERT_EQ(o.result == ProjectLoadResult::damaged, !o.message.empty()) << o.message;
                ASSERT_TRUE(o.stateKept);
            }
            continue;
        }
        const std::vector<std::uint8_t> bytes = mutator.damage(plain, true);
        ProjectParts parts;
        ProjectLoadInfo info;
        try {
            if (readProjectBytes(bytes, parts, info)) {
                ++loaded;
                ASSERT_NO_FATAL_FAILURE(expectUsable(parts));
            } else
                ++refused; // not a project: the open goes on to the text reader
        } catch (const StreamError& e) {
            ASSERT_NE(std::string(e.what()), "");
            ++refused;
        }
    }
    fs::remove_all(dir);
    // Both roads are taken: the damage is neither always harmless nor always fatal.
    EXPECT_GT(loaded, 10);
    EXPECT_GT(refused, 1000);
}

/// The doubles of `plain` up to the count of its first list of line names (item 33).
std::vector<double> headBeforeLineNames(const std::vector<std::uint8_t>& plain) {
    DoubleReader in(plain);
    const double version = in.readDouble();
    for (int k = 0; k < 9; ++k) in.readDouble();   // items 2-10
    in.read<arofcomplexM>();                        // 11
    if (version >= 1214) in.readDouble();           // 12
    for (int k = 0; k < 17; ++k) in.readDouble();  // 13-29
    in.readString();                                // 30, 31
    in.readString();
    in.read<arofintM>();                            // 32
    std::vector<double> head(in.position() / 8);
    std::memcpy(head.data(), plain.data(), head.size() * 8);
    return head;
}

// Seeded copies of the real project that cost more to read than their bytes show: bytes after the
// end of the compressed stream (which raised the inflate limit), and a first name list that claims
// millions of empty names, each one double in the stream but a whole string in memory. Every copy
// is refused with a message, the list before the reader goes into it, and the state is kept.
TEST(ProjectMutation, ListsAndTrailingBytesBeyondWhatTheFileBacks) {
    std::vector<std::uint8_t> compressed, plain;
    ASSERT_TRUE(readWholeFile(std::string(QV_SOURCE_DIR) + "/tests/core/data/wenner_project.ww3d", compressed));
    ASSERT_TRUE(inflateProject(compressed, plain));
    const std::vector<double> head = headBeforeLineNames(plain);
    ASSERT_LT(head.size(), plain.size() / 8);

    const fs::path dir = fs::path(::testing::TempDir()) / ("qv_project_lists_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "m.ww3d").string();
    test::Mutator mutator(20261215);
    for (int k = 0; k < 12; ++k) {
        std::vector<std::uint8_t> bytes;
        std::string what;
        if (k % 2 == 0) {
            bytes = compressed;
            const std::size_t extra = 1 + mutator.pick(200'000);
            for (std::size_t i = 0; i < extra; ++i) bytes.push_back(static_cast<std::uint8_t>(mutator.pick(256)));
            what = std::to_string(extra) + " bytes after the stream";
        } else {
            const std::size_t names = 7'000'000 + mutator.pick(5'000'000);
            std::vector<double> claim = head;
            claim.push_back(double(names));
            bytes = test::deflateHeadAndZeros(claim, names);
            // Half of them padded behind the stream to raise the limit further.
            if (mutator.pick(2) == 1) bytes.resize(bytes.size() + mutator.pick(300'000), 0x33);
            what = std::to_string(names) + " empty names in " + std::to_string(bytes.size()) + " bytes";
        }
        SCOPED_TRACE(what);
        const Opened o = openInto(file, bytes);
        EXPECT_EQ(o.result, ProjectLoadResult::damaged);
        EXPECT_EQ(o.message.rfind(ProjectDamagedMessage, 0), 0u) << o.message;
        if (k % 2 == 1) EXPECT_LE(o.reports, 1) << "the reader went on into the list";
        EXPECT_TRUE(o.stateKept);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace qv
