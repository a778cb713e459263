// Prints the time of one command call over the loopback server (`tallowmere --serve`) as the page
// makes it: a small POST /ipc/invoke and its reply, on one kept-alive connection, and for comparison
// on a new connection per call. A reply that waits for the peer's delayed acknowledgement shows as
// tens of milliseconds per kept-alive call.
//   loopback [path/to/tallowmere] [calls]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/serve_client.hpp"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using namespace tcg::bench;

namespace {

void report(const char* label, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-28s median %8.3f ms   p95 %8.3f ms   min %8.3f ms   max %8.3f ms   (%zu calls)\n", label,
              ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.front(), ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string bin = argc > 1 && *argv[1] ? argv[1] : default_program();
  int calls = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
  fs::path dir = fs::temp_directory_path() / ("tallowmere-bench-loopback-" + std::to_string(getpid()));
  ServedProgram p = start_served(bin, dir);

  const std::string body = R"({"cmd":"get_all_settings","args":{}})";
  auto request = [&](bool keep) { return invoke_request(p, body, keep); };
  auto timed = [](auto&& call) {
    auto t = SteadyClock::now();
    call();
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
  };

  std::vector<double> kept, fresh;
  int fd = connect_loopback(p.port);
  const std::string keep_request = request(true);
  round_trip(fd, keep_request);  // warm-up
  for (int i = 0; i < calls; ++i) kept.push_back(timed([&] { round_trip(fd, keep_request); }));
  close(fd);
  const std::string close_request = request(false);
  for (int i = 0; i < calls; ++i)
    fresh.push_back(timed([&] {
      int c = connect_loopback(p.port);
      round_trip(c, close_request);
      close(c);
    }));

  std::printf("one command call over the loopback server (%s)\n", bin.c_str());
  report("kept-alive connection", kept);
  report("new connection per call", fresh);
  stop_served(p);
  fs::remove_all(dir);
}
