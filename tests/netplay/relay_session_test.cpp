// Two running programs meeting through the test relay, and the relay misbehaving.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "netplay/netplay_test_support.hpp"
#include "netplay/relay.hpp"
#include "relay/test_relay.hpp"
#include "support/tls_server.hpp"

namespace tcg {
namespace {

using namespace test;
using Mode = TestRelay::Mode;

void use_relay(NetApp& app, const std::string& address) {
  app.ok("set_setting", {{"key", "relay_url"}, {"value", address}});
}

std::string refused_address() {
  return "invalid input: the relay address must start with ws:// or wss:// \u2014 set it in Settings \u2192 Remote "
         "play";
}

bool has_text_frame(const std::vector<TestRelay::Frame>& frames, const std::string& text) {
  for (const auto& f : frames)
    if (f.text && f.data == text) return true;
  return false;
}

// Holds the thread that emits a signal until the test lets it go: the relay task that read the signal
// stops in the middle of its turn.
class HoldingHandle : public RecordingHandle {
 public:
  void emit(std::string_view event, const Json& payload) override {
    RecordingHandle::emit(event, payload);
    if (event != "netplay://signal") return;
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// A host and a guest in one room of the relay, past their handshake. `guest_handle`, when given, is the
// handle the guest's connection reports to instead of its command's.
struct RelayPair {
  TestRelay relay;
  NetApp ann, bo;
  std::string code;
  explicit RelayPair(AppHandle* guest_handle = nullptr) {
    use_relay(ann, "  " + relay.address() + " ");
    use_relay(bo, relay.address());
    Json info = ann.ok("netplay_host_relay", {{"player", "Ann"}});
    code = info["room_code"].get<std::string>();
    EXPECT_EQ(info["address"], relay.address());
    if (guest_handle) {
      EXPECT_TRUE(open_relay_room(*guest_handle, bo.net(), relay.address(), code, "Bo", std::nullopt).ok());
    } else {
      bo.ok("netplay_join_relay", {{"code", " room-1 "}, {"player", "Bo"}});
    }
    EXPECT_TRUE(ann.wait_log("Bo joined."));
    EXPECT_TRUE(bo.wait_log("Connected to Ann."));
  }
};

TEST(NetplayRelay, TwoProgramsPlayThroughTheRelay) {
  RelayPair p;
  EXPECT_EQ(p.code, TestRelay::room_code(1));
  Json a = p.ann.status(), b = p.bo.status();
  EXPECT_EQ(a["status"], "connected");
  EXPECT_EQ(a["transport"], "relay");
  EXPECT_EQ(a["room_code"], p.code);
  EXPECT_EQ(a["address"], p.relay.address());
  EXPECT_EQ(p.ann.log_texts(),
            (std::vector<std::string>{"Opening an internet room\u2026", "Internet room open \u2014 share code ROOM-1",
                                      "Opponent joined the room.", "Bo joined."}));
  EXPECT_EQ(b["room_code"], "ROOM-1");
  EXPECT_EQ(b["role"], "guest");
  EXPECT_EQ(p.bo.log_texts(), (std::vector<std::string>{"Connecting to room ROOM-1\u2026", "Connected to Ann."}));

  // The first frames and the guest's hello, as the relay received them. A user's own relay gets no token.
  auto frames = p.relay.frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0].data, R"({"t":"host","v":1,"token":""})");
  EXPECT_EQ(frames[1].data, R"({"t":"join","v":1,"token":"","code":"ROOM-1"})");
  EXPECT_EQ(frames[2].data,
            R"({"t":"data","payload":"{\"type\":\"hello\",\"protocol\":1,\"player\":\"Bo\",\"deck\":null}"})");

