/*
 * Checks a user-chosen path against the live database before writing to it, so a refused path is
 * left untouched.
 */
#include "core/user_files.hpp"

#include "base/fs.hpp"

namespace tcg {

namespace fs = std::filesystem;

Status check_not_live_database(const AppState& state, const fs::path& path, std::string_view what) {
  const fs::path live = state.db_path();
  // The suffixes are appended to the path's text, giving tallowmere.db-wal; joining with `/` would
  // name something inside a folder.
  for (const fs::path& p : {live, fs::path(live.native() + "-wal"), fs::path(live.native() + "-shm")})
    if (same_file(path, p)) return AppError::invalid_input("the " + std::string(what) + " cannot be the live database");
  return ok();
}

Status write_user_file(const AppState& state, const fs::path& path, std::string_view bytes, std::string_view what) {
  TCG_TRY(check_not_live_database(state, path, what));
  return write_file_replacing(path, bytes);
}

}  // namespace tcg
