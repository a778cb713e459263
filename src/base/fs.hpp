#pragma once
// Small file-system helpers shared by the commands.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace tcg {

// A path as text for display; bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& p);
// Removes every file below `dir` (recursively; links are removed, never followed) and the emptied
// sub-folders, keeping `dir` itself. A missing folder counts 0. A folder that cannot be listed is Io.
Result<uint64_t> clear_dir(const std::filesystem::path& dir);
// The system's text for an error code.
inline AppError io_error(const std::error_code& ec) { return AppError::io(ec.message()); }
// True when both paths name the same file (existing or not yet existing).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Why read_text_file failed, for callers that word the failure themselves.
enum class TextReadFault {
  open,       // missing, unreadable, or not a regular file (a folder, a device, a pipe)
  too_large,  // more than max_bytes
  not_text,   // not valid UTF-8
};
// The one reader of a text file the user names: the whole content of a regular file of at most
// `max_bytes` bytes that is valid UTF-8, byte for byte (a byte-order mark is kept). A device or a named
// pipe is refused without waiting on it, also when one is swapped in after a check. Failures are Io:
// the system's text ("Is a directory" for a folder), "not a regular file", "file is larger than N bytes" or "stream did not contain
// valid UTF-8"; `fault` (when given) says which.
Result<std::string> read_text_file(const std::filesystem::path& path, uint64_t max_bytes,
                                   TextReadFault* fault = nullptr);
// read_text_file without the UTF-8 check: the bytes of a regular file of at most `max_bytes`.
Result<std::string> read_file_capped(const std::filesystem::path& path, uint64_t max_bytes,
                                     TextReadFault* fault = nullptr);

// Puts a whole new file at `path`, or nothing: `write` fills a new empty temporary file in the same
// folder (named ".<name>.<random>.tmp", with the usual permissions), which is flushed to disk and then
// renamed over `path`. On any failure the temporary file is removed and `path` keeps what it held
// before (or stays absent). A folder at `path` is never replaced.
Status replace_file(const std::filesystem::path& path,
                    const std::function<Status(const std::filesystem::path& temp)>& write);
// replace_file with these bytes as the content.
Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tcg
