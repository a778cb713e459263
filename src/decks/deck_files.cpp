/*
 * Installs a copy in two steps, first into a temporary file beside the target and then by renaming
 * that over it; when either step fails, the temporary file is removed.
 */
#include "decks/deck_files.hpp"

#include <atomic>
#include <system_error>
#include <unistd.h>

namespace tcg::decks {

namespace {

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static std::atomic<uint64_t> counter{0};
  std::filesystem::path tmp = target;
  // The process id separates running programs and the counter separates calls within one, so two
  // copies to the same target use different temporary names.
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
