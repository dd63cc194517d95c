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
            if (readProjectBytes(bytes, parts, info))
                ++loaded;
            else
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
