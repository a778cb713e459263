// Prints the time of one command call over the loopback server (`tallowmere --serve`) as the page
// makes it: a small POST /ipc/invoke and its reply, on one kept-alive connection, and for comparison
// on a new connection per call. A reply that waits for the peer's delayed acknowledgement shows as
// tens of milliseconds per kept-alive call.
//   loopback [path/to/tallowmere] [calls]
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "loopback bench: %s\n", what.c_str());
  std::exit(1);
}

struct Program {
  pid_t pid = 0;
  int port = 0;
  std::string token;
};

// Starts `bin --serve --port 0` on `data_dir` and reads its "Serving on" line.
Program start(const std::string& bin, const fs::path& data_dir) {
  int out[2];
  if (pipe(out) != 0) fail("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env_strings = {"TALLOWMERE_DATA_DIR=" + data_dir.string()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TALLOWMERE_DATA_DIR=", 0) != 0) env_strings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {bin, "--serve", "--port", "0"};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  Program p;
  if (posix_spawn(&p.pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) fail("cannot start " + bin);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string text;
  const std::regex line(R"(Serving on http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)\n)");
  std::smatch m;
  char buf[512];
  while (!std::regex_search(text, m, line)) {
    pollfd pfd{out[0], POLLIN, 0};
    if (poll(&pfd, 1, 20000) <= 0) fail("no \"Serving on\" line");
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) fail("the program ended before serving");
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  p.port = std::stoi(m[1]);
  p.token = m[2];
  return p;
}

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) fail("cannot connect");
  return fd;
}

// Sends one request and reads its whole reply (headers and Content-Length body).
void round_trip(int fd, const std::string& request) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) fail("send");
  std::string got;
  char buf[16384];
  size_t want = std::string::npos;
  while (got.size() < want) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) fail("the connection ended before the reply");
    got.append(buf, static_cast<size_t>(n));
    size_t end = got.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos) {
      size_t at = got.find("Content-Length: ");
      if (at == std::string::npos || at > end) fail("reply without Content-Length");
      want = end + 4 + std::stoul(got.substr(at + 16));
    }
  }
  if (got.rfind("HTTP/1.1 200", 0) != 0) fail("reply " + got.substr(0, 40));
}

void report(const char* label, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-28s median %8.3f ms   p95 %8.3f ms   min %8.3f ms   max %8.3f ms   (%zu calls)\n", label,
              ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.front(), ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path self = fs::canonical("/proc/self/exe");
  std::string bin = argc > 1 && *argv[1] ? argv[1] : (self.parent_path().parent_path() / "src/shell/tallowmere").string();
  int calls = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
  fs::path dir = fs::temp_directory_path() / ("tallowmere-bench-loopback-" + std::to_string(getpid()));
  Program p = start(bin, dir);

  const std::string body = R"({"cmd":"get_all_settings","args":{}})";
  auto request = [&](bool keep) {
    return "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port) + "\r\nX-Tallowmere-Token: " +
           p.token + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           (keep ? "\r\n" : "\r\nConnection: close\r\n") + "\r\n" + body;
  };
  auto timed = [](auto&& call) {
    auto t = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  };

  std::vector<double> kept, fresh;
  int fd = connect_to(p.port);
  const std::string keep_request = request(true);
  round_trip(fd, keep_request);  // warm-up
  for (int i = 0; i < calls; ++i) kept.push_back(timed([&] { round_trip(fd, keep_request); }));
  close(fd);
  const std::string close_request = request(false);
  for (int i = 0; i < calls; ++i)
    fresh.push_back(timed([&] {
      int c = connect_to(p.port);
      round_trip(c, close_request);
      close(c);
    }));

  std::printf("one command call over the loopback server (%s)\n", bin.c_str());
  report("kept-alive connection", kept);
  report("new connection per call", fresh);
  kill(p.pid, SIGTERM);
  waitpid(p.pid, nullptr, 0);
  fs::remove_all(dir);
}
