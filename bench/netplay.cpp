// Remote play: the round trip of a chat line and of a 100-card public board between two sessions, over
// the LAN link on loopback and through the test relay on loopback (median and p95 of N runs), beside
// the floor of a bare TCP ping-pong of the same line on loopback; and the size and build time of one
// "netplay://status" event with a full 500-line log.
//   netplay [runs]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netplay/lan.hpp"
#include "netplay/relay.hpp"
#include "netplay/session.hpp"
#include "relay/test_relay.hpp"

namespace {

using namespace tcg;
using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "netplay bench: %s\n", what.c_str());
  std::exit(1);
}

// Counts the status events of one session; an event of the other side's message wakes the waiter.
class CountingHandle : public AppHandle {
 public:
  void emit(std::string_view event, const Json&) override {
    if (event != "netplay://status") return;
    std::lock_guard lock(mutex_);
    ++statuses_;
    cv_.notify_all();
  }
  void spawn(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
  uint64_t count() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  bool wait_beyond(uint64_t seen, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return statuses_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t statuses_ = 0;
};

NetplayOptions loopback_options() {
  NetplayOptions o = NetplayOptions::from_build();
  o.lan_port = 0;
  o.lan_probe_address = "127.0.0.1";
  return o;
}

struct Pair {
  CountingHandle app_a, app_b;
  NetplaySession a{loopback_options()}, b{loopback_options()};
};

bool wait_connected(NetplaySession& s) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (SteadyClock::now() < deadline) {
    {
      auto lock = s.fields().lock();
      if (lock.ok() && (*lock)->state == SessionState::Connected && (*lock)->peer_name) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

struct Figures {
  double median_us, p95_us;
};
Figures figures(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 95 / 100)]};
}

// A sends `message`; B answers each message with the same one; the time until A has handled the answer.
Figures round_trips(Pair& p, const NetMessage& message, int runs) {
  std::atomic<bool> stop{false};
  // Counted before the echo starts: the first message may well arrive before the echo thread runs.
  std::thread echo([&, seen = p.app_b.count()]() mutable {
    while (!stop) {
      if (!p.app_b.wait_beyond(seen, std::chrono::milliseconds(200))) continue;
      seen = p.app_b.count();
      if (!send_to_peer(p.b, message).ok()) fail("echo send failed");
    }
  });
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    const uint64_t seen = p.app_a.count();
    const auto t0 = SteadyClock::now();
    if (!send_to_peer(p.a, message).ok()) fail("send failed");
    if (!p.app_a.wait_beyond(seen)) fail("no answer");
    us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
  }
  stop = true;
  echo.join();
  return figures(us);
}

// The floor: the same line bounced over a bare loopback TCP connection.
Figures tcp_floor(const std::string& line, int runs) {
  int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(server, 1);
  socklen_t len = sizeof a;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int peer = ::accept(server, nullptr, nullptr);
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Each side has at most one line in flight, so a read never takes bytes of the next line.
  auto read_line = [](int fd) {
    char buffer[16384];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && buffer[n - 1] != '\n') {
    }
  };
  std::thread echo([&] {
    for (int i = 0; i < runs; ++i) {
      read_line(peer);
      ::send(peer, line.data(), line.size(), MSG_NOSIGNAL);
    }
  });
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = SteadyClock::now();
    ::send(client, line.data(), line.size(), MSG_NOSIGNAL);
    read_line(client);
    us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
  }
  echo.join();
  ::close(client);
  ::close(peer);
  ::close(server);
  return figures(us);
}

PublicBoard hundred_card_board() {
  PublicBoard b{20, 7, 40, {}, {}, {}, {}};
  for (int i = 0; i < 100; ++i) {
    PublicCard c{"printing-" + std::to_string(i), "Card Name Number " + std::to_string(i), i % 3 == 0, false, i % 5};
    (i < 70 ? b.battlefield : i < 90 ? b.graveyard : b.exile).push_back(c);
  }
  return b;
}

void print(const char* what, Figures f) {
  std::printf("  %-46s median %8.1f us   p95 %8.1f us\n", what, f.median_us, f.p95_us);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  const NetMessage chat = net::Chat{"Lightning Bolt to the face, pass the turn."};
  const NetMessage board = net::Board{hundred_card_board()};
  std::printf("netplay: %d round trips each (A sends, B answers with the same message)\n", runs);
  std::printf("  message sizes: chat %zu bytes, 100-card board %zu bytes\n", write_net_message(chat).size(),
              write_net_message(board).size());
  print("floor: bare TCP ping-pong of the chat line", tcp_floor(write_net_message(chat) + "\n", runs));
  print("floor: bare TCP ping-pong of the board line", tcp_floor(write_net_message(board) + "\n", runs));
  {
    Pair p;
    auto info = host_lan_game(p.app_a, p.a, "Ann", std::nullopt);
    if (!info.ok()) fail(info.error().display());
    if (!join_lan_game(p.app_b, p.b, info->room_code, "Bo", std::nullopt).ok()) fail("join failed");
    if (!wait_connected(p.a) || !wait_connected(p.b)) fail("LAN handshake did not finish");
    print("LAN on loopback: chat", round_trips(p, chat, runs));
    print("LAN on loopback: 100-card board", round_trips(p, board, runs));
  }
  {
    test::TestRelay relay;
    Pair p;
    auto hosted = open_relay_room(p.app_a, p.a, relay.address(), std::nullopt, "Ann", std::nullopt);
    if (!hosted.ok()) fail(hosted.error().display());
    if (!open_relay_room(p.app_b, p.b, relay.address(), hosted->first, "Bo", std::nullopt).ok())
      fail("relay join failed");
    if (!wait_connected(p.a) || !wait_connected(p.b)) fail("relay handshake did not finish");
    print("test relay on loopback: chat", round_trips(p, chat, runs));
    print("test relay on loopback: 100-card board", round_trips(p, board, runs));
  }
  {
    SessionFields f;
    f.player = "Ann";
    f.peer_name = "Bo";
    f.state = SessionState::Connected;
    f.peer_board = hundred_card_board();
    for (size_t i = 0; i < kMaxLogEntries; ++i)
      append_log(f, NetLogEntry{i % 2 ? "Bo" : "Ann",
                                "chat line number " + std::to_string(i) + " with some words in it", false});
    std::vector<double> us;
    size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
      const auto t0 = SteadyClock::now();
      bytes = Json(snapshot_status(f)).dump().size();
      us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
    }
    std::printf("  status event with a full %zu-line log and a 100-card board: %zu bytes\n", kMaxLogEntries, bytes);
    print("  snapshot + JSON text of that event", figures(us));
  }
  return 0;
}
