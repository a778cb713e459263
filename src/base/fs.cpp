#include "base/fs.hpp"

#include "base/text.hpp"

namespace tcg {

namespace fs = std::filesystem;

std::string display_path(const fs::path& p) { return utf8_lossy(p.native()); }

Result<uint64_t> clear_dir(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec)) || ec) return uint64_t{0};
  uint64_t count = 0;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return io_error(ec);
  for (; it != end; it.increment(ec)) {
    if (ec) return io_error(ec);
    const fs::path entry = it->path();
    auto st = it->symlink_status(ec);
    if (ec) return io_error(ec);
    if (fs::is_directory(st)) {
      TCG_ASSIGN(uint64_t n, clear_dir(entry));
      count += n;
      fs::remove(entry, ec);
      ec.clear();
    } else if (fs::is_regular_file(st) || fs::is_symlink(st)) {
      if (fs::remove(entry, ec) && !ec) ++count;
      ec.clear();
    }
  }
  if (ec) return io_error(ec);
  return count;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace tcg
