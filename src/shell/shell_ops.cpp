#include "shell/shell_ops.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace tcg::shell {

void SystemShellOps::file_dialog(const Json&, bool, Reply reply) {
  reply(false, Json("file dialogs are only available in the desktop window"));
}

void TestShellOps::file_dialog(const Json& options, bool, Reply reply) {
  Json answer;
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(options);
    answer = std::exchange(next_answer_, nullptr);
  }
  reply(true, std::move(answer));
}

void TestShellOps::open_url(const std::string& url, Reply reply) {
  bool real = false;
  {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    real = system_opener_;
  }
  if (real) return opener_.open(url, std::move(reply));
  reply(true, nullptr);
}

void TestShellOps::use_system_opener() {
  std::lock_guard lock(mutex_);
  system_opener_ = true;
}

void TestShellOps::exit_process(int) {
  std::lock_guard lock(mutex_);
  ++exits_;
}

void TestShellOps::restart_process() {
  std::lock_guard lock(mutex_);
  ++restarts_;
}

void TestShellOps::set_dialog_answer(Json answer) {
  std::lock_guard lock(mutex_);
  next_answer_ = std::move(answer);
}

Json TestShellOps::log() const {
  std::lock_guard lock(mutex_);
  return Json{{"opened", opened_}, {"restarts", restarts_}, {"exits", exits_}, {"dialogs", dialogs_}};
}

namespace {

constexpr const char* kOpener = "xdg-open";

// What an exit status of the opener means, as xdg-open documents its statuses.
const char* opener_status_meaning(int status) {
  switch (status) {
    case 1: return "it did not understand its arguments";
    case 2: return "the address was not found";
    case 3: return "no program to open the address with was found";
    case 4: return "the program it chose could not open the address";
    default: return nullptr;
  }
}

// The failure of a run that ended with `status` (of waitpid); none for an exit with 0.
std::optional<AppError> opener_failure(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  std::string text = std::string("the system opener ") + kOpener;
  if (WIFEXITED(status)) {
    text += " failed with exit status " + std::to_string(WEXITSTATUS(status));
    if (const char* meaning = opener_status_meaning(WEXITSTATUS(status))) text += std::string(" (") + meaning + ")";
  } else {
    text += " was ended by signal " + std::to_string(WTERMSIG(status));
    if (const char* name = strsignal(WTERMSIG(status))) text += std::string(" (") + name + ")";
  }
  // Shown as it is: the page puts it under its own "Couldn't open the link".
  return AppError::message(text);
}

}  // namespace

SystemOpener::~SystemOpener() {
  if (watcher_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
    watcher_.join();
  }
  std::vector<Reply> unanswered;
  for (Run& run : runs_) {
    if (run.reply) unanswered.push_back(std::move(run.reply));
    close(run.pidfd);
  }
  if (wake_fd_ >= 0) close(wake_fd_);
  for (Reply& reply : unanswered) reply(true, nullptr);
}

void SystemOpener::wake() {
  const uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void SystemOpener::open(const std::string& address, Reply reply) {
  std::string program = kOpener;
  char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  // The opener (and the browser it may start) begins with no signal blocked and the usual actions,
  // whatever the calling thread blocks or this process ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&signals, sig);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, kOpener, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0)
    return reply(false, Json(AppError::message(std::string("the system opener ") + kOpener +
                                               " could not be started: " + std::strerror(rc))
                                 .display()));
  // A run that cannot be watched (no process descriptors, no thread) is answered as handed on and
  // reaped by a thread of its own.
  auto unwatched = [&] {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    reply(true, nullptr);
  };
  // By its system call: this C library's declaration of pidfd_open lacks C linkage for C++.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return unwatched();
  {
    std::lock_guard lock(mutex_);
    if (!watching_ && !watcher_.joinable()) {
      wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (wake_fd_ >= 0) {
        try {
          watcher_ = std::thread([this] { watch(); });
          watching_ = true;
        } catch (const std::system_error&) {
        }
      }
    }
    if (watching_) {
      runs_.push_back(Run{pid, pidfd, std::chrono::steady_clock::now() + patience_, std::move(reply)});
      wake();
      return;
    }
  }
  close(pidfd);
  unwatched();
}

// Waits on every run's process descriptor beside the wake-up descriptor, until the nearest deadline of
// a run not yet answered. Replies are given outside the lock.
void SystemOpener::watch() {
  std::vector<pollfd> fds;
  std::vector<std::pair<Reply, std::optional<AppError>>> answers;
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
      const auto now = std::chrono::steady_clock::now();
      for (const Run& run : runs_) {
        fds.push_back(pollfd{run.pidfd, POLLIN, 0});
        if (!run.reply) continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(run.deadline - now).count();
        const int ms = static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
    }
    const bool failed = poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR;
    uint64_t drained = 0;
    while (read(wake_fd_, &drained, sizeof drained) > 0) {
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      const auto now = std::chrono::steady_clock::now();
      // Runs added since the poll began are not in `fds`: they are looked at on the next turn.
      for (size_t i = 1; i < fds.size() && !failed; ++i) {
        if (fds[i].revents == 0) continue;
        auto run = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.pidfd == fds[i].fd; });
        int status = 0;
        if (run == runs_.end() || waitpid(run->pid, &status, WNOHANG) != run->pid) continue;
        if (run->reply) answers.emplace_back(std::exchange(run->reply, Reply()), opener_failure(status));
        close(run->pidfd);
        runs_.erase(run);
      }
      // When the descriptors cannot be watched any more, every run waiting is taken as handed on and
      // later runs are not watched.
      for (Run& run : runs_)
        if (run.reply && (failed || run.deadline <= now))
          answers.emplace_back(std::exchange(run.reply, Reply()), std::nullopt);
      if (failed) watching_ = false;
    }
    for (auto& [reply, failure] : answers) {
      if (failure) reply(false, Json(failure->display()));
      else reply(true, nullptr);
    }
    answers.clear();
    if (failed) return;
  }
}

namespace {
std::vector<std::string>& saved_arguments() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void remember_arguments(int argc, char** argv) { saved_arguments().assign(argv, argv + argc); }

void reexec_self() {
  std::vector<char*> argv;
  for (auto& a : saved_arguments()) argv.push_back(a.data());
  if (argv.empty()) argv.push_back(const_cast<char*>("tallowmere"));
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
}

}  // namespace tcg::shell
