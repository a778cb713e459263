#include "shell/shell_ops.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace tcg::shell {

void SystemShellOps::file_dialog(const Json&, bool, Reply reply) {
  reply(false, Json("file dialogs are only available in the desktop window"));
}

Status SystemShellOps::open_url(const std::string& url) { return launch_system_opener(url); }

void TestShellOps::file_dialog(const Json& options, bool, Reply reply) {
  Json answer;
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(options);
    answer = std::exchange(next_answer_, nullptr);
  }
  reply(true, std::move(answer));
}

Status TestShellOps::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  return ok();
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

Status launch_system_opener(const std::string& address) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) return AppError::io(std::string("failed to start xdg-open: ") + std::strerror(rc));
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ok();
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
