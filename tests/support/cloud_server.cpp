/*
 * Runs a Node script as a child and drives it over HTTP. The constructor waits for one line of
 * JSON on the child's stdout, which holds the origin, the key and the control path. After that,
 * tokens, faults, SQL and the request log all go through control() as JSON messages, and a failed
 * one becomes an exception. The child's stdin pipe stays open as long as the object lives; closing
 * it is the signal to end.
 */
#include "support/cloud_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

#include "base/http.hpp"

extern char** environ;

namespace tcg::test {

namespace {

// Hyphens go in before digits 8, 12, 16 and 20, which makes 36 characters; index 14 is then the
// first digit of the third group, where a uuid carries its version, here 4. The generator is
// seeded once per process.
std::string random_uuid() {
  static std::mt19937_64 rng(std::random_device{}());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += hex[rng() % 16];
  }
  out[14] = '4';
  return out;
}

}  // namespace

CloudServer& CloudServer::get() {
  // Built on the first call, so a run without cloud tests starts no server. If the constructor
  // throws, the next call tries again.
  static CloudServer server;
  return server;
}

CloudServer::CloudServer() {
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  // stderr is not redirected, so the server's own messages show up in the test output.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::string node = "node", script = TALLOWMERE_CLOUD_SERVER;
  char* argv[] = {node.data(), script.data(), nullptr};
  int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // With this copy closed, a server that dies early shows up as end of file instead of using up
  // the whole wait.
  close(out_pipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("cannot start node: ") + std::strerror(rc));
  // The server ends when this pipe closes, so it never outlives the tests.
  stdin_fd_ = in_pipe[1];
  std::string line;
  char buffer[4096];
  // One deadline covers all reads together: if the first chunk comes after 30 seconds, 60 remain
  // for the rest of the line.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{out_pipe[0], POLLIN, 0};
    ssize_t n = left.count() > 0 && poll(&fd, 1, static_cast<int>(left.count())) > 0
                    ? read(out_pipe[0], buffer, sizeof buffer)
                    : 0;
    if (n <= 0) {
      close(out_pipe[0]);
      throw std::runtime_error(
          "the cloud test server did not start (see its message above; scripts/setup installs "
          "PostgreSQL 15 and PostgREST): " +
          line);
    }
    line.append(buffer, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  // Only the text before the first line end is parsed; anything read after it is dropped.
  Json info = Json::parse(line.substr(0, line.find('\n')));
  origin_ = info["origin"].get<std::string>();
  anon_key_ = info["anonKey"].get<std::string>();
  control_ = info["control"].get<std::string>();
}

CloudServer::~CloudServer() {
  // Has to come before the wait: no signal is sent, so with the pipe still open waitpid would
  // block on a server that keeps running.
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Both a failed transfer and any status other than 200 throw, so callers can index the reply
// directly. The call blocks for up to 30 seconds.
Json CloudServer::control(const Json& message) {
  http::Request r;
  r.url = origin_ + control_;
  r.method = "POST";
  r.body = message.dump();
  r.headers = {{"Content-Type", "application/json"}};
  r.total_timeout = std::chrono::milliseconds(30000);
  auto response = http::fetch(r);
  if (!response.ok()) throw std::runtime_error("cloud control: " + response.error().display());
  if (response->status != 200) throw std::runtime_error("cloud control: " + response->body);
  return Json::parse(response->body);
}

std::string CloudServer::new_user() {
  std::string user = random_uuid();
  // The token itself is discarded; the call is made for its effect on the server, as no other
  // message announces the new id.
  token(user);
  return user;
}
std::string CloudServer::token(const std::string& user, int expires_in) {
  return control({{"op", "token"}, {"sub", user}, {"expiresIn", expires_in}})["token"].get<std::string>();
}
void CloudServer::inject(const Json& fault) { control({{"op", "inject"}, {"fault", fault}}); }
void CloudServer::clear_faults() { control({{"op", "clear_faults"}}); }
std::string CloudServer::sql(const std::string& text) {
  return control({{"op", "sql"}, {"text", text}})["output"].get<std::string>();
}
Json CloudServer::requests() { return control({{"op", "requests"}})["requests"]; }
void CloudServer::clear_requests() { control({{"op", "clear_requests"}}); }
void CloudServer::release() { control({{"op", "release"}}); }
// Fetches the whole log about every 10 ms, so the predicate sees the same entries repeatedly.
// Requests logged before the call match too; use clear_requests() first to wait for a new one. The
// log is read before the deadline is checked, so even a limit of 0 looks once.
bool CloudServer::wait_for_request(const std::function<bool(const Json&)>& predicate, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    for (const auto& r : requests())
      if (predicate(r)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Starts the server if no test has yet, and signs a new token on each call with the default
// lifetime of 3600.
cloud::CloudAccess cloud_access(const std::string& user) {
  auto& server = CloudServer::get();
  return {server.origin(), server.anon_key(), server.token(user), user};
}

}  // namespace tcg::test
