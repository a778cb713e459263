// Prints the time from process start to the first answered command, on a fresh data folder (the full
// schema is created) and on an already migrated one, running the real program: `tallowmere invoke`,
// beside its yardstick, the sqlite3 shell running one query on the same file; then a new process's
// first searches on the generated catalogue (~150,000 printings).
// Then, under a virtual X display (Xvfb), the time from starting `tallowmere` to the window's first
// painted page (the program starts its window program, WebKit starts its own processes, the start page
// asks for its data and paints it; the page reports that, named, on the program's standard output when
// TALLOWMERE_REPORT_READY is set), on a data folder holding the generated catalogue, beside its
// yardstick: bench/minimal-page, the least a WebKitGTK program does to paint a page of a custom scheme,
// timed the same way in the same run.
//   startup [path/to/tallowmere] [runs]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "support/generated_catalog.hpp"
#include "support/processes.hpp"

namespace fs = std::filesystem;
using tcg::bench::environment_with;
using tcg::bench::spawn;
using tcg::bench::VirtualDisplay;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPaintTimeoutMs = 120000;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `args` to its end; its time. A failure ends the bench.
double run_to_end(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  auto start = Clock::now();
  pid_t pid = spawn(args, environment_with(env));
  if (pid < 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  return ms;
}

double run_invoke(const std::string& bin, const fs::path& data_dir, const std::string& command = "get_all_settings",
                  const std::string& args = "{}") {
  return run_to_end({bin, "invoke", command, args}, {"TALLOWMERE_DATA_DIR=" + data_dir.string()});
}

double median_of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void report(const char* label, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-30s median %8.2f ms   min %8.2f ms   max %8.2f ms   (%zu runs)\n", label, ms[ms.size() / 2],
              ms.front(), ms.back(), ms.size());
}

// The generated catalogue (~150,000 printings, four games) in the migrated database of `data_dir`,
// with the start-of-day sync turned off.
void seed_catalogue(const fs::path& data_dir) {
  auto conn = tcg::bench::must(tcg::db::open_connection(data_dir / "tallowmere.db"));
  auto start = Clock::now();
  const auto made = tcg::bench::fill_generated_catalog(conn, 1.0);
  tcg::bench::must(conn.exec("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('auto_sync', 'false')"));
  std::printf("catalogue: %d cards, %d printings, written in %.1f s\n", made.cards, made.printings,
              ms_since(start) / 1000);
}

struct Painted {
  double ms;
  std::string page;
};