  p.bo.ok("netplay_chat", {{"text", " gg "}});
  ASSERT_TRUE(p.ann.wait_log("gg"));
  EXPECT_EQ(p.ann.status()["log"].back()["from"], "Bo");
  p.ann.ok(
      "netplay_send_board",
      {{"board",
        Json::parse(
            R"({"life":7,"hand_count":1,"library_count":2,"battlefield":[],"graveyard":[],"exile":[],"command":[{"id":"c","name":"Cmdr"}]})")}});
  ASSERT_TRUE(eventually([&] { return p.bo.status()["peer_board"].is_object(); }));
  EXPECT_EQ(p.bo.status()["peer_board"]["command"][0]["counters"], 0);
  p.ann.ok("netplay_signal", {{"payload", "offer"}});
  ASSERT_TRUE(eventually([&] { return p.bo.events("netplay://signal").size() == 1; }));
  EXPECT_EQ(p.bo.events("netplay://signal")[0], "offer");

  // Garbage, binary messages, unreadable payloads and other frames change nothing; an error is logged.
  const size_t lines = p.ann.log_texts().size();
  p.relay.send_raw(p.code, true, "garbage");
  p.relay.send_raw(p.code, true, R"({"t":"data","payload":"{\"type\":\"chat\",\"text\":\"binary\"}"})", true);
  p.relay.send_raw(p.code, true, R"({"t":"data","payload":"not a message"})");
  p.relay.send_raw(p.code, true, R"({"t":"hosting","code":"OTHER"})");
  p.relay.send_raw(p.code, true, R"({"t":"error","message":")" + std::string(300, 'e') + "\"}");
  ASSERT_TRUE(p.ann.wait_log("Relay error: " + std::string(kMaxRelayTextChars, 'e')));
  EXPECT_EQ(p.ann.log_texts().size(), lines + 1);
  EXPECT_EQ(p.ann.status_text(), "connected");
  EXPECT_EQ(p.ann.status()["room_code"], p.code);
}

TEST(NetplayRelay, TheOtherPlayerLeavingTheRoom) {
  RelayPair p;
  p.relay.drop(p.code, false);
  ASSERT_TRUE(p.ann.wait_log("Disconnected from the relay."));
  auto log = p.ann.log_texts();
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"Opponent left the room.", "Disconnected from the relay."}));
  Json s = p.ann.status();
  EXPECT_EQ(s["status"], "disconnected");
  EXPECT_EQ(s["transport"], nullptr);
  EXPECT_EQ(s["peer_name"], "Bo");
}

TEST(NetplayRelay, LeavingSendsNoByeFrameAndRecordsNothing) {
  RelayPair p;
  const size_t lines = p.bo.log_texts().size();
  p.bo.ok("netplay_disconnect");
  ASSERT_TRUE(p.ann.wait_log("Peer left: left the session"));
  ASSERT_TRUE(p.ann.wait_log("Disconnected from the relay."));
  EXPECT_TRUE(eventually([&] { return p.bo.net().running_workers() == 0; }));
  EXPECT_EQ(p.bo.log_texts().size(), lines);
  EXPECT_EQ(p.bo.status_text(), "idle");
  // The host's side, told bye by its peer, ends its own connection with the bye frame.
  EXPECT_TRUE(p.relay.wait_until([](const auto& frames) { return has_text_frame(frames, R"({"t":"bye"})"); }));
  // The guest (the relay's second connection) sent none.
  for (const auto& f : p.relay.frames()) EXPECT_FALSE(f.connection == 2 && f.data == R"({"t":"bye"})");
}

// The task may notice that the session moved on before leave_session has queued its farewell: here it
// is in the middle of a signal when the guest says a last line and leaves. Both still go out, in order,
// and the guest still sends no bye frame.
TEST(NetplayRelay, LeavingInTheMiddleOfAMessageStillSaysGoodbye) {
  HoldingHandle guest;
  RelayPair p(&guest);
  p.ann.ok("netplay_signal", {{"payload", "offer"}});
  const bool held = guest.wait_held();
  p.bo.ok("netplay_chat", {{"text", "last words"}});
  p.bo.ok("netplay_disconnect");
  guest.release();
  ASSERT_TRUE(held);
  ASSERT_TRUE(p.ann.wait_log("Disconnected from the relay."));
  auto log = p.ann.log_texts();
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"last words", "Peer left: left the session", "Disconnected from the relay."}));
  EXPECT_TRUE(eventually([&] { return p.bo.net().running_workers() == 0; }));
  EXPECT_EQ(p.bo.status_text(), "idle");
  for (const auto& f : p.relay.frames()) EXPECT_FALSE(f.connection == 2 && f.data == R"({"t":"bye"})");
}

