/*
 * Starts and stops child processes for the benches and adds up the CPU time of a process tree from
 * /proc. spawn reports a failed start as -1 and stop ignores a pid that is not positive, so a
 * VirtualDisplay that did not start or was moved from needs no special case when destroyed.
 * VirtualDisplay::start builds on spawn and learns the display number through a pipe.
 */
#include "support/processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace tcg::bench {

namespace {

// The pointers reach into the strings' own buffers, so `strings` has to outlive them unchanged;
// the null ends the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& set) {
  std::vector<std::string> env = set;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    // Names are compared up to and including '=', so "A=1" replaces A but not AB. An entry of
    // `set` needs its '=': without one the compared length is 0 and matches every variable.
    for (const auto& s : set) replaced = replaced || entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  return env;
}

pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int stdout_fd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&fa, stdout_fd, 1);
  else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto argv = pointers(args);
  auto envp = pointers(env);
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void stop(pid_t pid) {
  // kill with 0 would signal the bench's own process group, with -1 every process it may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

double tree_cpu_seconds(pid_t root) {
  struct Entry {
    pid_t parent;
    long long ticks;
  };
  std::map<pid_t, Entry> all;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = dir.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(dir.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;  // ended meanwhile
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses; the fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // Skips ") ", so the first field read is the state.
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    std::string skip;
    for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp ... cmajflt
    long long user = 0, system = 0;
    fields >> user >> system;
    all[std::stoi(name)] = {parent, user + system};
  }
  long long ticks = 0;
  // Each process climbs its parents and counts if it meets root: with 50 under 20 under 10, root
  // 10 gathers all three.
  for (const auto& [pid, entry] : all) {
    for (pid_t p = pid; p > 1;) {
      if (p == root) {
        ticks += entry.ticks;
        break;
      }
      const auto up = all.find(p);
      if (up == all.end()) break;
      p = up->second.parent;
    }
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<VirtualDisplay> VirtualDisplay::start() {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  VirtualDisplay d;
  d.pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                environment_with({}));
  // With the bench's copy of the write end closed, the read below sees the end of the pipe if Xvfb
  // quits, instead of waiting out the timeout.
  close(fds[1]);
  std::string number;
  char ch;
  pollfd pfd{fds[0], POLLIN, 0};
  while (d.pid > 0 && poll(&pfd, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(fds[0]);
  if (number.empty()) return std::nullopt;
  d.name = ":" + number;
  return d;
}

// The emptied object holds -1, so its destructor leaves the running display alone.
VirtualDisplay::VirtualDisplay(VirtualDisplay&& o) noexcept : pid(o.pid), name(std::move(o.name)) { o.pid = -1; }

VirtualDisplay::~VirtualDisplay() { stop(pid); }

}  // namespace tcg::bench
