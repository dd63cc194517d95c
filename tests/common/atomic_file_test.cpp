// Checks that an atomic write replaces a file whole and that a failed one leaves the old file.
#include "common/atomic_file.h"

#include "tests/support/killed_save.h"
#include "tests/support/write_failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
    const fs::path dir = fs::temp_directory_path() / ("qv_atomic_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "a.bin").string();
    ASSERT_TRUE(writeFileAtomically(path, {1, 2, 3}));
    ASSERT_TRUE(writeFileAtomically(path, {9}));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(readWholeFile(path, back));
    EXPECT_EQ(back, std::vector<std::uint8_t>{9});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

// Saving keeps what the user set on the file: its permission bits (a private project stays
// private), and a symbolic link stays a link whose target gets the new content, through a chain
// of links and relative ones too.
TEST(AtomicFile, SavingKeepsTheModeAndWritesThroughLinks) {
    const fs::path dir = fs::temp_directory_path() / ("qv_atomic_keep_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };

    const struct {
        const char* name;
        fs::perms perms;
    } modes[] = {{"private.w3d", fs::perms::owner_read | fs::perms::owner_write},
                 {"shared.w3d", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read},
                 {"readonly.w3d", fs::perms::owner_read | fs::perms::group_read}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        const fs::path p = dir / m.name;
        ASSERT_TRUE(writeFileAtomically(p.string(), {1}));
        fs::permissions(p, m.perms);
        ASSERT_TRUE(writeFileAtomically(p.string(), {2, 3}));
        EXPECT_EQ(mode(p), m.perms);
    }
    ASSERT_TRUE(writeFileAtomically((dir / "new.w3d").string(), {1}));
    EXPECT_EQ(mode(dir / "new.w3d"), fs::perms(0644));

    // A link to a private file, a relative link to that link, and a link whose target is missing.
    const fs::path target = dir / "real" / "project.w3d";
    ASSERT_TRUE(writeFileAtomically(target.string(), {1}));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, dir / "link.w3d");
    fs::create_symlink("link.w3d", dir / "relative.w3d");
    fs::create_symlink(dir / "real" / "later.w3d", dir / "dangling.w3d");
    for (const char* link : {"link.w3d", "relative.w3d"}) {
        SCOPED_TRACE(link);
        const std::vector<std::uint8_t> content{static_cast<std::uint8_t>(link[0]), 9};
        ASSERT_TRUE(writeFileAtomically((dir / link).string(), content));
        EXPECT_TRUE(fs::is_symlink(dir / link));
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(readWholeFile(target.string(), back));
        EXPECT_EQ(back, content);
        EXPECT_EQ(mode(target), fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_TRUE(writeFileAtomically((dir / "dangling.w3d").string(), {5}));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.w3d"));
    EXPECT_TRUE(fs::is_regular_file(dir / "real" / "later.w3d"));
    // No temporary file is left anywhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 2);

    // A loop of links is refused, and nothing is written.
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    std::string error;
    EXPECT_FALSE(writeFileAtomically((dir / "loop_a").string(), {1}, &error));
    EXPECT_NE(error.find("loop_a"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "loop_a"));
    fs::remove_all(dir);
}

// Only a regular file is read, and only up to the reader's bound: a named pipe would block the open
// until someone wrote to it and /dev/zero never ends, so both are refused by their type before any
// open; a larger file by its size, before a byte is read. The refusal names the file.
TEST(AtomicFile, ReadingRefusesWhatIsNoRegularFileOrLargerThanTheBound) {
    const fs::path dir = fs::temp_directory_path() / ("qv_atomic_read_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    std::ofstream(dir / "small", std::ios::binary) << "12345678";
    fs::create_symlink("small", dir / "link");
    std::ofstream(dir / "large").close();
    fs::resize_file(dir / "large", (std::uintmax_t(3) << 20) + 1); // sparse
    struct Case {
        const char* name;
        std::uintmax_t bound;
        const char* reason; ///< null: read
    };
    const Case cases[] = {
        {"pipe", MaxReadFileBytes, "it is a named pipe, not a file"},
        {"zero", MaxReadFileBytes, "it is a device, not a file"},
        {"folder", MaxReadFileBytes, "it is a folder, not a file"},
        {"missing", MaxReadFileBytes, "there is no such file"},
        {"large", std::uintmax_t(1) << 20, "it holds 3.0 MB, more than the 1 MB such a file can hold"},
        {"small", 7, "it holds 8 bytes, more than the 7 bytes such a file can hold"},
        {"small", 8, nullptr},
        {"link", 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.bound));
        const std::string path = (dir / c.name).string();
        EXPECT_EQ(fileReadRefusal(path, c.bound), c.reason ? c.reason : "");
        std::vector<std::uint8_t> read{1};
        EXPECT_EQ(readBoundedFile(path, read, c.bound), c.reason ? c.reason : "");
        EXPECT_EQ(read.size(), c.reason ? 0u : 8u);
        std::vector<std::uint8_t> bytes{1};
        std::string error;
        EXPECT_EQ(readWholeFile(path, bytes, &error, c.bound), !c.reason);
        if (c.reason) {
            EXPECT_EQ(error, "cannot read " + path + ": " + c.reason);
            EXPECT_TRUE(bytes.empty());
        } else {
            EXPECT_EQ(bytes.size(), 8u);
        }
    }
    fs::remove_all(dir);
}

// The reason of a failed read said "it cannot be read (...)", and the messages around it said
// "cannot read" again. A file whose read fails (this process's memory, unreadable at its start).
TEST(AtomicFile, AFailedReadSaysItsReasonOnce) {
    const fs::path link = fs::temp_directory_path() / ("qv_atomic_mem_" + std::to_string(::getpid()));
    fs::remove(link);
    fs::create_symlink("/proc/self/mem", link);
    std::vector<std::uint8_t> bytes{1};
    EXPECT_EQ(readBoundedFile(link.string(), bytes), "reading it fails (Input/output error)");
    EXPECT_TRUE(bytes.empty());
    std::string error;
    EXPECT_FALSE(readWholeFile(link.string(), bytes, &error));
    EXPECT_EQ(error, "cannot read " + link.string() + ": reading it fails (Input/output error)");
    fs::remove(link);
}

TEST(AtomicFile, FailureIsReportedAndKeepsNothingBehind) {
    std::string error;
    EXPECT_FALSE(writeFileAtomically("/nonexistent-folder/x.bin", {1}, &error));
    EXPECT_NE(error.find("/nonexistent-folder"), std::string::npos);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(readWholeFile("/nonexistent-folder/x.bin", bytes, &error));
}

// A save killed midway leaves its temporary: the next save of the same file removes it, while the
// temporary of a save still running (its lock held), other files' temporaries and look-alikes stay.
TEST(AtomicFile, StaleTemporariesAreRemovedByTheNextSave) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("atomic_stale_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string target = (dir / "survey.w3d").string();
    auto touch = [&](const std::string& name) { std::ofstream(dir / name) << "partial"; };
    touch("survey.w3d.tmpAb12Cd"); // killed save
    touch("survey.w3d.tmpZZZZZZ"); // killed save
    touch("other.w3d.tmpAb12Cd");  // another file's
    touch("survey.w3d.tmp12");     // not a temporary name
    touch("survey.w3d.tmpRunnin");
    const int running = ::open((dir / "survey.w3d.tmpRunnin").c_str(), O_RDWR);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0); // a save of another process in progress

    ASSERT_TRUE(writeFileAtomically(target, {1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir / "survey.w3d.tmpAb12Cd"));
    EXPECT_FALSE(fs::exists(dir / "survey.w3d.tmpZZZZZZ"));
    EXPECT_TRUE(fs::exists(dir / "other.w3d.tmpAb12Cd"));
    EXPECT_TRUE(fs::exists(dir / "survey.w3d.tmp12"));
    EXPECT_TRUE(fs::exists(dir / "survey.w3d.tmpRunnin"));
    ::close(running);
    EXPECT_EQ(removeStaleTemporaries(target), 1) << "its save is gone now";
    fs::remove_all(dir);
}

// A reader of a saved file removes what a killed save of it left, beside the file a link leads to
// as well (where the save wrote), and keeps the temporary of a save still running.
TEST(AtomicFile, ReadingASavedFileRemovesWhatKilledSavesLeft) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("atomic_read_" + std::to_string(::getpid()));
    fs::create_directories(dir / "real");
    const std::string target = (dir / "real" / "wells.crt").string();
    ASSERT_TRUE(writeFileAtomically(target, {4, 5}));
    const std::string link = (dir / "wells.crt").string();
    fs::create_symlink("real/wells.crt", link);
    for (const std::string& read : {target, link}) {
        SCOPED_TRACE(read);
        const std::string killed = test::KilledSaveTemporary(target);
        ASSERT_FALSE(killed.empty());
        const test::RunningSaveTemporary running(target);
        ASSERT_TRUE(fs::exists(killed));
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(readSavedFile(read, bytes));
        EXPECT_EQ(bytes, (std::vector<std::uint8_t>{4, 5}));
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_TRUE(fs::exists(running.path()));
    }
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(readSavedFile((dir / "none.crt").string(), bytes));
    fs::remove_all(dir);
}

// A write that fails midway (the disk full) reports it and leaves the old file as it was.
TEST(AtomicFile, WriteFailingMidwayKeepsTheOldFile) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("atomic_full_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string target = (dir / "old.bin").string();
    ASSERT_TRUE(writeFileAtomically(target, {9, 9}));
    std::string error;
    {
        test::WriteFailureAfter full(100);
        EXPECT_FALSE(writeFileAtomically(target, std::vector<std::uint8_t>(5000, 1), &error));
    }
    EXPECT_FALSE(error.empty());
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readWholeFile(target, bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

} // namespace
} // namespace qv
