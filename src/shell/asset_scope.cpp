/*
 * Decides which local files may be served and reads them: a requested path is first resolved to
 * its canonical form, then accepted only below one of three folders.
 */
#include "shell/asset_scope.hpp"

#include <system_error>

#include "base/fs.hpp"

namespace tcg::shell {

namespace fs = std::filesystem;

namespace {
// Compares whole path components, not text: with the folder /c/small, /c/small/a.png passes, but
// /c/small2/a.png fails at "small2". `file` must already be canonical, as only the folder is
// resolved here; a folder that does not exist contains nothing.
bool inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // trailing separator of the root
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end();  // strictly below the folder
}
}  // namespace

std::optional<fs::path> resolve_asset_path(AppState& state, const std::string& requested) {
  if (requested.empty() || requested.find('\0') != std::string::npos) return std::nullopt;
  fs::path p(requested);
  if (!p.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path file = fs::canonical(p, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;

  fs::path cache;
  {
    auto lock = state.cache_dir.lock();
    if (!lock.ok()) return std::nullopt;
    cache = **lock;
  }
  if (inside(file, cache / "small") || inside(file, cache / "normal") || inside(file, state.data_dir / "deck_covers"))
    return file;
  return std::nullopt;
}

std::optional<std::string> read_file_bytes(const fs::path& path) {
  auto bytes = read_file_capped(path, kMaxAssetBytes);
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace tcg::shell
