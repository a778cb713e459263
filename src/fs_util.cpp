/*
 * Turns paths into printable UTF-8, empties directory trees while counting the files and links
 * removed, and tells whether two paths name one file.
 */
#include "fs_util.hpp"

#include "text.hpp"

namespace tcg {

namespace fs = std::filesystem;

std::string display_path(const fs::path& p) {
  const std::string& s = p.native();
  if (valid_utf8(s)) return s;
  // Lossy: every byte that does not start a valid sequence becomes the replacement character.
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; a stray 0x80 gives
    // 0 and is replaced alone.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len && i + len <= s.size() && valid_utf8(std::string_view(s).substr(i, len))) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

Result<uint64_t> clear_dir(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec)) || ec) return uint64_t{0};
  uint64_t count = 0;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return io_error(ec);
  for (; it != end; it.increment(ec)) {
    if (ec) return io_error(ec);
    const fs::path entry = it->path();
    // Status of the entry itself, so a link to a directory is removed as a link and never
    // descended into.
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
  // A failed increment makes the iterator equal to end, so its error surfaces here.
  if (ec) return io_error(ec);
  return count;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
  // equivalent() needs existing files, so otherwise the resolved paths are compared.
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace tcg
