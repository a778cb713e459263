// Joins and relay rooms that wait on the network leave the command thread to the rest of the page: a
// command sent while they wait is answered first. Run through the program's real bridge (one command
// thread, the pool beside it).
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "netplay/netplay_test_support.hpp"
#include "relay/test_relay.hpp"
#include "shell/bridge.hpp"
#include "shell/shell_ops.hpp"
#include "support/bridge_replies.hpp"

namespace tcg {
namespace {

using namespace test;

SessionState state_of(NetplaySession& net) {
  auto lock = net.fields().lock();
  return lock.ok() ? (*lock)->state : SessionState::Idle;
}

// A listening socket whose one-place queue is taken by a connection it never accepts: a further
// connection's handshake goes unanswered until the queue is emptied.
class SilentPeer {
 public:
  SilentPeer() : listener_(loopback_listener(0, port_)) {
    filler_ = RawPeer::connect_to(port_);
    EXPECT_TRUE(filler_.connected());
  }
  ~SilentPeer() { ::close(listener_); }
  uint16_t port() const { return port_; }
  // Accepts what is queued (and so lets a retried handshake through); the accepted streams are closed.
  void answer() {
    for (int i = 0; i < 2; ++i) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, i == 0 ? 5000 : 10000) <= 0) return;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd >= 0) accepted_.emplace_back(fd);
    }
  }

 private:
  uint16_t port_ = 0;
  int listener_ = -1;
  RawPeer filler_{-1};
  std::vector<RawPeer> accepted_;
};

TEST(NetplayCommandThread, WaitingJoinsLeaveTheCommandThreadFree) {
  struct Case {
    const char* name;
    const char* command;
    bool relay;  // through a relay that never answers; otherwise a LAN join to a silent peer
  };
  const Case cases[] = {
      {"relay host", "netplay_host_relay", true},
      {"relay join", "netplay_join_relay", true},
      {"LAN join", "netplay_join", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetApp app;
    app.edit_options([&](NetplayOptions& o) {
      o.connect_timeout = 60s;
      o.relay_answer_timeout = 60s;
    });
    auto relay = std::make_unique<TestRelay>();
    relay->set_mode(TestRelay::Mode::NeverAnswer);
    app.ok("set_setting", {{"key", "relay_url"}, {"value", relay->address()}});
    SilentPeer peer;

    shell::TestShellOps ops;
    shell::Bridge bridge(&app.state(), &app.net(), ops, nullptr, [](const std::string&, const Json&) {});
    BridgeReplies replies;
    Json args = {{"player", "Bo"}};
    if (std::string(c.command) != "netplay_host_relay")
      args["code"] = c.relay ? "ROOM-1" : "127.0.0.1:" + std::to_string(peer.port());
    bridge.invoke(c.command, args, replies.slot("join"));
    // The join now waits: for the relay's answer, or for the TCP handshake.
    if (c.relay) {
      ASSERT_TRUE(relay->wait_for_frames(1));
    }
    ASSERT_TRUE(eventually([&] { return state_of(app.net()) == SessionState::Connecting; }));

    bridge.invoke("get_active_game", Json::object(), replies.slot("get_active_game"));
    auto other = replies.wait("get_active_game");
    ASSERT_TRUE(other.has_value()) << "the command waited behind the join";
    EXPECT_TRUE(other->ok) << other->value;
    EXPECT_EQ(replies.order(), std::vector<std::string>{"get_active_game"});

    // The wait ends as it always did, with the same reply.
    if (c.relay) relay.reset();
    else peer.answer();
    auto join = replies.wait("join", 30s);
    ASSERT_TRUE(join.has_value());
    if (c.relay) {
      EXPECT_FALSE(join->ok);
      EXPECT_EQ(join->value, "invalid input: the relay closed the connection");
      EXPECT_EQ(app.last_log(), "Could not connect: invalid input: the relay closed the connection");
    } else {
      EXPECT_TRUE(join->ok) << join->value;
    }
    EXPECT_EQ(replies.order(), (std::vector<std::string>{"get_active_game", "join"}));
    bridge.stop();
  }
}

}  // namespace
}  // namespace tcg
