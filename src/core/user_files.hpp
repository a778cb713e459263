#pragma once
// Files the user names for the program to write: saved pictures, backups, exports. Every command that
// writes such a file goes through these, so none can overwrite the live database or leave half a file.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "core/state.hpp"

namespace tcg {

// Refuses a path naming the live database or one of its write-ahead files (also through a link or a
// relative step): InvalidInput "the <what> cannot be the live database".
Status check_not_live_database(const AppState& state, const std::filesystem::path& path, std::string_view what);

// Writes `bytes` as the whole file at `path`, refused as check_not_live_database(state, path, what).
// The file is written to a temporary name in its folder and renamed into place: a failed write leaves
// the previous file (or none), never a partial one. File-system failures are Io.
Status write_user_file(const AppState& state, const std::filesystem::path& path, std::string_view bytes,
                       std::string_view what = "file");

}  // namespace tcg
