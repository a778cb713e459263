#pragma once
// The shell operations a transport offers the page (file dialogs, link opener, process control), and
// the scripted stand-in used by end-to-end tests. Every reply goes through the Reply exactly once, on
// any thread; the transport marshals it to the page.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "dispatch/command_table.hpp"

namespace tcg::shell {

using Reply = std::function<void(bool ok, ReplyValue value)>;

// What the page's own window controls ask of the window.
enum class WindowOp { minimize, close, toggle_maximize };

// The system's opener (xdg-open) run for one address at a time, each run watched to its end by one
// thread of its own, started with the first run: no thread that serves commands ever waits for it.
// A run is answered once: a failure when the opener cannot be started, exits with a status other
// than 0 or is ended by a signal; a success when it exits with 0, or when it is still running after
// `patience` (an opener that runs a browser in the foreground until the user closes it has handed
// the address on). An opener still running at destruction is left to run; its unanswered caller
// is answered as handed on.
class SystemOpener {
 public:
  static constexpr std::chrono::milliseconds kPatience{10000};
  explicit SystemOpener(std::chrono::milliseconds patience = kPatience) : patience_(patience) {}
  ~SystemOpener();
  SystemOpener(const SystemOpener&) = delete;
  SystemOpener& operator=(const SystemOpener&) = delete;

  // Starts the opener found on PATH with `address` as its one argument, without a shell, and answers
  // through `reply` (on this thread when it cannot start, else on the watch's thread).
  void open(const std::string& address, Reply reply);

 private:
  struct Run {
    pid_t pid = 0;
    int pidfd = -1;
    std::chrono::steady_clock::time_point deadline;
    Reply reply;  // empty once answered; the run is still reaped when it ends
  };
  void watch();
  void wake();

  const std::chrono::milliseconds patience_;
  std::mutex mutex_;
  std::vector<Run> runs_;  // guarded by mutex_; runs not yet reaped
  bool watching_ = false;  // guarded by mutex_; the watch's thread runs and takes new runs
  bool stopping_ = false;  // guarded by mutex_
  int wake_fd_ = -1;       // an eventfd, written to when runs_ grows or at destruction
  std::thread watcher_;
};

class ShellOps {
 public:
  virtual ~ShellOps() = default;
  // A native open (save=false) or save dialog; answers the chosen path (a list with "multiple"), or null.
  virtual void file_dialog(const Json& options, bool save, Reply reply) = 0;
  // Opens an address with the system's default handler and answers whether it could (null on
  // success, the failure's text otherwise), at once or later from any thread. The address has passed
  // url_openable().
  virtual void open_url(const std::string& url, Reply reply) = 0;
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
  void open_url(const std::string& url, Reply reply) override { opener_.open(url, std::move(reply)); }
  void exit_process(int code) override { on_exit_(code); }
  void restart_process() override { on_restart_(); }

 private:
  std::function<void(int)> on_exit_;
  std::function<void()> on_restart_;
  SystemOpener opener_;
};

// Scripted operations for end-to-end tests (switched on only by --test-shell): nothing is shown,
// exited or restarted, and links are opened only once use_system_opener() is called; every call is
// recorded.
class TestShellOps : public ShellOps {
 public:
  void file_dialog(const Json& options, bool save, Reply reply) override;
  void open_url(const std::string& url, Reply reply) override;
  void exit_process(int code) override;
  void restart_process() override;

  // The answer of the next dialog (then null again).
  void set_dialog_answer(Json answer);
  // From now on links go to the system opener (and are still recorded), so that a test can see
  // what the page does with the opener's failure.
  void use_system_opener();
  // { opened: [urls], restarts: n, exits: n, dialogs: [options...] }
  Json log() const;

 private:
  mutable std::mutex mutex_;
  Json next_answer_ = nullptr;
  std::vector<std::string> opened_;
  Json dialogs_ = Json::array();
  int restarts_ = 0;
  int exits_ = 0;
  bool system_opener_ = false;
  SystemOpener opener_;
};

// Keeps the program's arguments for a restart.
void remember_arguments(int argc, char** argv);
// Replaces the process with a fresh run of the same program and arguments. Returns only on failure.
void reexec_self();

}  // namespace tcg::shell
