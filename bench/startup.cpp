// Prints the time from process start to the first answered command, on a fresh data folder (the full
// schema is created) and on an already migrated one, running the real program: `tallowmere invoke`.
// Then, under a virtual X display (Xvfb), the time from starting `tallowmere` to the window's first
// painted page (the program starts its window program, WebKit starts its own processes, the start page
// asks for its data and paints it; the page reports that, named, on the program's standard output when
// TALLOWMERE_REPORT_READY is set), on a data folder holding a small catalogue.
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
#include "db/derived_tables.hpp"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPaintTimeoutMs = 120000;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The environment of this process with `set` replacing the variables of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& set) {
  std::vector<std::string> env = set;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& s : set) replaced = replaced || entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts `args` with the environment; its standard output goes to `stdout_fd` (or /dev/null when
// negative), its standard error to /dev/null.
pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int stdout_fd = -1) {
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

double run_invoke(const std::string& bin, const fs::path& data_dir) {
  auto start = Clock::now();
  pid_t pid = spawn({bin, "invoke", "get_all_settings"}, environment_with({"TALLOWMERE_DATA_DIR=" + data_dir.string()}));
  if (pid < 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = ms_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the program failed (status %d)\n", status);
    std::exit(1);
  }
  return ms;
}

void report(const char* label, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-30s median %8.2f ms   min %8.2f ms   max %8.2f ms   (%zu runs)\n", label, ms[ms.size() / 2],
              ms.front(), ms.back(), ms.size());
}

// A virtual X display for the window runs; stopped with the object.
struct VirtualDisplay {
  pid_t pid = -1;
  std::string name;  // ":N"

  static std::optional<VirtualDisplay> start() {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    VirtualDisplay d;
    d.pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                  environment_with({}));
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
  VirtualDisplay() = default;
  VirtualDisplay(VirtualDisplay&& o) noexcept : pid(o.pid), name(std::move(o.name)) { o.pid = -1; }
  ~VirtualDisplay() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// A catalogue the Cards page opens on: 300 cards, one printing each, with prices.
void seed_catalogue(const fs::path& data_dir) {
  auto conn = tcg::db::open_connection(data_dir / "tallowmere.db");
  if (!conn.ok()) {
    std::fprintf(stderr, "seed: %s\n", conn.error().display().c_str());
    std::exit(1);
  }
  const char* seed = R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
    INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords,
                       legalities, game)
    SELECT printf('o%d', i), printf('Bench Card %03d', i), '{2}{U}', 3, 'Creature — Human Wizard', 'Flying',
           '["U"]', '["U"]', '[]', '{"modern":"legal"}', 'mtg' FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity,
                                released_at, finishes, game)
    SELECT printf('p%d', i), printf('o%d', i), printf('Bench Card %03d', i), 'bch', 'Bench Set', i, 'common',
           '2024-01-01', '["nonfoil"]', 'mtg' FROM n;
    INSERT INTO prices (scryfall_id, usd, eur) SELECT scryfall_id, 1.5, 1.25 FROM card_printings;
    INSERT INTO sets (code, name, released_at, game) VALUES ('bch', 'Bench Set', '2024-01-01', 'mtg');
    INSERT OR REPLACE INTO app_settings (key, value) VALUES ('auto_sync', 'false');
  )sql";
  tcg::Status s = conn->exec(seed);
  if (s.ok()) s = tcg::db::rebuild_default_printing(*conn);
  if (s.ok()) (void)tcg::db::rebuild_oracle_price_fallback(*conn);  // the page shows the cards without it
  if (!s.ok()) {
    std::fprintf(stderr, "seed: %s\n", s.error().display().c_str());
    std::exit(1);
  }
}

struct Painted {
  double ms;
  std::string page;
};

// Starts the program with a display and waits for the window's report of its first painted page.
std::optional<Painted> run_window(const std::string& bin, const fs::path& data_dir, const std::string& display) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  auto start = Clock::now();
  pid_t pid = spawn({bin}, environment_with({"TALLOWMERE_DATA_DIR=" + data_dir.string(), "DISPLAY=" + display,
                                             "TALLOWMERE_REPORT_READY=1"}),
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
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return painted;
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
    fresh.push_back(run_invoke(bin, dir));
    migrated.push_back(run_invoke(bin, dir));
  }
  std::printf("start-up to first answered command (%s invoke)\n", bin.c_str());
  report("fresh data folder", fresh);
  report("migrated database", migrated);

  auto display = VirtualDisplay::start();
  if (!display) {
    std::printf("window: skipped (Xvfb did not start)\n");
  } else {
    const fs::path dir = root / "window";
    run_invoke(bin, dir);
    seed_catalogue(dir);
    const int window_runs = std::clamp(runs / 3, 3, 6);
    std::vector<double> later;
    std::optional<Painted> first;
    for (int i = 0; i < window_runs; ++i) {
      auto painted = run_window(bin, dir, display->name);
      if (!painted) {
        std::printf("window: no page painted within %d s\n", kPaintTimeoutMs / 1000);
        break;
      }
      if (i == 0) first = painted;
      else later.push_back(painted->ms);
    }
    if (first) {
      std::printf("start-up to the window's first painted page, \"%s\" (Xvfb %s, 300 cards)\n", first->page.c_str(),
                  display->name.c_str());
      std::printf("%-30s %8.2f ms   (a new web profile)\n", "first start", first->ms);
      if (!later.empty()) report("later starts", later);
    }
  }
  fs::remove_all(root);
}
