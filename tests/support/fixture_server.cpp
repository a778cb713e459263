/*
 * Runs an HTTP server on a background thread and answers requests from tables that the test thread
 * fills in. A request is recorded under its path, then waits while that path is held, and is then
 * looked up, first among exact replies and then in mounted folders. One mutex guards the tables,
 * and one condition variable wakes held requests, stalled bodies and waiting tests. The
 * constructors bind the port before the thread starts; the destructor wakes the waiters before it
 * joins that thread.
 */
#include "support/fixture_server.hpp"

#include <httplib.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sstream>
#include <thread>

namespace tcg::test {

std::filesystem::path fixtures_dir() { return std::filesystem::path(TALLOWMERE_FIXTURES_DIR); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing sample fails the test at once, naming it, instead of serving an empty body.
  if (!in) throw std::runtime_error("test file missing or unreadable: " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

FixtureReply FixtureReply::file(const std::filesystem::path& path) {
  FixtureReply r;
  r.body = read_file(path);
  return r;
}

struct FixtureServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  // Signalled on stopping, on every request and on every release.
  mutable std::condition_variable changed;
  bool stopping = false;
  std::set<std::string> held;
  std::map<std::string, FixtureReply> replies;
  // Searched in the order they were added, so when two mounts match a path, the earlier one that
  // has the file answers.
  std::vector<std::pair<std::string, std::filesystem::path>> mounts;
  std::map<std::string, int> counts;
  std::map<std::string, httplib::Headers> last_headers;
  std::map<std::string, std::string> last_queries;
  std::map<std::string, std::string> last_bodies;

  Impl() {
    // One handler takes all four methods, so replies and counts depend on the path and not on the
    // method.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    // A connection closes after one request, so an idle client does not keep a worker busy between
    // requests.
    server.set_keep_alive_max_count(1);
  }

  // Sleeps up to `d`, returning early when the server is being stopped.
  void pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    // The predicate matters: requests and releases signal the same condition variable, and without
    // it they would end the stall early.
    changed.wait_for(lock, d, [&] { return stopping; });
  }

  // Returns a copy, so a test may replace or remove the reply while the old body is still being
  // sent. With "/api" mounted, "/api/sets/a.json" leaves "/sets/a.json", which becomes
  // "sets/a.json" below the folder.
  std::optional<FixtureReply> find(const std::string& path) {
    std::lock_guard lock(mu);
    if (auto it = replies.find(path); it != replies.end()) return it->second;
    for (const auto& [prefix, dir] : mounts) {
      if (path.rfind(prefix, 0) != 0) continue;
      std::string rel = path.substr(prefix.size());
      while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
      // Ends the whole search with a 404; later mounts are not tried.
      if (rel.find("..") != std::string::npos) return std::nullopt;
      auto file = dir / rel;
      if (std::filesystem::is_regular_file(file)) return FixtureReply::file(file);
    }
    return std::nullopt;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    {
      // Recording comes before the hold, so wait_for_requests() can return while the client is
      // still waiting for its answer.
      std::lock_guard lock(mu);
      counts[req.path] += 1;
      last_headers[req.path] = req.headers;
      std::string query;
      // Rebuilt from the parsed parameters, which are decoded and sorted by key: "?b=2&a=1" is
      // kept as "a=1&b=2".
      for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
      last_queries[req.path] = query;
      last_bodies[req.path] = req.body;
    }
    changed.notify_all();
    {
      std::unique_lock lock(mu);
      // Stopping ends the wait too, or the destructor would hang on a held request. The lookup
      // comes after it, so a reply set during the hold is the one sent.
      changed.wait(lock, [&] { return stopping || !held.count(req.path); });
    }
    auto found = find(req.path);
    if (!found) {
      res.status = 404;
      res.set_content(R"({"error":"not found"})", "application/json");
      return;
    }
    // The content providers below run after handle() has returned; their shared pointer keeps the
    // body alive until then.
    auto reply = std::make_shared<FixtureReply>(std::move(*found));
    for (const auto& [k, v] : reply->headers) res.set_header(k, v);
    if (!reply->redirect_to.empty()) {
      // A status of 301 is kept (301 / 100 is 3), while the default 200 becomes 302.
      res.set_redirect(reply->redirect_to, reply->status / 100 == 3 ? reply->status : 302);
      return;
    }
    res.status = reply->status;
    // Tests whether cut_after is set, not its value: a cut after 0 bytes still takes the provider
    // path.
    const bool plain = !reply->chunked && !reply->cut_after && reply->stall.count() == 0;
    if (plain) {
      res.set_content(reply->body, reply->content_type);
      return;
    }
    if (reply->chunked) {
      // The result of write_body() is not used here: done() ends the chunked stream, so a cut body
      // arrives as a shorter but complete one.
      res.set_chunked_content_provider(reply->content_type, [this, reply](size_t offset, httplib::DataSink& sink) {
        write_body(*reply, sink);
        sink.done();
        return true;
      });
      return;
    }
    res.set_content_provider(reply->body.size(), reply->content_type,
                             [this, reply](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call writes everything there is to send, so a call at a
                               // later offset has nothing to add.
                               if (offset != 0) return false;
                               // false closes the connection: the announced length is never met
                               return write_body(*reply, sink);
                             });
  }

  // Writes the body with its stall and cut; false when it was cut short.
  bool write_body(const FixtureReply& reply, httplib::DataSink& sink) {
    std::string_view body = reply.body;
    size_t limit = reply.cut_after ? std::min(*reply.cut_after, body.size()) : body.size();
    size_t first = reply.stall.count() > 0 ? std::min(reply.stall_after, limit) : limit;
    if (first > 0) sink.write(body.data(), first);
    if (reply.stall.count() > 0) {
      pause(reply.stall);
      if (limit > first) sink.write(body.data() + first, limit - first);
    }
    return limit == body.size();
  }
};

// Returns once the server is running, because stop() has no effect on a server that is not yet
// running and the join would then hang.
void FixtureServer::listen() {
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FixtureServer::FixtureServer() : impl_(std::make_unique<Impl>()) {
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  listen();
}

FixtureServer::FixtureServer(int port) : impl_(std::make_unique<Impl>()) {
  // The library's default also sets SO_REUSEPORT, which would let a second process listen on the same
  // port and receive part of the requests meant for this one.
  impl_->server.set_socket_options([](int sock) {
    // SO_REUSEADDR lets the bind succeed while old connections of an earlier server on this port
    // linger in TIME_WAIT.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!impl_->server.bind_to_port("127.0.0.1", port)) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Thrown before listen() starts the thread, so there is nothing to join when construction
      // fails.
      throw std::runtime_error("fixture server: port " + std::to_string(port) + " stays taken");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  impl_->port = port;
  listen();
}

FixtureServer::~FixtureServer() {
  {
    // Set under the mutex so that a waiter between its check and its sleep cannot miss the signal.
    // Held and stalled handlers must end first, since the listening thread waits for its workers
    // before it returns.
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FixtureServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FixtureServer::serve(std::string path, FixtureReply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->replies[std::move(path)] = std::move(reply);
}

void FixtureServer::mount(std::string prefix, std::filesystem::path dir) {
  if (!std::filesystem::is_directory(dir)) throw std::runtime_error("test folder missing: " + dir.string());
  std::lock_guard lock(impl_->mu);
  impl_->mounts.emplace_back(std::move(prefix), std::move(dir));
}

// A mount that covers the path can answer it again afterwards.
void FixtureServer::remove(const std::string& path) {
  std::lock_guard lock(impl_->mu);
  impl_->replies.erase(path);
}

int FixtureServer::requests(const std::string& path) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}

void FixtureServer::hold(const std::string& path) {
  std::lock_guard lock(impl_->mu);
  impl_->held.insert(path);
}

void FixtureServer::release(const std::string& path) {
  {
    std::lock_guard lock(impl_->mu);
    impl_->held.erase(path);
  }
  // Wakes all waiters; those whose own path is still held go back to sleep.
  impl_->changed.notify_all();
}

void FixtureServer::wait_for_requests(const std::string& path, int count) const {
  std::unique_lock lock(impl_->mu);
  // Compares the total since the server started, so it returns at once when the count was reached
  // before the call.
  auto seen = [&] {
    auto it = impl_->counts.find(path);
    return it != impl_->counts.end() && it->second >= count;
  };
  if (!impl_->changed.wait_for(lock, std::chrono::minutes(1), seen)) {
    throw std::runtime_error("fixture server: no request to " + path);
  }
}

std::string FixtureServer::last_header(const std::string& path, const std::string& name) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->last_headers.find(path);
  if (it == impl_->last_headers.end()) return {};
  // The library compares header names without regard to case.
  auto h = it->second.find(name);
  return h == it->second.end() ? std::string() : h->second;
}

std::string FixtureServer::last_query(const std::string& path) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->last_queries.find(path);
  return it == impl_->last_queries.end() ? std::string() : it->second;
}

std::string FixtureServer::last_body(const std::string& path) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->last_bodies.find(path);
  return it == impl_->last_bodies.end() ? std::string() : it->second;
}

}  // namespace tcg::test
