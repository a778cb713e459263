#include "shell/browser_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

AppError errno_error() { return io_error(std::error_code(errno, std::generic_category())); }

// A sub-folder `name` of the folder open at `at`; never a link in its place (ELOOP or ENOTDIR).
OwnedFd open_folder_at(int at, const char* name) {
  return OwnedFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// How deep a removal goes below the transfers folder: its files lie two levels down; anything deeper
// was put there by another process and is left once this many levels are passed.
constexpr int kRemovalDepth = 8;

// Removes the entry `name` of the folder open at `at`: a file or a link itself, or a folder with what
// it holds (links in it removed, never followed). Best effort: what cannot be removed stays.
void remove_entry_at(int at, const char* name, int depth) {
  if (::unlinkat(at, name, 0) == 0 || errno == ENOENT) return;
  if ((errno != EISDIR && errno != EPERM) || depth == 0) return;
  OwnedFd folder = open_folder_at(at, name);
  if (!folder) return;
  // fdopendir takes a descriptor of its own, so that `folder` stays valid for the removals below.
  DIR* dir = ::fdopendir(::dup(folder.get()));
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  for (const std::string& n : names) remove_entry_at(folder.get(), n.c_str(), depth - 1);
  ::unlinkat(at, name, AT_REMOVEDIR);
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

const std::map<std::string, Upload, std::less<>>& upload_jobs() {
  static const std::map<std::string, Upload, std::less<>> jobs = command_table().uploads();
  return jobs;
}

BrowserFiles::BrowserFiles(fs::path data_dir)
    : data_dir_(std::move(data_dir)), root_(data_dir_.empty() ? fs::path() : data_dir_ / kFolderName) {
  // What an earlier run left (one that was killed) goes first.
  clear();
}

BrowserFiles::~BrowserFiles() { clear(); }

void BrowserFiles::clear() const {
  if (data_dir_.empty()) return;
  OwnedFd data(::open(data_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (data) remove_entry_at(data.get(), kFolderName, kRemovalDepth);
}

// The data folder itself is the user's (it may well be a link); from it down, no link is followed.
Result<OwnedFd> BrowserFiles::open_root(bool create) const {
  if (root_.empty()) return AppError::message("there is no data folder for files from the browser");
  OwnedFd data(::open(data_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!data) return errno_error();
  // Only this user's programs may look into what passes through it (a backup is the whole database).
  if (create && ::mkdirat(data.get(), kFolderName, 0700) != 0 && errno != EEXIST) return errno_error();
  OwnedFd root = open_folder_at(data.get(), kFolderName);
  if (!root) return errno_error();
  return root;
}

Result<std::pair<fs::path, OwnedFd>> BrowserFiles::fresh_folder() {
  TCG_ASSIGN(OwnedFd root, open_root(true));
  for (;;) {
    const std::string name = random_name();
    if (::mkdirat(root.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return errno_error();
    }
    OwnedFd folder = open_folder_at(root.get(), name.c_str());
    if (!folder) return errno_error();
    return std::make_pair(root_ / name, std::move(folder));
  }
}

Result<TransferFile> BrowserFiles::upload_target(const std::string& job, const std::string& name, std::uint64_t size) {
  const auto found = upload_jobs().find(job);
  if (found == upload_jobs().end()) return AppError::invalid_input(job + " takes no file from the browser");
  if (!plain_file_name(name)) return AppError::invalid_input("the file's name must be a plain name, without folders");
  if (const auto& cap = found->second.max_bytes; cap && size > *cap)
    return AppError::too_large(name + " is larger than " + megabytes(*cap) + ", the most this job takes.");
  TCG_ASSIGN(auto made, fresh_folder());
  auto& [folder, folder_fd] = made;
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  if (!ec && size > space.available) {
    forget(folder / name);
    return AppError::too_large(name + " is larger than the free space of the data folder.");
  }
  OwnedFd file(::openat(folder_fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) {
    AppError error = errno_error();
    forget(folder / name);
    return error;
  }
  fs::path path = folder / name;
  std::lock_guard lock(mutex_);
  arriving_.emplace(path, job);
  return TransferFile{.path = std::move(path), .fd = std::move(file), .name = {}};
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
  TCG_ASSIGN(auto made, fresh_folder());
  fs::path path = made.first / name;
  std::lock_guard lock(mutex_);
  offers_.emplace(path, name);
  return path.string();
}

std::optional<TransferFile> BrowserFiles::take_download(const std::string& requested) {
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
  // Only the regular file a command wrote there, never a link put in its place or in its folder's
  // (O_NONBLOCK: a pipe put there does not hold the open).
  auto opened = [&]() -> OwnedFd {
    auto root = open_root(false);
    if (!root.ok()) return {};
    OwnedFd folder = open_folder_at(root.value().get(), path.parent_path().filename().c_str());
    if (!folder) return {};
    OwnedFd file(::openat(folder.get(), path.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return file;
  }();
  if (!opened) {
    forget(path);
    return std::nullopt;
  }
  return TransferFile{.path = path, .fd = std::move(opened), .name = std::move(name)};
}

void BrowserFiles::forget(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (root_.empty() || folder.parent_path() != root_ || folder.filename().empty()) return;
  auto root = open_root(false);
  if (root.ok()) remove_entry_at(root.value().get(), folder.filename().c_str(), kRemovalDepth);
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
