#pragma once

// A test fixture with a private temporary folder for the chart file tests.

#include "charts/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qv::test {

/// A file case of a failing-load table: its name and content (nullptr: the file does not exist).
struct FileCase {
    const char* name;
    const char* content;
};

class ChartFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    const std::string dataDir = std::string(QV_SOURCE_DIR) + "/tests/charts/data/";

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qv_charts_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string read(const std::string& path) {
        std::string text;
        EXPECT_TRUE(readTextFile(path, text, nullptr)) << path;
        return text;
    }
    /// Writes the case's bytes as they stand (when it has any) and returns its path.
    std::string place(const FileCase& c) const {
        const std::string path = (dir / c.name).string();
        if (c.content) {
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fputs(c.content, f);
            std::fclose(f);
        }
        return path;
    }
};

} // namespace qv::test
