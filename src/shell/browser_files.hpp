#pragma once
// The browser face's counterpart of the file dialogs (`--serve` without the scripted test shell). A
// browser names no path on this machine, so files pass through the "transfers" folder inside the data
// folder, one fresh sub-folder per file:
//  - open: the page uploads the bytes the user chose in the browser's own file chooser, for one command
//    (the job that takes the file); the upload is refused before its body is read when it is over that
//    job's cap (or the free space of the data folder), and its path is granted for reading as an open
//    dialog's answer is. The file is removed once a call of that command that names it has been
//    answered.
//  - save: the save dialog answers a new path in the transfers folder (granted for writing, as a save
//    dialog's answer is); once the page's command has written it, the page downloads it under the
//    suggested name, and the file is removed once served. A path never offered is never served.
// The folder is emptied when the face starts and when it stops. Every file of it is opened, made and
// removed relative to the folder one component at a time, never through a link: a link another process
// puts in place of a transfer's folder or file is removed itself, and what it names is neither served nor
// removed. Thread-safe.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "dispatch/command_table.hpp"
#include "shell/shell_ops.hpp"

namespace tcg::shell {

// The commands an upload may be for, each with the most bytes its job takes (no cap: only the free space
// of the data folder), as the command table declares them at the commands' path arguments.
const std::map<std::string, Upload, std::less<>>& upload_jobs();

// An open file descriptor, closed with its owner.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  ~OwnedFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // The descriptor, now the caller's to close.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A transfer's file, opened: for writing (a new upload) or reading (an offered download).
struct TransferFile {
  std::filesystem::path path;
  OwnedFd fd;
  std::string name;  // a download's suggested name
};

class BrowserFiles {
 public:
  // `data_dir` empty: no folder (no uploads, no saves).
  explicit BrowserFiles(std::filesystem::path data_dir);
  ~BrowserFiles();
  BrowserFiles(const BrowserFiles&) = delete;
  BrowserFiles& operator=(const BrowserFiles&) = delete;

  // Where the upload of `size` bytes named `name` for command `job` goes: a new empty file in a new
  // folder, open for writing. InvalidInput for a name that is not a plain file name ("", ".", "..", any
  // "/" or "\", a NUL, more than 255 bytes) and for a command that takes no upload; over the job's cap or
  // the free space, TooLarge.
  Result<TransferFile> upload_target(const std::string& job, const std::string& name, std::uint64_t size);
  // The upload at `path` arrived whole (it may now be named in one call), or did not (it is removed).
  void upload_done(const std::filesystem::path& path, bool whole);
  // The uploads for command `job` among `paths` (the file arguments of a call of `job`): taken out, to
  // be removed by forget() once the call is answered. A call of another command takes none.
  std::vector<std::filesystem::path> claim_uploads(const std::string& job, const std::vector<std::string>& paths);

  // A save dialog's answer: a new path in the transfers folder named like `options.defaultPath`.
  Result<std::string> offer_save(const Json& options);
  // The offered file at `path`, open for reading, with its suggested name, taken out of the offers;
  // nullopt when `path` was never offered (or already served) or no regular file was written there
  // (the offer is then removed).
  std::optional<TransferFile> take_download(const std::string& path);

  // Removes a transfer's file and its folder (whatever was put in it); a path outside the transfers
  // folder's own sub-folders is left alone.
  void forget(const std::filesystem::path& path);
  // The transfers folder (data folder/transfers).
  const std::filesystem::path& root() const { return root_; }
  // The page's limits, for the hello reply: {command: bytes or null}.
  static Json limits();

 private:
  // The transfers folder, opened without following a link in its place (made first with `create`).
  Result<OwnedFd> open_root(bool create) const;
  // A new empty sub-folder: its path, and the folder opened.
  Result<std::pair<std::filesystem::path, OwnedFd>> fresh_folder();
  // Removes the transfers folder and everything in it.
  void clear() const;

  const std::filesystem::path data_dir_;
  const std::filesystem::path root_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::string> arriving_;  // uploads being written -> their command
  std::map<std::filesystem::path, std::string> uploads_;   // whole uploads not yet named in a call
  std::map<std::filesystem::path, std::string> offers_;    // save answers -> suggested name
};

// The browser face's shell operations: a save dialog answers a transfer path (BrowserFiles::offer_save);
// an open or folder dialog is refused, since the page chooses files with the browser's own chooser;
// links, exit and restart as SystemShellOps.
class BrowserShellOps final : public SystemShellOps {
 public:
  BrowserShellOps(BrowserFiles& files, std::function<void(int)> on_exit, std::function<void()> on_restart)
      : SystemShellOps(std::move(on_exit), std::move(on_restart)), files_(files) {}
  void file_dialog(const Json& options, bool save, Reply reply) override;

 private:
  BrowserFiles& files_;
};

}  // namespace tcg::shell
