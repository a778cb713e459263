/*
 * Empties folders, reads files under a size cap, replaces files as a whole and compares paths.
 * Reading checks and reads through one descriptor, and the text reader adds a UTF-8 check on top.
 * Replacing runs in a fixed order: create a temporary file beside the target, let the callback
 * fill it, flush it, then rename it over the target; a failed step skips the rest and removes the
 * temporary file.
 */
#include "base/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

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
    // The type comes from symlink_status, so a link to a folder lands in the next branch and is
    // removed without descending into it.
    if (fs::is_directory(st)) {
      TCG_ASSIGN(uint64_t n, clear_dir(entry));
      count += n;
      // Fails while something is left inside; the folder then stays and the walk goes on.
      fs::remove(entry, ec);
      ec.clear();
    } else if (fs::is_regular_file(st) || fs::is_symlink(st)) {
      if (fs::remove(entry, ec) && !ec) ++count;
      ec.clear();
    }
  }
  // A failed increment also turns the iterator into the end, so the loop can finish with an error
  // pending.
  if (ec) return io_error(ec);
  return count;
}

namespace {

// Must run straight after the failing call, before another one can overwrite errno.
AppError errno_error() { return io_error(std::error_code(errno, std::generic_category())); }

Result<fs::path> create_temp_beside(const fs::path& path) {
  // Room for the marks around the name within the usual 255-byte limit of a file name.
  std::string name = path.filename().native().substr(0, 200);
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0;; ++attempt) {
    // The suffix takes 17 bytes and a terminator; with the leading dot and at most 200 bytes of
    // name, the result stays within 218 bytes.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(random() & 0xffffffffffffULL));
    fs::path temp = path.parent_path() / ("." + name + suffix);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST || attempt == 8) return errno_error();
  }
}

Status sync_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_error();
  int rc = ::fsync(fd);
  // Taken before close, which may change errno; used only when fsync failed.
  AppError failure = errno_error();
  ::close(fd);
  if (rc != 0) return failure;
  return ok();
}

}  // namespace

Result<std::string> read_file_capped(const fs::path& path, uint64_t max_bytes, TextReadFault* fault) {
  auto fail = [&](TextReadFault kind, AppError error) -> Result<std::string> {
    if (fault) *fault = kind;
    return error;
  };
  // Non-blocking: opening a named pipe must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(TextReadFault::open, errno_error());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks the open descriptor rather than the path, so the checks hold for the very file that is
  // read.
  if (::fstat(fd, &st) != 0) return fail(TextReadFault::open, errno_error());
  if (S_ISDIR(st.st_mode)) return fail(TextReadFault::open, io_error(std::make_error_code(std::errc::is_a_directory)));
  if (!S_ISREG(st.st_mode)) return fail(TextReadFault::open, AppError::io("not a regular file"));
  auto too_large = [&] {
    return fail(TextReadFault::too_large, AppError::io("file is larger than " + std::to_string(max_bytes) + " bytes"));
  };
  // Refused before reserving, which keeps the reservation within the cap; a file of exactly
  // max_bytes passes.
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large();
  std::string text;
  text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(TextReadFault::open, errno_error());
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > max_bytes) return too_large();  // it grew meanwhile
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

Result<std::string> read_text_file(const fs::path& path, uint64_t max_bytes, TextReadFault* fault) {
  TCG_ASSIGN(std::string text, read_file_capped(path, max_bytes, fault));
  if (!valid_utf8(text)) {
    if (fault) *fault = TextReadFault::not_text;
    return AppError::io("stream did not contain valid UTF-8");
  }
  return text;
}

Status replace_file(const fs::path& path, const std::function<Status(const fs::path& temp)>& write) {
  std::error_code ec;
  if (!path.has_filename() || fs::is_directory(path, ec))
    return io_error(std::make_error_code(std::errc::is_a_directory));
  TCG_ASSIGN(fs::path temp, create_temp_beside(path));
  Status st = write(temp);
  // Flushed before the rename, or a crash could leave the target's name on content that never
  // reached the disk.
  if (st.ok()) st = sync_file(temp);
  if (st.ok()) {
    fs::rename(temp, path, ec);
    if (ec) st = io_error(ec);
  }
  if (!st.ok()) fs::remove(temp, ec);
  return st;
}

Status write_file_replacing(const fs::path& path, std::string_view bytes) {
  return replace_file(path, [bytes](const fs::path& temp) -> Status {
    int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return errno_error();
    for (std::string_view rest = bytes; !rest.empty();) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      // A write of 0 bytes counts as an error, since retrying it could loop forever.
      if (n <= 0) {
        AppError failure = n < 0 ? errno_error() : io_error(std::make_error_code(std::errc::io_error));
        ::close(fd);
        return failure;
      }
      rest.remove_prefix(static_cast<size_t>(n));
    }
    // Closing can report a delayed write error, so its result decides too.
    if (::close(fd) != 0) return errno_error();
    return ok();
  });
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Existing files are compared by identity, so two hard links to one file match; otherwise the
  // normalised paths are compared.
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace tcg
