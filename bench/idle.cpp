// Prints what the window costs at rest: the CPU time of its process tree (the program and WebKit's
// processes, read from /proc) over a fixed time after a rest, nothing touched, under a virtual X display
// (Xvfb, software drawing), on the set-up screen (an empty catalogue), the Dashboard and the Collection
// (a collector's data, ui/e2e/collector-seed.sql). Each page three ways in the same run: as it is, with
// the desktop's "reduce animation" setting (GTK's gtk-enable-animations off, which the web view reports
// as prefers-reduced-motion: reduce: the background's animations hold still) and with the window hidden
// (unmapped, as a window manager does with a minimised window or one on another workspace). Beside them
// the yardstick: the background's two animations alone, as the style sheet declares them, on the
// minimal WebKitGTK page (bench/minimal-page), shown and hidden; and the least a frame costs the window:
// the same page painted without WebKit's compositor (as the window paints without a GPU) with nothing
// moving but one spark, placed by its style SPARK_FPS times a second (the background's clock:
// ui/src/shell/background.js).
// Then the browser face (`--serve`) in
// headless Chromium the same way (reduced motion by Chromium's flag; hidden: a headed Chromium on the
// virtual display with its window marked hidden and unmapped). The X server's own time is printed apart.
//   idle [path/to/tallowmere-fixture] [--rest SECONDS] [--measure SECONDS] [--seed FILE.sql]
// The test build (tallowmere-fixture) is wanted: it opens the Collection directly (TALLOWMERE_START_PAGE)
// and starts with the first-run tour marked as seen (TALLOWMERE_PAGE_STORAGE).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.hpp"

namespace fs = std::filesystem;
using namespace tcg::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReadyTimeoutMs = 120000;

struct Options {
  double rest = 10;
  double measure = 15;
};

// A started program whose standard output is read for a line starting with `marker`.
struct Started {
  pid_t pid = -1;
  int out = -1;  // kept open while it runs: a later line must not end it with SIGPIPE
  std::string line;

  Started() = default;
  Started(Started&& o) noexcept : pid(o.pid), out(o.out), line(std::move(o.line)) { o.pid = o.out = -1; }
  Started(const Started&) = delete;
  ~Started() {
    stop(pid);
    if (out >= 0) close(out);
  }
};

std::optional<Started> start_until(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                   const std::string& marker) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Started s;
  s.pid = spawn(args, environment_with(env), fds[1]);
  close(fds[1]);
  s.out = fds[0];
  const auto start = Clock::now();
  std::string line;
  pollfd pfd{s.out, POLLIN, 0};
  while (s.pid > 0) {
    const int left =
        kReadyTimeoutMs -
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    if (left <= 0 || poll(&pfd, 1, left) <= 0) break;
    char ch;
    if (read(s.out, &ch, 1) != 1) break;
    if (ch != '\n') {
      line += ch;
      continue;
    }
    if (line.rfind(marker, 0) == 0) {
      s.line = line;
      return s;
    }
    line.clear();
  }
  std::fprintf(stderr, "%s printed no \"%s\" line within %d s\n", args[0].c_str(), marker.c_str(),
               kReadyTimeoutMs / 1000);
  return std::nullopt;
}

