#pragma once

// Files a reader must refuse by their status before it opens them: a named pipe (an open would
// wait for a writer for ever, so a reader that opens it hangs the test), a folder, and a file of
// twice the reader's bound, made sparse so that it costs no disk and no time.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {

struct UnreadableFile {
    std::string path;
    std::string reason; ///< what the refusal says after the file's name
};

/// "pipe`ending`", "folder`ending`" and "large`ending`" (2 `maxBytes` bytes) in `folder`; the
/// large one refused for `largeReason` ("it holds 2 MB, more than the 1 MB such a file can hold").
inline std::vector<UnreadableFile> makeUnreadableFiles(const std::filesystem::path& folder, const std::string& ending,
                                                       std::uintmax_t maxBytes, const std::string& largeReason) {
    const std::filesystem::path pipe = folder / ("pipe" + ending), dir = folder / ("folder" + ending),
                                large = folder / ("large" + ending);
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << pipe;
    std::filesystem::create_directory(dir);
    std::ofstream(large).close();
    std::filesystem::resize_file(large, 2 * maxBytes);
    return {{pipe.string(), "it is a named pipe, not a file"},
            {dir.string(), "it is a folder, not a file"},
            {large.string(), largeReason}};
}

} // namespace qv::test