TEST(NetplayRelay, TheTokenGoesOnlyToTheBuiltInRelay) {
  const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  TestRelay builtin(0, token), own;
  NetApp ann;
  ann.edit_options([&](NetplayOptions& o) {
    o.builtin_relay = builtin.address();
    o.relay_token = token;
  });
  Json info = ann.ok("netplay_host_relay", {{"player", "Ann"}});
  EXPECT_EQ(info["address"], builtin.address());
  ASSERT_TRUE(builtin.wait_for_frames(1));
  EXPECT_EQ(builtin.frames()[0].data, R"({"t":"host","v":1,"token":")" + token + R"("})");
  for (const auto& line : ann.log_texts()) EXPECT_EQ(line.find(token), std::string::npos);

  use_relay(ann, own.address());
  ann.ok("netplay_host_relay", {{"player", "Ann"}});
  ASSERT_TRUE(own.wait_for_frames(1));
  EXPECT_EQ(own.frames()[0].data, R"({"t":"host","v":1,"token":""})");
  // The built-in relay refuses a wrong token with its own message.
  TestRelay strict(0, "ffff");
  use_relay(ann, strict.address());
  EXPECT_EQ(ann.fails("netplay_join_relay", {{"code", "x"}, {"player", "Ann"}}), "invalid input: bad token");
}

TEST(NetplayRelay, RelayAddresses) {
  NetApp ann;
  EXPECT_EQ(*relay_address(ann.state(), "wss://builtin/relay"), "wss://builtin/relay");
  use_relay(ann, "   ");
  EXPECT_EQ(*relay_address(ann.state(), "wss://builtin/relay"), "wss://builtin/relay");
  use_relay(ann, " wss://mine.example/relay ");
  EXPECT_EQ(*relay_address(ann.state(), "wss://builtin/relay"), "wss://mine.example/relay");

  // An unusable scheme touches nothing, not even a live session.
  RelayPair p;
  for (const char* address : {"http://127.0.0.1/relay", "WS://127.0.0.1/relay", "127.0.0.1:80"}) {
    use_relay(p.ann, address);
    const size_t lines = p.ann.log_texts().size();
    EXPECT_EQ(p.ann.fails("netplay_host_relay", {{"player", "Ann"}}), refused_address());
    EXPECT_EQ(p.ann.status_text(), "connected");
    EXPECT_EQ(p.ann.log_texts().size(), lines);
  }
}

struct FailureCase {
  const char* name;
  Mode mode;
  std::string error;  // the command's error text
};

