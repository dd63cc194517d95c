// Seeded mutation test of the project reader: damaged copies of a project the program saved from
// a real survey (tests/core/data/wenner_project.ww3d) either load or are refused with a message,
// never crash, hang or take memory the file cannot back; a refused copy leaves the running state
// as it was.
#include "core/project_file.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
            {
                // Removed first: truncating a written file makes some file systems flush it.
                fs::remove(file);
                const std::vector<std::uint8_t> damaged = mutator.damage(zipped ? compressed : plain, !zipped);
                std::ofstream(file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
            }
            ProjectParts running;
            running.settings.UtmZone = 31;
            const std::vector<std::uint8_t> before = projectBytes(running.refs(), false);
            NoViews views;
            std::string message;
            const ProjectLoadResult r = LoadProjectBinary(file, running.refs(), views, &message);
            if (r == ProjectLoadResult::loaded) {
                ++loaded;
            } else {
                ++refused;
                ASSERT_EQ(r == ProjectLoadResult::damaged, !message.empty()) << message;
                ASSERT_TRUE(projectBytes(running.refs(), false) == before);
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

} // namespace
} // namespace qv