void sleep_for(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

struct Spent {
  double tree;    // % of one core
  double server;  // the X server's, % of one core
};

// After `rest` seconds, the CPU of `pid`'s tree (and of the X server) over `measure` seconds.
Spent measure_at_rest(pid_t pid, pid_t x_server, const Options& o, double rest) {
  sleep_for(rest);
  const double t0 = tree_cpu_seconds(pid), x0 = tree_cpu_seconds(x_server);
  const auto start = Clock::now();
  sleep_for(o.measure);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {100 * (tree_cpu_seconds(pid) - t0) / seconds, 100 * (tree_cpu_seconds(x_server) - x0) / seconds};
}

// Hides every X window of `pid` as a window manager minimises one: marked hidden (_NET_WM_STATE_HIDDEN,
// which Chromium reads) and unmapped.
bool unmap_windows(pid_t pid, const std::string& display) {
  const std::string list =
      (fs::temp_directory_path() / ("tallowmere-idle-windows-" + std::to_string(getpid()))).string();
  const std::string cmd = "DISPLAY=" + display + " xdotool search --pid " + std::to_string(pid) + " > " + list;
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(list);
  std::string id;
  int unmapped = 0;
  while (std::getline(in, id))
    if (!id.empty() && std::system(("DISPLAY=" + display + " xprop -id " + id +
                                    " -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN && DISPLAY=" +
                                    display + " xdotool windowunmap " + id)
                                       .c_str()) == 0)
      ++unmapped;
  fs::remove(list);
  return unmapped > 0;
}

struct Row {
  std::string label;
  std::optional<Spent> running, paused, hidden;
};

std::string percent(const std::optional<Spent>& s) {
  if (!s) return "      -";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6.1f%%", s->tree);
  return buf;
}

void print_header(const char* title) {
  std::printf("%s\n  %-44s %9s %16s %9s   %s\n", title, "page", "running", "reduced motion", "hidden",
              "(X server while running)");
}

void print_row(const Row& r) {
  std::printf("  %-44s %9s %16s %9s   %s\n", r.label.c_str(), percent(r.running).c_str(), percent(r.paused).c_str(),
              percent(r.hidden).c_str(), r.running ? percent(Spent{r.running->server, 0}).c_str() : "");
  std::fflush(stdout);
}

// The background's two animations alone, as index.css declares them (dark theme), for the minimal page.
constexpr const char* kAnimationsPage = R"(<!doctype html><html><head><meta charset=utf-8><title>idle</title><style>
:root{--spark:255 194 74;--spark-glow:rgba(255,194,74,.5);--ember-glow:rgba(255,122,69,.5);--heat-opacity:.5;--ember-opacity:.85}
html,body{height:100%}
body{margin:0;overflow:hidden;background-color:rgb(11 14 20);background-attachment:fixed;background-image:
radial-gradient(150% 100% at 50% -20%,rgba(255,255,255,.035),transparent 42%),linear-gradient(180deg,transparent 55%,rgba(0,0,0,.34))}
body::before{content:"";position:fixed;inset:0;pointer-events:none;opacity:.03;background-image:url("grain.png");background-size:160px 160px}
body::after{content:"";position:fixed;top:0;right:0;pointer-events:none;width:calc(4vw + 424px);height:calc(1vh + 288px);
background:radial-gradient(680px 460px at calc(100% - 4vw) 1vh,var(--ember-glow),transparent 62%);transform-origin:calc(100% - 50vw) 50vh;
animation:heat 7s cubic-bezier(.2,.7,.3,1) infinite alternate}
.embers{position:fixed;inset:0;pointer-events:none;overflow:hidden}
.embers i{position:absolute;bottom:-8px;width:3px;height:3px;border-radius:9999px;background:rgb(var(--spark));box-shadow:0 0 6px var(--spark-glow);opacity:0;animation:rise linear infinite}
.embers i:nth-child(1){left:12%;animation-duration:9s;animation-delay:0s}
.embers i:nth-child(2){left:29%;animation-duration:12s;animation-delay:2s}
.embers i:nth-child(3){left:47%;animation-duration:10s;animation-delay:4s}
.embers i:nth-child(4){left:66%;animation-duration:13s;animation-delay:1s}
.embers i:nth-child(5){left:82%;animation-duration:8s;animation-delay:3s}
.embers i:nth-child(6){left:92%;animation-duration:11s;animation-delay:5s}
@keyframes rise{0%{transform:translateY(0) scale(1);opacity:0}12%{opacity:var(--ember-opacity)}100%{transform:translateY(-92vh) scale(.4);opacity:0}}
@keyframes heat{from{opacity:calc(var(--heat-opacity)*.7);transform:scale(1)}to{opacity:var(--heat-opacity);transform:scale(1.06)}}
@media (prefers-reduced-motion:reduce){*,*::before,*::after{animation-duration:.01ms!important;animation-iteration-count:1!important}}
</style></head><body><div class="embers"><i></i><i></i><i></i><i></i><i></i><i></i></div>
<script>requestAnimationFrame(()=>requestAnimationFrame(()=>window.webkit.messageHandlers.ready.postMessage('painted')));</script>
</body></html>)";

