#include "app/files.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "base/fs.hpp"
#include "base/text.hpp"
#include "core/settings.hpp"
#include "core/user_files.hpp"

namespace tcg {

namespace fs = std::filesystem;

bool is_program_cache_folder(const fs::path& data_dir, const fs::path& folder_in) {
  const fs::path folder = folder_in.lexically_normal();
  return folder == (data_dir / kDefaultCacheFolderName).lexically_normal() ||
         folder.filename() == kImageCacheFolderName ||
         (folder.filename().empty() && folder.parent_path().filename() == kImageCacheFolderName);
}

Result<fs::path> startup_cache_folder(const fs::path& data_dir, const std::optional<std::string>& stored) {
  const fs::path fallback = data_dir / kDefaultCacheFolderName;
  std::error_code ec;
  if (stored && is_program_cache_folder(data_dir, *stored)) {
    // A folder the program made: used as stored; one that cannot be made stops start-up.
    fs::create_directories(*stored, ec);
    if (ec) return io_error(ec);
    return fs::path(*stored);
  }
  if (stored && fs::path(*stored).is_absolute()) {
    // The user's own folder (stored by an older version, a restored backup or set_setting): the program's
    // folder inside it, so nothing of the user's is served or cleared as cache.
    const fs::path inside = fs::path(*stored) / kImageCacheFolderName;
    fs::create_directories(inside, ec);
    if (!ec && fs::is_directory(inside, ec)) return inside;
  }
  ec.clear();
  fs::create_directories(fallback, ec);
  if (ec) return io_error(ec);
  return fallback;
}

Result<uint64_t> clear_cached_downloads(AppState& state) {
  uint64_t total = 0;
  {
    TCG_ASSIGN(auto cache, state.cache_dir.lock());
    // Only a folder the program made is emptied: an older version could make any folder the cache.
    const bool ours = is_program_cache_folder(state.data_dir, *cache);
    for (const char* size : {"small", "normal"}) {
      if (!ours) break;
      const fs::path dir = *cache / size;
      TCG_ASSIGN(uint64_t n, clear_dir(dir));
      total += n;
      std::error_code ec;
      fs::remove(dir, ec);  // a folder that stays (not empty, say) is emptied again next time
    }
  }
  TCG_ASSIGN(uint64_t n, clear_dir(state.data_dir / "bulk"));
  return total + n;
}

Status move_image_cache(AppState& state, const fs::path& picked) {
  std::error_code ec;
  const fs::path folder = picked / kImageCacheFolderName;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return io_error(ec);
  }
  {
    TCG_ASSIGN(auto cache, state.cache_dir.lock());
    *cache = folder;
  }
  TCG_ASSIGN(auto db, state.db.lock());
  return upsert_setting(*db, "cache_dir", folder.string());
}

Status save_binary_file(const AppState& state, const fs::path& path, const std::vector<uint8_t>& bytes) {
  return write_user_file(state, path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<std::string> read_text_file_content(const fs::path& path) {
  constexpr uint64_t kMaxBytes = 8'388'608;
  TextReadFault fault = TextReadFault::open;
  auto text = read_text_file(path, kMaxBytes, &fault);
  if (text.ok()) return text;
  switch (fault) {
    case TextReadFault::too_large: return AppError::invalid_input("that file is too large to import");
    case TextReadFault::not_text:
      return AppError::invalid_input("could not read that file as text: " + text.error().detail());
    case TextReadFault::open: break;
  }
  return AppError::invalid_input("could not read that file: " + text.error().detail());
}

}  // namespace tcg
