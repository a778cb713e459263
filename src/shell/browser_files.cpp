#include "shell/browser_files.hpp"

#include <sodium.h>

#include <system_error>

#include "app/registry.hpp"
#include "base/fs.hpp"

namespace tcg::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "transfers";

bool plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

std::string random_name() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

const std::map<std::string, Upload, std::less<>>& upload_jobs() {
  static const std::map<std::string, Upload, std::less<>> jobs = command_table().uploads();
  return jobs;
}

BrowserFiles::BrowserFiles(fs::path data_dir) : root_(data_dir.empty() ? fs::path() : data_dir / kFolderName) {
  // What an earlier run left (one that was killed) goes first.
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

BrowserFiles::~BrowserFiles() {
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

Result<fs::path> BrowserFiles::fresh_folder() {
  if (root_.empty()) return AppError::message("there is no data folder for files from the browser");
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) return io_error(ec);
  for (;;) {
    fs::path folder = root_ / random_name();
    if (fs::create_directory(folder, ec)) return folder;
    if (ec) return io_error(ec);
  }
}

Result<fs::path> BrowserFiles::upload_target(const std::string& job, const std::string& name, std::uint64_t size) {
  const auto found = upload_jobs().find(job);
  if (found == upload_jobs().end()) return AppError::invalid_input(job + " takes no file from the browser");
  if (!plain_file_name(name)) return AppError::invalid_input("the file's name must be a plain name, without folders");
  if (const auto& cap = found->second.max_bytes; cap && size > *cap)
    return AppError::too_large(name + " is larger than " + megabytes(*cap) + ", the most this job takes.");
  TCG_ASSIGN(fs::path folder, fresh_folder());
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  if (!ec && size > space.available) {
    fs::remove(folder, ec);
    return AppError::too_large(name + " is larger than the free space of the data folder.");
  }
  fs::path path = folder / name;
  std::lock_guard lock(mutex_);
  arriving_.emplace(path, job);
  return path;
}

void BrowserFiles::upload_done(const fs::path& path, bool whole) {
  {
    std::lock_guard lock(mutex_);
    auto it = arriving_.find(path);
    if (it == arriving_.end()) return;
    std::string job = std::move(it->second);
    arriving_.erase(it);
    if (whole) {
      uploads_.emplace(path, std::move(job));
      return;
    }
  }
  forget(path);
}

std::vector<fs::path> BrowserFiles::claim_uploads(const std::string& job, const std::vector<std::string>& paths) {
  std::vector<fs::path> claimed;
  std::lock_guard lock(mutex_);
  for (const std::string& p : paths) {
    const fs::path path = fs::path(p).lexically_normal();
    if (auto it = uploads_.find(path); it != uploads_.end() && it->second == job) {
      uploads_.erase(it);
      claimed.push_back(path);
    }
  }
  return claimed;
}

Result<std::string> BrowserFiles::offer_save(const Json& options) {
  std::string name = "download";
  if (auto dp = options.find("defaultPath"); dp != options.end() && dp->is_string()) {
    std::string suggested = fs::path(dp->get_ref<const std::string&>()).filename().string();
    if (plain_file_name(suggested)) name = std::move(suggested);
  }
  TCG_ASSIGN(fs::path folder, fresh_folder());
  fs::path path = folder / name;
  std::lock_guard lock(mutex_);
  offers_.emplace(path, name);
  return path.string();
}

std::optional<std::pair<fs::path, std::string>> BrowserFiles::take_download(const std::string& requested) {
  if (requested.empty() || requested.find('\0') != std::string::npos) return std::nullopt;
  const fs::path path = fs::path(requested).lexically_normal();
  std::string name;
  {
    std::lock_guard lock(mutex_);
    auto it = offers_.find(path);
    if (it == offers_.end()) return std::nullopt;
    name = std::move(it->second);
    offers_.erase(it);
  }
  std::error_code ec;
  // Only the regular file a command wrote there, never a link put in its place.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
    forget(path);
    return std::nullopt;
  }
  return std::make_pair(path, std::move(name));
}

void BrowserFiles::forget(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (path.parent_path().parent_path() == root_) fs::remove_all(path.parent_path(), ec);
}

Json BrowserFiles::limits() {
  Json out = Json::object();
  for (const auto& [job, upload] : upload_jobs()) out[job] = upload.max_bytes ? Json(*upload.max_bytes) : Json(nullptr);
  return out;
}

void BrowserShellOps::file_dialog(const Json& options, bool save, Reply reply) {
  if (!save) return reply(false, Json("in the browser, files are chosen with the browser's own file chooser"));
  auto path = files_.offer_save(options);
  if (!path.ok()) return reply(false, Json(path.error().display()));
  reply(true, Json(std::move(path).value()));
}

}  // namespace tcg::shell