TEST(NetplayRelay, FirstAnswerFailures) {
  const FailureCase cases[] = {
      {"error answer", Mode::AnswerError, "invalid input: room not found"},
      {"closed after the first frame", Mode::CloseAfterFirstFrame, "invalid input: the relay closed the connection"},
      {"never answers", Mode::NeverAnswer,
       "invalid input: couldn't reach the relay in time \u2014 the other player's network may be blocking it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    relay.set_mode(c.mode);
    NetApp bo;
    bo.edit_options([&](NetplayOptions& o) { o.relay_answer_timeout = 300ms; });
    use_relay(bo, relay.address());
    EXPECT_EQ(bo.fails("netplay_join_relay", {{"code", "abcde-fghij"}, {"player", "Bo"}}), c.error);
    Json s = bo.status();
    EXPECT_EQ(s["status"], "disconnected");
    EXPECT_EQ(s["transport"], nullptr);
    EXPECT_EQ(s["room_code"], "ABCDE-FGHIJ");
    EXPECT_EQ(bo.log_texts(),
              (std::vector<std::string>{"Connecting to room ABCDE-FGHIJ\u2026", "Could not connect: " + c.error}));
    // A relay that never answers may read the join only after the client has given up on it.
    ASSERT_TRUE(relay.wait_for_frames(1));
    EXPECT_EQ(relay.frames()[0].data, R"({"t":"join","v":1,"token":"","code":"ABCDE-FGHIJ"})");
    // The connection's task ends; a relay that never answered is told bye.
    EXPECT_TRUE(eventually([&] { return bo.net().running_workers() == 0; }));
    if (c.mode == Mode::NeverAnswer) {
      EXPECT_TRUE(relay.wait_until([](const auto& frames) { return has_text_frame(frames, R"({"t":"bye"})"); }));
    }
    EXPECT_EQ(bo.log_texts().size(), 2u);
  }
}

// Frames before the answer are ignored; frames right behind it (peer_joined and the guest's hello, sent
// back to back with hosting) find the host's connection in place and are handled in order.
TEST(NetplayRelay, FramesAroundTheAnswer) {
  struct Case {
    const char* name;
    Mode mode;
    std::string status;
    std::vector<std::string> log;
  };
  const std::vector<std::string> opened = {"Opening an internet room\u2026",
                                           "Internet room open \u2014 share code ROOM-1"};
  const Case cases[] = {
      {"before the answer", Mode::FramesBeforeAnswer, "listening", opened},
      {"right behind the answer",
       Mode::PeerJoinsAtOnce,
       "connected",
       {opened[0], opened[1], "Opponent joined the room.", "Bo joined."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    relay.set_mode(c.mode);
    NetApp ann;
    use_relay(ann, relay.address());
    Json info = ann.ok("netplay_host_relay", {{"player", "Ann"}});
    EXPECT_EQ(info["room_code"], "ROOM-1");
    ASSERT_TRUE(ann.wait_log(c.log.back()));
    EXPECT_EQ(ann.log_texts(), c.log);
    Json s = ann.status();
    EXPECT_EQ(s["status"], c.status);
    EXPECT_EQ(s["room_code"], "ROOM-1");
    EXPECT_EQ(s["transport"], "relay");
    if (c.mode == Mode::PeerJoinsAtOnce) {
      EXPECT_EQ(s["peer_name"], "Bo");
      // The hello was answered through the relay.
      EXPECT_TRUE(relay.wait_until([](const auto& frames) {
        for (const auto& f : frames)
          if (f.data.find(R"(\"type\":\"welcome\")") != std::string::npos) return true;
        return false;
      }));
    }
  }
}

// A relay that stops reading is a lost relay, whether one write outlasts the send limit or the frames
// waiting behind it outgrow the queue: "Disconnected from the relay.", and nothing is sent after.
TEST(NetplayRelay, ARelayThatStopsReadingIsLost) {
  struct Case {
    const char* name;
    Mode mode;
    std::chrono::milliseconds send_timeout;
    size_t signal_bytes;  // signals the program sends, until one is refused
    int signals;
  };
  const Case cases[] = {
      {"a write past the send limit", Mode::StopsReading, 300ms, 3u << 20, 3},
      {"frames past the queue's bound", Mode::StopsReading, 60s, 256u << 10, 400},
      {"pings flooding in, pongs piling up", Mode::FloodsPings, 300ms, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    relay.set_mode(c.mode);
    NetApp ann;
    ann.edit_options([&](NetplayOptions& o) { o.send_timeout = c.send_timeout; });
    use_relay(ann, relay.address());
    ann.ok("netplay_host_relay", {{"player", "Ann"}});
    int refused = 0;
    const std::string payload(c.signal_bytes, 's');
    for (int i = 0; i < c.signals && refused == 0; ++i)
      if (!ann.call("netplay_signal", {{"payload", payload}}).ok) ++refused;
    if (c.signals > 0 && c.send_timeout > 1s) {
      EXPECT_EQ(refused, 1);  // the queue refused a frame itself
    }
    ASSERT_TRUE(ann.wait_log("Disconnected from the relay.", 20000ms));
    Json s = ann.status();
    EXPECT_EQ(s["status"], "disconnected");
    EXPECT_EQ(s["transport"], nullptr);
    EXPECT_EQ(ann.fails("netplay_chat", {{"text", "still there?"}}), "invalid input: not connected");
    EXPECT_TRUE(eventually([&] { return ann.net().running_workers() == 0; }));
  }
}

TEST(NetplayRelay, LongRelayTextsAreClipped) {
  TestRelay relay;
  relay.set_mode(Mode::AnswerError, std::string(5000, 'm'));
  NetApp bo;
  use_relay(bo, relay.address());
  EXPECT_EQ(bo.fails("netplay_join_relay", {{"code", "X"}, {"player", "Bo"}}),
            "invalid input: " + std::string(kMaxRelayTextChars, 'm'));
}

TEST(NetplayRelay, UnreachableAndSilentRelays) {
  NetApp bo;
  const std::string closed = "ws://127.0.0.1:" + std::to_string(closed_port()) + "/relay";
  use_relay(bo, closed);
  EXPECT_EQ(bo.fails("netplay_host_relay", {{"player", "Bo"}}),
            "invalid input: could not reach the relay: Connection refused");
  EXPECT_EQ(bo.status()["address"], closed);

  // A server that accepts the connection and never upgrades it.
  uint16_t port = 0;
  int server = loopback_listener(4, port);
  bo.edit_options([&](NetplayOptions& o) { o.relay_open_timeout = 200ms; });
  for (const char* scheme : {"ws://", "wss://"}) {
    use_relay(bo, std::string(scheme) + "127.0.0.1:" + std::to_string(port) + "/relay");
    EXPECT_EQ(bo.fails("netplay_host_relay", {{"player", "Bo"}}), "invalid input: timed out reaching the relay")
        << scheme;
    // The connection's thread ends with the given-up attempt, not when some later time limit runs out.
    EXPECT_TRUE(eventually([&] { return bo.net().running_workers() == 0; })) << scheme;
  }
  // The command gives up waiting before the opening's own limit: the opening ends with it.
  bo.edit_options([&](NetplayOptions& o) {
    o.relay_open_timeout = 60s;
    o.relay_answer_timeout = 200ms;
  });
  for (const char* scheme : {"ws://", "wss://"}) {
    use_relay(bo, std::string(scheme) + "127.0.0.1:" + std::to_string(port) + "/relay");
    EXPECT_EQ(bo.fails("netplay_host_relay", {{"player", "Bo"}}),
              "invalid input: couldn't reach the relay in time \u2014 the other player's network may be blocking it")
        << scheme;
    EXPECT_TRUE(eventually([&] { return bo.net().running_workers() == 0; })) << scheme;
  }
  ::close(server);
}

// A wss:// relay (the test relay behind a TLS face whose certificate names "localhost") is reached only
// when its certificate is trusted and names the relay's host; otherwise the attempt is refused with the
// TLS library's reason and nothing reaches the relay.
TEST(NetplayRelay, TlsRelaysAreCheckedByCertificateAndHostName) {
  TestRelay relay;
  TlsServer tls(relay.port(), "localhost");
  const std::string port = std::to_string(tls.port());
  struct Case {
    const char* name;
    std::string address;
    bool trust;
    std::string error;  // empty: the room opens
  };
  const Case cases[] = {
      {"untrusted certificate", "wss://localhost:" + port + "/relay", false,
       "invalid input: could not reach the relay: certificate verify failed"},
      {"another host name", "wss://127.0.0.1:" + port + "/relay", true,
       "invalid input: could not reach the relay: certificate verify failed"},
      {"trusted, its own name", "wss://localhost:" + port + "/relay", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NetApp ann;
    ann.edit_options([&](NetplayOptions& o) {
      if (c.trust) o.relay_ca_file = tls.certificate().string();
    });
    use_relay(ann, c.address);
    if (c.error.empty()) {
      Json info = ann.ok("netplay_host_relay", {{"player", "Ann"}});
      EXPECT_EQ(info["room_code"], TestRelay::room_code(1));
      EXPECT_EQ(ann.status_text(), "listening");
    } else {
      EXPECT_EQ(ann.fails("netplay_host_relay", {{"player", "Ann"}}), c.error);
      EXPECT_EQ(ann.last_log(), "Could not connect: " + c.error);
      EXPECT_TRUE(relay.frames().empty());
    }
    EXPECT_TRUE(eventually([&] { return ann.net().running_workers() == (c.error.empty() ? 1u : 0u); }));
  }
}

}  // namespace
}  // namespace tcg
