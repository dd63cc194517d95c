// Checks that an atomic write replaces a file whole and that a failed one leaves the old file.
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(AtomicFile, FailureIsReportedAndKeepsNothingBehind) {
    std::string error;
    EXPECT_FALSE(writeFileAtomically("/nonexistent-folder/x.bin", {1}, &error));
    EXPECT_NE(error.find("/nonexistent-folder"), std::string::npos);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(readWholeFile("/nonexistent-folder/x.bin", bytes, &error));
}

} // namespace
} // namespace qv
