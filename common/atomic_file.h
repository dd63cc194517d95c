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
/// The system's reason alone of a write's `error` as the writers above give it ("cannot replace
/// PATH: No space left on device" gives "No space left on device"), for a message about a file the
/// user never chose, which names what the user knows instead.
std::string writeErrorReason(const std::string& error);

/// Removes the temporary files a save of `path` left behind when its process was killed (named
/// `path` + ".tmp" + six letters or digits, held by no running save; beside the file a symbolic
/// link leads to, where the save wrote them). Every atomic save does this for its own target;
/// readers of files that are saved this way call it when they open one. Returns how many were removed.
int removeStaleTemporaries(const std::string& path);

/// The most any reader takes that states no smaller bound of its own: the largest file an importer
/// converts. Reading stops there, so a file without end (a device, a file that keeps growing)
/// costs no more memory than that.
inline constexpr std::uintmax_t MaxReadFileBytes = std::uintmax_t(1) << 30;

/// Why `path` is not read as a file of at most `maxBytes` bytes, found by its status alone, before
/// any open: it is missing, not a regular file (a named pipe, a device, a socket or a folder; a
/// symbolic link is followed to what it names) or larger than `maxBytes` (the reason gives its
/// size). Empty when it may be read. The reason starts "it ..." or "there ...", for a message that
/// names the file before it.
std::string fileReadRefusal(const std::string& path, std::uintmax_t maxBytes = MaxReadFileBytes);

/// Reads a whole regular file of at most `maxBytes` bytes into `bytes`, for a reader that names the
/// file in a message of its own. Empty when it was read; else the reason alone (as
/// `fileReadRefusal` gives it, or "it cannot be opened (...)" / "reading it fails (...)" with the
/// system's reason, or that it grew past `maxBytes` while it was read), and `bytes` is empty. None
/// of the reasons says "cannot be read", so a message may say that before it without repeating.
std::string readBoundedFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                            std::uintmax_t maxBytes = MaxReadFileBytes);
/// Reads a whole regular file of at most `maxBytes` bytes. Returns false and fills `error` (if
/// given, naming the file) when it cannot be read or is refused as `fileReadRefusal` says; a file
/// that grows past `maxBytes` while it is read is refused too.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error = nullptr,
                   std::uintmax_t maxBytes = MaxReadFileBytes);
/// Reads a whole file of a kind that is saved atomically, and then removes what killed saves of it
/// left beside it.
bool readSavedFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error = nullptr,
                   std::uintmax_t maxBytes = MaxReadFileBytes);

} // namespace qv