// The floor of a frame: the same sheet held still, one spark (3 px) moved at the background clock's rate,
// placed by its style as the clock places the sparks without a compositor (its animation taken away).
constexpr int kSparkFps = 12;
std::string one_spark_page() {
  std::string page = kAnimationsPage;
  const std::string script =
      "<script>document.getAnimations().forEach(x=>x.pause());const s=document.querySelectorAll('.embers i')[2];"
      "s.style.animation='none';const t0=performance.now();setInterval(()=>{const p=((performance.now()-t0)/10000)%1;"
      "s.style.transform='translateY('+(-0.92*innerHeight*p)+'px) scale('+(1-0.6*p)+')';"
      "s.style.opacity=0.85*Math.min(p/0.12,(1-p)/0.88)},1000/" +
      std::to_string(kSparkFps) + ");</script>";
  page.insert(page.rfind("</body>"), script);
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path repo = self.parent_path().parent_path().parent_path();
  std::string bin = (self.parent_path().parent_path() / "src/shell/tallowmere-fixture").string();
  fs::path seed = repo / "ui/e2e/collector-seed.sql";
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rest" && i + 1 < argc) o.rest = std::atof(argv[++i]);
    else if (a == "--measure" && i + 1 < argc) o.measure = std::max(1.0, std::atof(argv[++i]));
    else if (a == "--seed" && i + 1 < argc) seed = argv[++i];
    else if (!a.empty() && a[0] != '-') bin = a;
    else {
      std::fprintf(stderr, "usage: idle [path/to/tallowmere-fixture] [--rest S] [--measure S] [--seed FILE.sql]\n");
      return 2;
    }
  }
  if (!fs::exists(seed)) {
    std::fprintf(stderr, "no collector data at %s (--seed FILE.sql)\n", seed.c_str());
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / ("tallowmere-bench-idle-" + std::to_string(getpid()));
  fs::create_directories(root);

  // The data folders: an empty catalogue (the set-up screen) and the collector's.
  const fs::path empty = root / "empty", collector = root / "collector";
  for (const fs::path& dir : {empty, collector}) {
    const std::string migrate =
        "TALLOWMERE_DATA_DIR='" + dir.string() + "' '" + bin + "' invoke get_active_game > /dev/null";
    if (std::system(migrate.c_str()) != 0) {
      std::fprintf(stderr, "%s could not create a data folder\n", bin.c_str());
      return 1;
    }
  }
  if (std::system(("sqlite3 '" + (collector / "tallowmere.db").string() + "' < '" + seed.string() + "'").c_str()) !=
      0) {
    std::fprintf(stderr, "sqlite3 could not load %s\n", seed.c_str());
    return 1;
  }
  // The desktop's "reduce animation" setting, read by GTK from its settings file.
  const fs::path still = root / "still-config";
  fs::create_directories(still / "gtk-3.0");
  std::ofstream(still / "gtk-3.0/settings.ini") << "[Settings]\ngtk-enable-animations=false\n";
  // The animations alone, with the grain tile beside them.
  const fs::path page_dir = root / "animations";
  fs::create_directories(page_dir);
  std::ofstream(page_dir / "index.html") << kAnimationsPage;
  std::ofstream(page_dir / "one-spark.html") << one_spark_page();
  std::error_code ec;
  fs::copy_file(repo / "ui/src/assets/grain.png", page_dir / "grain.png", ec);

  auto display = VirtualDisplay::start();
  if (!display) {
    std::printf("skipped: Xvfb did not start\n");
    fs::remove_all(root);
    return 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf(
      "idle CPU in %% of one core: %.0f s measured after %.0f s of rest, nothing touched (Xvfb %s, 1440 x 900)\n",
      o.measure, o.rest, display->name.c_str());

  struct Page {
    std::string label;
    fs::path data;
    std::string route;
  };
  const Page pages[] = {
      {"set-up screen (empty catalogue)", empty, "/"},
      {"Dashboard (collector)", collector, "/"},
      {"Collection (collector)", collector, "/collection"},
  };
  auto window_env = [&](const Page& p, bool reduced) {
    std::vector<std::string> env = {"TALLOWMERE_DATA_DIR=" + p.data.string(), "DISPLAY=" + display->name,
                                    "TALLOWMERE_REPORT_READY=1", "TALLOWMERE_START_PAGE=" + p.route,
                                    "TALLOWMERE_PAGE_STORAGE={\"tm_onboarded\":\"true\"}"};
    if (reduced) env.push_back("XDG_CONFIG_HOME=" + still.string());
    return env;
  };

  print_header("the window (tallowmere-fixture)");
  for (const Page& p : pages) {
    Row row;
    row.label = p.label;
    if (auto w = start_until({bin}, window_env(p, false), "Page ready: ")) {
      row.label += " [" + w->line.substr(12) + "]";
      row.running = measure_at_rest(w->pid, display->pid, o, o.rest);
      if (unmap_windows(w->pid, display->name)) row.hidden = measure_at_rest(w->pid, display->pid, o, 2);
    }
    if (auto w = start_until({bin}, window_env(p, true), "Page ready: "))
      row.paused = measure_at_rest(w->pid, display->pid, o, o.rest);
    print_row(row);
  }
  {
    Row row;
    row.label = "yardstick: the two animations alone, minimal page";
    const std::string minimal = (self.parent_path() / "minimal-page").string();
    // Painted as the window paints without a GPU (the program sets this for WebKit on such a machine).
    const std::vector<std::string> env = {"DISPLAY=" + display->name, "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"};
    if (auto w = start_until({minimal, "--page", (page_dir / "index.html").string()}, env, "Page ready: ")) {
      row.running = measure_at_rest(w->pid, display->pid, o, o.rest);
      if (unmap_windows(w->pid, display->name)) row.hidden = measure_at_rest(w->pid, display->pid, o, 2);
    }
    auto still_env = env;
    still_env.push_back("XDG_CONFIG_HOME=" + still.string());
    if (auto w = start_until({minimal, "--page", (page_dir / "index.html").string()}, still_env, "Page ready: "))
      row.paused = measure_at_rest(w->pid, display->pid, o, o.rest);
    print_row(row);
    Row floor;
    floor.label = "floor: one spark, " + std::to_string(kSparkFps) + " frames/s, no compositor";
    if (auto w = start_until({minimal, "--no-compositor", "--page", (page_dir / "one-spark.html").string()}, env,
                             "Page ready: "))
      floor.running = measure_at_rest(w->pid, display->pid, o, o.rest);
    print_row(floor);
  }

  // The browser face: the program serving each data folder, Chromium showing the page.
  print_header("the browser face (--serve) in Chromium, headless; hidden: a headed window, minimised");
  int profile = 0;
  for (const Page& p : pages) {
    Row row;
    row.label = p.label;
    auto server =
        start_until({bin, "--serve", "--port", "0"}, {"TALLOWMERE_DATA_DIR=" + p.data.string()}, "Serving on ");
    if (!server) {
      print_row(row);
      continue;
    }
    // "Serving on http://127.0.0.1:PORT/?token=T": the page's address is the route with the token.
    std::string url = server->line.substr(11);
    url.replace(url.find("/?"), 2, p.route + "?");
    auto chromium = [&](bool headless, bool reduced) {
      std::vector<std::string> args = {
          "chromium",
          "--no-sandbox",
          "--disable-gpu",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--window-size=1440,900",
          "--user-data-dir=" + (root / ("chromium-" + std::to_string(profile++))).string()};
      if (headless) args.push_back("--headless");
      if (reduced) args.push_back("--force-prefers-reduced-motion");
      args.push_back(url);
      return spawn(args, environment_with({"DISPLAY=" + display->name}));
    };
    const pid_t server_pid = server->pid;
    auto both = [&](pid_t browser, double rest) {
      // The browser's processes and the program serving it, over the same time.
      sleep_for(rest);
      const double t0 = tree_cpu_seconds(browser) + tree_cpu_seconds(server_pid), x0 = tree_cpu_seconds(display->pid);
      const auto start = Clock::now();
      sleep_for(o.measure);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      return Spent{100 * (tree_cpu_seconds(browser) + tree_cpu_seconds(server_pid) - t0) / seconds,
                   100 * (tree_cpu_seconds(display->pid) - x0) / seconds};
    };
    if (pid_t b = chromium(true, false); b > 0) {
      row.running = both(b, o.rest);
      stop(b);
    }
    if (pid_t b = chromium(true, true); b > 0) {
      row.paused = both(b, o.rest);
      stop(b);
    }
    if (pid_t b = chromium(false, false); b > 0) {
      sleep_for(o.rest);
      if (unmap_windows(b, display->name)) row.hidden = both(b, 2);
      stop(b);
    }
    print_row(row);
  }
  std::printf("goal: at most 10%% of one core running, at most 1%% hidden, on every page\n");
  display.reset();
  fs::remove_all(root);
}
