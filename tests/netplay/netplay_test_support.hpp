#pragma once
// What the remote-play tests share: a started program whose session hosts on any free port, advertises
// 127.0.0.1 and has short time limits; waiting on its status and events with a deadline; and a raw
// peer speaking bytes over loopback TCP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "netplay/session.hpp"
#include "support/test_app.hpp"

namespace tcg::test {

using namespace std::chrono_literals;

// Polls `ready` until it holds or `limit` passes.
inline bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline NetplayOptions fast_options() {
  NetplayOptions o = NetplayOptions::from_build();
  o.lan_port = 0;
  o.lan_probe_address = "127.0.0.1";
  o.connect_timeout = 2000ms;
  o.relay_open_timeout = 2000ms;
  o.relay_answer_timeout = 3000ms;
  o.send_timeout = 300ms;
  o.parting_timeout = 200ms;
  return o;
}

class NetApp : public TestApp {
 public:
  NetApp() { net().set_options(fast_options()); }
  // The session's options as `edit` changes them, the rest kept.
  template <class Edit>
  void edit_options(Edit&& edit) {
    NetplayOptions o = net().options();
    edit(o);
    net().set_options(o);
  }
  Json status() { return ok("netplay_status"); }
  std::string status_text() { return status()["status"].get<std::string>(); }
  std::vector<std::string> log_texts() {
    std::vector<std::string> out;
    const Json s = status();  // kept: the loop must not run over a member of a temporary
    for (const auto& e : s["log"]) out.push_back(e["text"].get<std::string>());
    return out;
  }
  std::string last_log() {
    auto log = log_texts();
    return log.empty() ? "" : log.back();
  }
  bool log_has(const std::string& text) {
    for (const auto& t : log_texts())
      if (t == text) return true;
    return false;
  }
  bool wait_log(const std::string& text, std::chrono::milliseconds limit = 5000ms) {
    return eventually([&] { return log_has(text); }, limit);
  }
  bool wait_state(const std::string& s, std::chrono::milliseconds limit = 5000ms) {
    return eventually([&] { return status_text() == s; }, limit);
  }
  std::vector<Json> events(const std::string& name) {
    std::vector<Json> out;
    for (auto& [event, payload] : handle().events())
      if (event == name) out.push_back(payload);
    return out;
  }
  // Inserts a deck of `cards` (printing id, quantity) and returns its id.
  int64_t add_deck(const std::string& name, const std::vector<std::pair<std::string, int>>& cards);
};

inline int64_t NetApp::add_deck(const std::string& name, const std::vector<std::pair<std::string, int>>& cards) {
  auto db = TestApp::state().db.lock();
  EXPECT_TRUE(db.ok());
  db::Connection& conn = **db;
  EXPECT_TRUE(conn.exec("INSERT INTO decks (name, format, created_at, updated_at) VALUES ('" + name +
                        "', 'modern', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')")
                  .ok());
  const int64_t id = conn.last_insert_rowid();
  for (const auto& [printing, qty] : cards) {
    EXPECT_TRUE(conn.exec("INSERT INTO deck_cards (deck_id, scryfall_id, quantity) VALUES (" + std::to_string(id) +
                          ", '" + printing + "', " + std::to_string(qty) + ")")
                    .ok());
  }
  return id;
}

// A TCP connection on loopback that the test drives byte by byte.
class RawPeer {
 public:
  explicit RawPeer(int fd) : fd_(fd) {}
  static RawPeer connect_to(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return RawPeer(-1);
    }
    return RawPeer(fd);
  }
  RawPeer(RawPeer&& o) noexcept : fd_(o.fd_), pending_(std::move(o.pending_)), ended_(o.ended_) { o.fd_ = -1; }
  RawPeer& operator=(RawPeer&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      pending_ = std::move(o.pending_);
      ended_ = o.ended_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void end_writing() { ::shutdown(fd_, SHUT_WR); }
  // The next line without its "\n"; nothing when the stream ended or the limit passed.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }
  // Whether the other side ends the stream before the limit (lines still unread are dropped).
  bool sees_end(std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fill(deadline)) pending_.clear();
    return ended_;
  }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    if (ended_) return false;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[65536];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string pending_;
  bool ended_ = false;
};

// The port part of "ip:port".
inline uint16_t port_of(const std::string& address) {
  return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

// A socket listening on a free loopback port with room for `backlog` waiting connections; sets `port`.
inline int loopback_listener(int backlog, uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::listen(fd, backlog), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A port that was free a moment ago and has nothing listening on it now.
inline uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace tcg::test
