#pragma once
// The one loopback server of the tests: cpp-httplib on 127.0.0.1 at an ephemeral port (or a fixed one),
// running in the test process. It stands in for every outside service: it serves files and bodies by request path and
// can misbehave on purpose (any status, no Content-Length, a body cut short, a stall, a redirect).
// Thread-safe: replies may be changed while requests are served.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tcg::test {

// The published service samples kept in the repository (tests/fixtures).
std::filesystem::path fixtures_dir();
// The whole file; throws, naming the path, when it cannot be read.
std::string read_file(const std::filesystem::path& path);

struct FixtureReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Send without Content-Length (chunked transfer).
  bool chunked = false;
  // Announce the whole length but send only this many bytes, then close the connection.
  std::optional<size_t> cut_after;
  // After `stall_after` bytes of the body, wait this long before sending the rest.
  std::chrono::milliseconds stall{0};
  size_t stall_after = 0;
  // When set, answer with this Location (status 302 unless `status` is a 3xx).
  std::string redirect_to;

  static FixtureReply json(std::string body, int status = 200) {
    FixtureReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static FixtureReply file(const std::filesystem::path& path);
};

class FixtureServer {
 public:
  FixtureServer();
  // Listens on exactly this port, for a program built with fixed service addresses. The port is never
  // shared: while another process listens on it the constructor waits (up to two minutes) for it to be
  // given up, so tests of several processes that need it take turns. Throws when it stays taken.
  explicit FixtureServer(int port);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string base_url() const;
  std::string url(std::string_view path) const { return base_url() + std::string(path); }

  // Answers `path` (exact, without query) with `reply`; replaces an earlier reply for it.
  void serve(std::string path, FixtureReply reply);
  // Answers every path under `prefix` with the file at the same relative path under `dir` (404 when
  // it is missing). Exact replies win over mounts.
  void mount(std::string prefix, std::filesystem::path dir);
  // Forgets the exact reply for `path`.
  void remove(const std::string& path);

  // Requests to `path` wait, before they are answered, until release(path): a test can act while a
  // client is known to be inside that request.
  void hold(const std::string& path);
  void release(const std::string& path);

  // Requests seen for `path` so far (any method, any query).
  int requests(const std::string& path) const;
  // Waits until `path` has seen `count` requests; throws after a minute without them.
  void wait_for_requests(const std::string& path, int count) const;
  // A header of the last request to `path` ("" when none).
  std::string last_header(const std::string& path, const std::string& name) const;
  // The query string of the last request to `path` ("" when none).
  std::string last_query(const std::string& path) const;
  // The body of the last request to `path` ("" when none).
  std::string last_body(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  void listen();
};

}  // namespace tcg::test