// Starts `args` with a display and waits for its report of its first painted page.
std::optional<Painted> run_window(const std::vector<std::string>& args, const fs::path& data_dir,
                                  const std::string& display) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  auto start = Clock::now();
  pid_t pid = spawn(
      args,
      environment_with({"TALLOWMERE_DATA_DIR=" + data_dir.string(), "DISPLAY=" + display, "TALLOWMERE_REPORT_READY=1"}),
      fds[1]);
  close(fds[1]);
  std::optional<Painted> painted;
  std::string line;
  pollfd pfd{fds[0], POLLIN, 0};
  while (pid > 0 && !painted) {
    const int left = kPaintTimeoutMs - static_cast<int>(ms_since(start));
    if (left <= 0 || poll(&pfd, 1, left) <= 0) break;
    char buf[512];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !painted; ++i) {
      if (buf[i] != '\n') {
        line += buf[i];
        continue;
      }
      if (line.rfind("Page ready: ", 0) == 0) painted = Painted{ms_since(start), line.substr(12)};
      line.clear();
    }
  }
  close(fds[0]);
  tcg::bench::stop(pid);
  return painted;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path self = fs::canonical("/proc/self/exe");
  std::string bin =
      argc > 1 && *argv[1] ? argv[1] : (self.parent_path().parent_path() / "src/shell/tallowmere").string();
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  fs::path root = fs::temp_directory_path() / ("tallowmere-bench-startup-" + std::to_string(getpid()));

  std::vector<double> fresh, migrated;
  for (int i = 0; i < runs; ++i) {
    fs::path dir = root / ("fresh-" + std::to_string(i));
    fresh.push_back(run_invoke(bin, dir));
    migrated.push_back(run_invoke(bin, dir));
  }
  std::printf("start-up to first answered command (%s invoke)\n", bin.c_str());
  report("fresh data folder", fresh);
  report("migrated database", migrated);
  // The yardstick: the sqlite3 shell opening the same migrated file and running one query.
  const fs::path db = root / "fresh-0" / "tallowmere.db";
  std::vector<double> shell;
  for (int i = 0; i < runs; ++i)
    shell.push_back(run_to_end({"sqlite3", db.string(), "SELECT value FROM app_settings WHERE key = 'currency'"}));
  report("yardstick: sqlite3, one query", shell);
  std::printf("%-30s %8.2fx   (goal 1.5x)\n", "invoke / sqlite3", median_of(migrated) / median_of(shell));

  // A new process's first search on the generated catalogue: each run a new process, each a new name.
  const fs::path catalogue = root / "catalogue";
  run_invoke(bin, catalogue);
  seed_catalogue(catalogue);
  const char* words[] = {"dragon", "serra", "goblin", "shadow", "crypt", "sphinx", "ember", "titan"};
  std::vector<double> first_search, first_short, shell_search;
  for (int i = 0; i < runs; ++i) {
    const std::string word = words[i % std::size(words)];
    first_search.push_back(run_invoke(bin, catalogue, "search_cards", "{\"query\":{\"text\":\"" + word + "\"}}"));
    first_short.push_back(run_invoke(bin, catalogue, "search_cards", "{\"query\":{\"text\":\"of\"}}"));
    shell_search.push_back(
        run_to_end({"sqlite3", (catalogue / "tallowmere.db").string(),
                    "SELECT COUNT(*) FROM cards WHERE game = 'mtg' AND name LIKE '%" + word + "%'"}));
  }
  std::printf("a new process's first search, generated catalogue\n");
  report("invoke search_cards, a name", first_search);
  report("invoke search_cards \"of\"", first_short);
  report("yardstick: sqlite3, name LIKE", shell_search);

  auto display = VirtualDisplay::start();
  if (!display) {
    std::printf("window: skipped (Xvfb did not start)\n");
  } else {
    const int window_runs = std::clamp(runs / 3, 3, 6);
    const std::string minimal = (self.parent_path() / "minimal-page").string();
    struct Timed {
      std::optional<Painted> first;
      std::vector<double> later;
    };
    // The program and the minimal page take turns, so a change of the machine's load touches both.
    Timed program, yardstick;
    for (int i = 0; i < window_runs; ++i) {
      for (Timed* t : {&program, &yardstick}) {
        const bool is_program = t == &program;
        auto painted = is_program
                           ? run_window({bin}, catalogue, display->name)
                           : run_window({minimal, (root / "minimal-profile").string()}, catalogue, display->name);
        if (!painted) {
          std::printf("window: %s painted no page within %d s\n", is_program ? bin.c_str() : minimal.c_str(),
                      kPaintTimeoutMs / 1000);
          continue;
        }
        if (!t->first) t->first = painted;
        else t->later.push_back(painted->ms);
      }
    }
    if (program.first) {
      std::printf("start-up to the window's first painted page, \"%s\" (Xvfb %s, generated catalogue)\n",
                  program.first->page.c_str(), display->name.c_str());
      std::printf("%-30s %8.2f ms   (a new web profile)\n", "first start", program.first->ms);
      if (!program.later.empty()) report("later starts", program.later);
    }
    if (yardstick.first) {
      std::printf("yardstick: %s\n", minimal.c_str());
      std::printf("%-30s %8.2f ms   (a new web profile)\n", "first start", yardstick.first->ms);
      if (!yardstick.later.empty()) report("later starts", yardstick.later);
    }
    if (!program.later.empty() && !yardstick.later.empty())
      std::printf("%-30s %8.2fx   (goal 1.3x)\n", "window / minimal page, later",
                  median_of(program.later) / median_of(yardstick.later));
  }
  fs::remove_all(root);
}
