/*
 * Runs the program as a child process and talks HTTP to it over 127.0.0.1. start_served yields the
 * port and token that connect_loopback and invoke_request need, round_trip carries one request and
 * its reply at a time, and stop_served ends the child. Failures found on the way go to fail, which
 * exits, so callers get no error value to check.
 */
#include "support/serve_client.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <vector>

extern char** environ;

namespace tcg::bench {

namespace {
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "loopback: %s\n", what.c_str());
  std::exit(1);
}
}  // namespace

std::string default_program() {
  // Two levels up from the running file: build/bench/x leads to build/src/shell/tallowmere.
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  return (self.parent_path().parent_path() / "src/shell/tallowmere").string();
}

ServedProgram start_served(const std::string& bin, const std::filesystem::path& data_dir, int wait_s) {
  int out[2];
  if (pipe(out) != 0) fail("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // An inherited variable of this name is left out below, so the child sees only this value.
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
  ServedProgram p;
  if (posix_spawn(&p.pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) fail("cannot start " + bin);
  posix_spawn_file_actions_destroy(&fa);
  // The bench gives up its write end so that read returns 0 when the child ends.
  close(out[1]);
  std::string text;
  const std::regex line(R"(Serving on http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)\n)");
  std::smatch m;
  char buf[512];
  // The line may arrive in pieces, so the text is gathered and searched again after each read; the
  // newline in the pattern keeps a half-received token from matching. `wait_s` limits each
  // silence, not the whole wait.
  while (!std::regex_search(text, m, line)) {
    pollfd pfd{out[0], POLLIN, 0};
    if (poll(&pfd, 1, wait_s * 1000) <= 0) fail("no \"Serving on\" line");
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) fail("the program ended before serving");
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  p.port = std::stoi(m[1]);
  p.token = m[2];
  return p;
}

void stop_served(ServedProgram& program) {
  if (program.pid <= 0) return;
  kill(program.pid, SIGTERM);
  waitpid(program.pid, nullptr, 0);
  // A second call then finds nothing to stop.
  program.pid = 0;
}

int connect_loopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) fail("cannot connect");
  return fd;
}

std::string invoke_request(const ServedProgram& p, const std::string& body, bool keep) {
  return "POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port) +
         "\r\nX-Tallowmere-Token: " + p.token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         (keep ? "\r\n" : "\r\nConnection: close\r\n") + "\r\n" + body;
}

std::string round_trip(int fd, const std::string& request) {
  // MSG_NOSIGNAL turns a closed peer into an error that fail can report; without it SIGPIPE would
  // by default end the bench with no message.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) fail("send");
  std::string got;
  std::vector<char> buf(1 << 16);
  // npos stands for a head not yet complete. With the blank line found at 96 and a length of 20,
  // the body starts at 100 and the reply is whole at 120 bytes.
  size_t want = std::string::npos;
  size_t body_at = 0;
  while (got.size() < want) {
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) fail("the connection ended before the reply");
    got.append(buf.data(), static_cast<size_t>(n));
    if (want != std::string::npos) continue;  // the head is read: only the body's length counts now
    size_t end = got.find("\r\n\r\n");
    if (end != std::string::npos) {
      // The header has to be spelled exactly so and lie within the head, not the body; 16 is its
      // length with colon and space.
      size_t at = got.find("Content-Length: ");
      if (at == std::string::npos || at > end) fail("reply without Content-Length");
      body_at = end + 4;
      want = body_at + std::stoul(got.substr(at + 16));
    }
  }
  if (got.rfind("HTTP/1.1 200", 0) != 0) fail("reply " + got.substr(0, 40));
  return got.substr(body_at);
}

}  // namespace tcg::bench
