#pragma once
// The shell operations a transport offers the page (file dialogs, link opener, process control), and
// the scripted stand-in used by end-to-end tests. Every reply goes through the Reply exactly once, on
// any thread; the transport marshals it to the page.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "dispatch/command_table.hpp"

namespace tcg::shell {

using Reply = std::function<void(bool ok, ReplyValue value)>;

// What the page's own window controls ask of the window.
enum class WindowOp { minimize, close, toggle_maximize };

class ShellOps {
 public:
  virtual ~ShellOps() = default;
  // A native open (save=false) or save dialog; answers the chosen path (a list with "multiple"), or null.
  virtual void file_dialog(const Json& options, bool save, Reply reply) = 0;
  // Opens an address with the system's default handler. The address has passed url_openable().
  virtual Status open_url(const std::string& url) = 0;
  virtual void exit_process(int code) = 0;
  virtual void restart_process() = 0;
  // A window operation; answers through `reply`. False, answering nothing, when this transport has no window.
  virtual bool window_operation(WindowOp op, const Reply& reply) { return false; }
};

// Operations without a window: links go to the system opener, dialogs are refused, exit and restart
// are handed to the transport.
class SystemShellOps : public ShellOps {
 public:
  SystemShellOps(std::function<void(int)> on_exit, std::function<void()> on_restart)
      : on_exit_(std::move(on_exit)), on_restart_(std::move(on_restart)) {}
  void file_dialog(const Json& options, bool save, Reply reply) override;
  Status open_url(const std::string& url) override;
  void exit_process(int code) override { on_exit_(code); }
  void restart_process() override { on_restart_(); }

 private:
  std::function<void(int)> on_exit_;
  std::function<void()> on_restart_;
};

// Scripted operations for end-to-end tests (switched on only by --test-shell): nothing is opened,
// shown, exited or restarted; every call is recorded.
class TestShellOps : public ShellOps {
 public:
  void file_dialog(const Json& options, bool save, Reply reply) override;
  Status open_url(const std::string& url) override;
  void exit_process(int code) override;
  void restart_process() override;

  // The answer of the next dialog (then null again).
  void set_dialog_answer(Json answer);
  // { opened: [urls], restarts: n, exits: n, dialogs: [options...] }
  Json log() const;

 private:
  mutable std::mutex mutex_;
  Json next_answer_ = nullptr;
  std::vector<std::string> opened_;
  Json dialogs_ = Json::array();
  int restarts_ = 0;
  int exits_ = 0;
};

// Starts the system's opener (xdg-open) for one address, without a shell; the child is reaped.
Status launch_system_opener(const std::string& address);

// Keeps the program's arguments for a restart.
void remember_arguments(int argc, char** argv);
// Replaces the process with a fresh run of the same program and arguments. Returns only on failure.
void reexec_self();

}  // namespace tcg::shell
