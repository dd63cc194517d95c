// Guards the work folder of the importers' fuzz targets: a run that ends without its exit handlers
// (an abort on a broken contract; libFuzzer ends the process itself on a crash or a time-out) left
// its folder in the temporary folder, hundreds after a long fuzzing run. Each run here is a process
// of its own with its own temporary folder.
#include "tests/import/fuzz/fuzz_support.h"

#include "import/agi_importer.h"
#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

/// The fuzz targets' work folders in `tmp`.
int workFolders(const fs::path& tmp) {
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(tmp))
        if (e.path().filename().string().rfind("qv_import_fuzz_", 0) == 0) ++n;
    return n;
}

/// Two AGI records converted, as a target checks them (the converted text read back from its folder).
ImportResult twoRecords() {
    test::ScriptedUi ui;
    return ImportAgi(test::bytesOf(test::joinLines({"Type: 2D", "", "", "1,USER,0,0,5.0,3,81,87.0,S2D,0,0,3,0,1,0,2,0",
                                                    "2,USER,0,0,6.0,3,81,87.0,S2D,1,0,4,0,2,0,3,0"})),
                     "line.stg", std::nullopt, ui);
}

class FuzzWorkFolder : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = fs::path(::testing::TempDir()) / ("fuzz_work_folder_" + std::to_string(::getpid()));
        fs::create_directories(tmp_);
        ASSERT_TRUE(twoRecords().converted());
    }
    void TearDown() override { fs::remove_all(tmp_); }

    /// Starts a target's run in a process of its own that checks one conversion, writes a byte to
    /// `ready` and waits for one on `hold` (each when given), and ends with the number of work
    /// folders it saw after its check, through its exit handlers or, as a crash would, without them.
    pid_t start(bool exitHandlers, int ready = -1, int hold = -1) {
        const pid_t child = ::fork();
        if (child != 0) return child;
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        fuzz::checkImport(twoRecords(), "line.stg", fuzz::ReadBack::InstrumentSurvey);
        const int seen = workFolders(tmp_);
        char byte = 'x';
        if (ready >= 0 && ::write(ready, &byte, 1) != 1) std::_Exit(100);
        if (hold >= 0 && ::read(hold, &byte, 1) != 1) std::_Exit(100);
        if (exitHandlers) std::exit(seen);
        std::_Exit(seen);
    }
    /// The work folders the run saw, -1 when it did not end by itself.
    static int finish(pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path tmp_;
};

TEST_F(FuzzWorkFolder, RunsThatEndedWithoutCleaningUpLeaveOneFolderAtMost) {
    // A run that crashes keeps its folder until the next run starts, which removes it.
    EXPECT_EQ(finish(start(false)), 1);
    EXPECT_EQ(workFolders(tmp_), 1);
    EXPECT_EQ(finish(start(false)), 1);
    EXPECT_EQ(workFolders(tmp_), 1);
    // A run that ends normally removes its own.
    EXPECT_EQ(finish(start(true)), 1);
    EXPECT_EQ(workFolders(tmp_), 0);
}

TEST_F(FuzzWorkFolder, TheFolderOfARunningTargetIsKept) {
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t running = start(true, ready[1], hold[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // A second run starts while the first holds its folder: both folders are there.
    const int seenBySecond = finish(start(true));
    ASSERT_EQ(::write(hold[1], "x", 1), 1);
    EXPECT_EQ(finish(running), 1);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) ::close(fd);
    EXPECT_EQ(seenBySecond, 2);
    EXPECT_EQ(workFolders(tmp_), 0);
}

// Folders named by the process id alone, as the targets made them before their folders were
// locked, go once their process has ended.
TEST_F(FuzzWorkFolder, FoldersNamedByAProcessIdGoOnceItHasEnded) {
    const pid_t gone = ::fork();
    if (gone == 0) std::_Exit(0);
    ASSERT_EQ(finish(gone), 0);
    fs::create_directories(tmp_ / ("qv_import_fuzz_" + std::to_string(gone)));
    const fs::path living = tmp_ / ("qv_import_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(living);
    EXPECT_EQ(finish(start(true)), 2);
    EXPECT_EQ(workFolders(tmp_), 1);
    EXPECT_TRUE(fs::exists(living));
}

} // namespace
} // namespace qv
