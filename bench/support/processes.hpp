// Programs the window benches start and watch: a started process with this environment, a virtual X
// display, the CPU time of a process and its descendants.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tcg::bench {

// The environment of this process with `set` replacing the variables of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& set);

// Starts `args` with the environment; its standard output goes to `stdout_fd` (or /dev/null when
// negative), its standard error to /dev/null. -1 when it cannot start.
pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int stdout_fd = -1);

// Ends `pid` (SIGTERM) and reaps it.
void stop(pid_t pid);

// The CPU time (user and system, in seconds) spent so far by `root` and every living process below it.
double tree_cpu_seconds(pid_t root);

// A virtual X display (Xvfb, 1600 x 1000) for the window runs; stopped with the object.
struct VirtualDisplay {
  pid_t pid = -1;
  std::string name;  // ":N"

  static std::optional<VirtualDisplay> start();
  VirtualDisplay() = default;
  VirtualDisplay(VirtualDisplay&& o) noexcept;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();
};

}  // namespace tcg::bench
