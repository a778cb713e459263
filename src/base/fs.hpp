#pragma once
// Small file-system helpers shared by the commands.
#include <cstdint>
#include <filesystem>
#include <string>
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

}  // namespace tcg
