// Prints the time from process start to the first answered command, on a fresh data folder (the full
// schema is created) and on an already migrated one. Runs the real program: `tallowmere invoke`.
//   startup [path/to/tallowmere] [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

double run_once(const std::string& bin, const fs::path& data_dir) {
  std::string env_data = "TALLOWMERE_DATA_DIR=" + data_dir.string();
  std::vector<std::string> env_strings = {env_data};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TALLOWMERE_DATA_DIR=", 0) != 0) env_strings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {bin, "invoke", "get_all_settings"};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the program failed (status %d)\n", status);
    std::exit(1);
  }
  return ms;
}

void report(const char* label, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-22s median %8.2f ms   min %8.2f ms   max %8.2f ms   (%zu runs)\n", label, ms[ms.size() / 2], ms.front(),
              ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path self = fs::canonical("/proc/self/exe");
  std::string bin = argc > 1 && *argv[1] ? argv[1] : (self.parent_path().parent_path() / "src/shell/tallowmere").string();
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  fs::path root = fs::temp_directory_path() / ("tallowmere-bench-startup-" + std::to_string(getpid()));

  std::vector<double> fresh, migrated;
  for (int i = 0; i < runs; ++i) {
    fs::path dir = root / ("fresh-" + std::to_string(i));
    fresh.push_back(run_once(bin, dir));
    migrated.push_back(run_once(bin, dir));
  }
  std::printf("start-up to first answered command (%s)\n", bin.c_str());
  report("fresh data folder", fresh);
  report("migrated database", migrated);
  fs::remove_all(root);
}
