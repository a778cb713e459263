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

Result<uint64_t> clear_cached_downloads(AppState& state) {
  uint64_t total = 0;
  {
    TCG_ASSIGN(auto cache, state.cache_dir.lock());
    for (const char* size : {"small", "normal"}) {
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

Status move_image_cache(AppState& state, const fs::path& folder) {
  std::error_code ec;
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
  constexpr uintmax_t kMaxBytes = 8'388'608;
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) return AppError::invalid_input("could not read that file: " + ec.message());
  if (!fs::is_regular_file(status)) {
    return AppError::invalid_input("could not read that file: " +
                                   std::make_error_code(std::errc::is_a_directory).message());
  }
  const auto size = fs::file_size(path, ec);
  if (ec) return AppError::invalid_input("could not read that file: " + ec.message());
  if (size > kMaxBytes) return AppError::invalid_input("that file is too large to import");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return AppError::invalid_input("could not read that file as text: " +
                                   std::error_code(errno, std::generic_category()).message());
  }
  std::string content(static_cast<size_t>(size), '\0');
  in.read(content.data(), static_cast<std::streamsize>(size));
  content.resize(static_cast<size_t>(in.gcount()));
  if (Status text = check_utf8(content); !text.ok()) {
    return AppError::invalid_input("could not read that file as text: " + text.error().detail());
  }
  return content;
}

}  // namespace tcg
