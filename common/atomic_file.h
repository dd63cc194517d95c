#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Writes `bytes` to `path` through a temporary file in the same folder and a rename, so a failed
/// write never leaves a half-written file in place of the old one. A symbolic link is followed and
/// its target replaced (the link stays); an existing file keeps its permission bits, a new one gets
/// 0644. Returns false and fills `error` (if given) on failure; the old file is then untouched.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string* error = nullptr);
/// The same for text, without a copy of it (long converted files).
bool writeTextAtomically(const std::string& path, std::string_view text, std::string* error = nullptr);

/// Removes the temporary files a save of `path` left behind when its process was killed (named
/// `path` + ".tmp" + six letters or digits, held by no running save; beside the file a symbolic
/// link leads to, where the save wrote them). Every atomic save does this for its own target;
/// readers of files that are saved this way call it when they open one. Returns how many were removed.
int removeStaleTemporaries(const std::string& path);

/// Reads a whole file. Returns false and fills `error` (if given) when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error = nullptr);
/// Reads a whole file of a kind that is saved atomically, and then removes what killed saves of it
/// left beside it.
bool readSavedFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

} // namespace qv
