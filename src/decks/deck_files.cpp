#include "decks/deck_files.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <unistd.h>

#include "base/fs.hpp"

namespace tcg::decks {

namespace {

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static std::atomic<uint64_t> counter{0};
  std::filesystem::path tmp = target;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return tmp;
}

bool rename_over(const std::filesystem::path& tmp, const std::filesystem::path& target, std::string& error) {
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (!ec) return true;
  error = ec.message();
  std::filesystem::remove(tmp, ec);
  return false;
}

}  // namespace

Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                            const std::filesystem::path& protected_file) {
  if (!protected_file.empty() && same_file(target, protected_file))
    return AppError::io("refusing to write over the application's database");
  const auto tmp = temporary_beside(target);
  std::FILE* out = std::fopen(tmp.c_str(), "wb");
  if (!out) return io_error(std::error_code(errno, std::generic_category()));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    const int code = !written ? write_errno : errno;
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return io_error(std::error_code(code, std::generic_category()));
  }
  std::string error;
  if (!rename_over(tmp, target, error)) return AppError::io(error);
  return ok();
}

bool copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error) {
  const auto tmp = temporary_beside(target);
  std::error_code ec;
  std::filesystem::copy_file(source, tmp, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    error = ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return rename_over(tmp, target, error);
}

}  // namespace tcg::decks
