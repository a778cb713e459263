// Two running programs meeting over the LAN on loopback, and a raw peer feeding a host bytes.
#include <gtest/gtest.h>

#include "netplay/lan.hpp"
#include "netplay/netplay_test_support.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using namespace test;

// The complete status of a session that has not been used. Absent values are written as null, not
// left out, and tests compare the whole object, so a new or renamed key in the status has to be
// entered here too.
const Json kIdle = Json::parse(
    R"({"role":null,"status":"idle","room_code":null,"address":null,"player":"","peer_name":null,"peer_deck_name":null,"local_deck_name":null,"transport":null,"log":[],"peer_board":null})");

// The battlefield card leaves out `face_down` and `counters` on purpose: the board test below
// checks that the receiving side reports them with their defaults.
Json board_json() {
  return Json::parse(
      R"({"life":18,"hand_count":6,"library_count":40,"battlefield":[{"id":"bolt-lea","name":"Lightning Bolt","tapped":true}],"graveyard":[],"exile":[],"command":[]})");
}

// A host whose raw guest has connected (the host has logged it).
struct HostWithRawGuest {
  NetApp host;
  std::string address;
  // Holds no socket until the constructor has a host address to connect to.
  RawPeer guest{-1};
  // googletest's ASSERT macros return from the function and so cannot be used in a constructor. A
  // failed connection is recorded by EXPECT, and the test body still runs.
  HostWithRawGuest() {
    Json info = host.ok("netplay_host", {{"player", "Ann"}});
    address = info["address"].get<std::string>();
    guest = RawPeer::connect_to(port_of(address));
    EXPECT_TRUE(guest.connected());
    // Waiting for this entry puts the host past the accept before a test sends bytes or reads the
    // session's transport. The peer's port is chosen by the system, so only the start of the text
    // is compared.
    EXPECT_TRUE(eventually([&] { return host.last_log().rfind("Peer connected from 127.0.0.1:", 0) == 0; }));
  }
};

TEST(NetplayLan, IdleStatusAndRefusalsWithoutAConnection) {
  NetApp app;
  EXPECT_EQ(app.status(), kIdle);
  EXPECT_EQ(app.fails("netplay_chat", {{"text", "hi"}}), "invalid input: not connected");
  EXPECT_EQ(app.fails("netplay_signal", {{"payload", ""}}), "invalid input: not connected");
  EXPECT_EQ(app.fails("netplay_send_board", {{"board", board_json()}}), "invalid input: not connected");
  // Text that is blank after trimming is dropped before the connection is looked at, which is why
  // this succeeds where "hi" was refused.
  EXPECT_EQ(app.ok("netplay_chat", {{"text", "   "}}), Json(nullptr));
  EXPECT_TRUE(app.events("netplay://status").empty());
  EXPECT_EQ(app.status()["log"], Json::array());
  // A board without one of its seven members is refused before anything is sent.
  Json partial = board_json();
  partial.erase("exile");
  // The arguments are read before the connection is checked. With the check first, the answer
  // would be "not connected", as for the complete board above.
  EXPECT_EQ(app.fails("netplay_send_board", {{"board", partial}})
                .rfind("invalid args `board` for command `netplay_send_board`", 0),
            0u);
  EXPECT_EQ(app.fails("netplay_signal").rfind("invalid args `payload`", 0), 0u);
  EXPECT_EQ(app.fails("netplay_join", {{"code", "hello"}, {"player", "Bo"}}),
            "invalid input: that doesn't look like a room code \u2014 expected something like ABCDE-FGHJK");
  EXPECT_EQ(app.ok("netplay_disconnect"), Json(nullptr));
  // Exactly one event in total: leaving an idle session still announces its status, while the
  // refused join just before it announced nothing.
  ASSERT_EQ(app.events("netplay://status").size(), 1u);
  EXPECT_EQ(app.events("netplay://status")[0], kIdle);
}

// Walks one session through its whole life, and each stage builds on the one before: host, join,
// chat, board, signal, leave. The guest's deck has no cards, to show that its name is still passed
// on.
TEST(NetplayLan, TwoProgramsPlayOverTheLan) {
  NetApp ann, bo;
  add_catalog(ann.state());
  add_catalog(bo.state());
  const int64_t burn = ann.add_deck("Burn", {{"bolt-lea", 4}});
  const int64_t empty = bo.add_deck("Nothing", {});

  Json info = ann.ok("netplay_host", {{"player", "Ann"}, {"deckId", burn}});
  const std::string address = info["address"].get<std::string>();
  const std::string code = info["room_code"].get<std::string>();
  EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u);
  // The code carries nothing but the address and the port, so it can be computed again from the
  // reply's address.
  EXPECT_EQ(code, encode_room_code({127, 0, 0, 1}, port_of(address)));
  Json hosting = ann.status();
  EXPECT_EQ(hosting["status"], "listening");
  EXPECT_EQ(hosting["role"], "host");
  EXPECT_EQ(hosting["room_code"], code);
  EXPECT_EQ(hosting["local_deck_name"], "Burn");
  EXPECT_EQ(ann.last_log(), "Hosting on " + address + " \u2014 share code " + code);

  EXPECT_EQ(bo.ok("netplay_join", {{"code", code}, {"player", "Bo"}, {"deckId", empty}}), Json(nullptr));
  // The join has replied by now, but the hello and welcome travel on the stream after that. Peer
  // names and deck names are read only once both sides have logged the handshake.
  ASSERT_TRUE(ann.wait_log("Bo joined."));
  ASSERT_TRUE(bo.wait_log("Connected to Ann."));
  Json a = ann.status(), b = bo.status();
  EXPECT_EQ(a["status"], "connected");
  EXPECT_EQ(a["peer_name"], "Bo");
  EXPECT_EQ(a["peer_deck_name"], "Nothing");
  EXPECT_EQ(a["transport"], "lan");
  // Entry 0 is the "Hosting on" line, entry 1 the accepted connection, and "Bo joined." comes
  // after them.
  EXPECT_EQ(a["log"][1]["text"].get<std::string>().rfind("Peer connected from 127.0.0.1:", 0), 0u);
  EXPECT_EQ(b["role"], "guest");
  EXPECT_EQ(b["room_code"], code);
  EXPECT_EQ(b["address"], address);
  EXPECT_EQ(b["peer_deck_name"], "Burn");
  EXPECT_EQ(b["log"][0]["text"], "Connecting to " + address + "\u2026");

  // Chat: trimmed, logged on both sides with the sender's name and marked as its own on the sending side.
  ann.ok("netplay_chat", {{"text", "  good luck \n"}});
  ASSERT_TRUE(bo.wait_log("good luck"));
  EXPECT_EQ(bo.status()["log"].back(), Json::parse(R"({"from":"Ann","text":"good luck","system":false,"mine":false})"));
  EXPECT_EQ(ann.status()["log"].back(), Json::parse(R"({"from":"Ann","text":"good luck","system":false,"mine":true})"));

  // Board: arrives with its defaults written out, in the record's key order.
  ann.ok("netplay_send_board", {{"board", board_json()}});
  ASSERT_TRUE(eventually([&] { return !bo.status()["peer_board"].is_null(); }));
  // Compared as dumped text so that the key order counts too. The sent card had three members;
  // `face_down` false and `counters` 0 were filled in.
  EXPECT_EQ(
      bo.status()["peer_board"].dump(),
      R"({"life":18,"hand_count":6,"library_count":40,"battlefield":[{"id":"bolt-lea","name":"Lightning Bolt","tapped":true,"face_down":false,"counters":0}],"graveyard":[],"exile":[],"command":[]})");

  // Signals: the empty one reaches nobody, the next one arrives as it was sent.
  bo.ok("netplay_signal", {{"payload", ""}});
  bo.ok("netplay_signal", {{"payload", "{\"sdp\":\"x\"}"}});
  ASSERT_TRUE(eventually([&] { return !ann.events("netplay://signal").empty(); }));
  // The stream keeps its order, so an empty signal would have arrived before this one. A list with
  // exactly one entry shows that it never reached the page.
  EXPECT_EQ(ann.events("netplay://signal"), std::vector<Json>{Json("{\"sdp\":\"x\"}")});

  // Leaving: the guest is idle at once; the host learns it and keeps what it knew of the guest.
  bo.ok("netplay_disconnect");
  // Read without waiting: leaving has done its work when the command returns. What belongs to the
  // connection is cleared (transport, peer, room code), while the role, the player, the deck name
  // and the log stay.
  Json left = bo.status();
  EXPECT_EQ(left["status"], "idle");
  EXPECT_EQ(left["transport"], nullptr);
  EXPECT_EQ(left["peer_name"], nullptr);
  EXPECT_EQ(left["room_code"], nullptr);
  EXPECT_EQ(left["role"], "guest");
  EXPECT_EQ(left["player"], "Bo");
  EXPECT_EQ(left["local_deck_name"], "Nothing");
  EXPECT_EQ(left["log"].back()["text"], "good luck");
  ASSERT_TRUE(ann.wait_log("Peer left: left the session"));
  ASSERT_TRUE(ann.wait_state("disconnected"));
  Json after = ann.status();
  EXPECT_EQ(after["transport"], nullptr);
  EXPECT_EQ(after["peer_name"], "Bo");
  EXPECT_EQ(after["peer_deck_name"], "Nothing");
}

TEST(NetplayLan, JoinByAddressStoresTheTextAndTheCanonicalAddress) {
  NetApp ann, bo;
  Json info = ann.ok("netplay_host", {{"player", "Ann"}});
  const uint16_t port = port_of(info["address"].get<std::string>());
  // Spaces around the address and the port, and a plus sign before the port, are accepted. The
  // session keeps two forms: `room_code` is the text exactly as typed, `address` the cleaned one.
  const std::string typed = " 127.0.0.1 : +" + std::to_string(port) + " ";
  bo.ok("netplay_join", {{"code", typed}, {"player", "Bo"}});
  ASSERT_TRUE(bo.wait_log("Connected to Ann."));
  EXPECT_EQ(bo.status()["room_code"], typed);
  EXPECT_EQ(bo.status()["address"], "127.0.0.1:" + std::to_string(port));
  // Ann hosts without a deck, which reaches the guest as null and not as an empty name.
  EXPECT_EQ(bo.status()["peer_deck_name"], nullptr);

  // Hosting again first says goodbye to the guest.
  ann.ok("netplay_host", {{"player", "Ann"}});
  ASSERT_TRUE(bo.wait_log("Peer left: left the session"));
  EXPECT_EQ(ann.status_text(), "listening");
}

TEST(NetplayLan, JoinToAClosedPortFails) {
  NetApp bo;
  const std::string address = "127.0.0.1:" + std::to_string(closed_port());
  EXPECT_EQ(bo.fails("netplay_join", {{"code", address}, {"player", "Bo"}}),
            "invalid input: could not reach " + address +
                " \u2014 check both PCs are on the same network and the host allowed the app through the firewall "
                "(Connection refused)");
  // A failed join ends in "disconnected", not in "idle". The reply carries the advice for the
  // player, the log only the short reason.
  EXPECT_EQ(bo.status_text(), "disconnected");
  EXPECT_EQ(bo.last_log(), "Could not reach " + address + ": Connection refused");
  EXPECT_EQ(bo.events("netplay://status").back()["status"], "disconnected");
}

TEST(NetplayLan, TakenPreferredPortFallsBackToAFreeOne) {
  NetApp blocker, ann;
  Json first = blocker.ok("netplay_host", {{"player", "X"}});
  const uint16_t taken = port_of(first["address"].get<std::string>());
  // The blocker is still listening on this port, so Ann's bind to it must fail and the host has to
  // pick another one.
  ann.edit_options([&](NetplayOptions& o) { o.lan_port = taken; });
  Json info = ann.ok("netplay_host", {{"player", "Ann"}});
  const uint16_t port = port_of(info["address"].get<std::string>());
  EXPECT_NE(port, taken);
  // The code has to be made from the port that was really bound. One made from the preferred port
  // would lead guests to the blocker.
  EXPECT_EQ(info["room_code"], encode_room_code({127, 0, 0, 1}, port));
}

TEST(NetplayLan, RawGuestHandshakePingAndVersionMismatch) {
  HostWithRawGuest h;
  // A ping is answered even before any hello, and the unknown member `extra` is ignored.
  h.guest.send("{\"type\":\"ping\",\"extra\":1}\n");
  EXPECT_EQ(h.guest.read_line(), R"({"type":"pong"})");
  h.guest.send(R"({"type":"hello","protocol":1,"player":"Raw","deck":null})"
               "\n");
  EXPECT_EQ(h.guest.read_line(), R"({"type":"welcome","protocol":1,"player":"Ann","deck":null})");
  // A second hello is answered again and logged again.
  h.guest.send(R"({"type":"hello","protocol":1,"player":"Raw"})"
               "\n");
  // This hello left out `deck`, the first one sent it as null; both get the same welcome.
  EXPECT_EQ(h.guest.read_line(), R"({"type":"welcome","protocol":1,"player":"Ann","deck":null})");
  ASSERT_TRUE(eventually([&] {
    auto log = h.host.log_texts();
    return std::count(log.begin(), log.end(), "Raw joined.") == 2;
  }));
  h.guest.send(R"({"type":"hello","protocol":2,"player":"Other"})"
               "\n");
  EXPECT_EQ(h.guest.read_line(), R"x({"type":"bye","reason":"protocol mismatch (theirs 2, ours 1)"})x");
  ASSERT_TRUE(h.host.wait_log(
      "Rejected peer: incompatible version 2 (this build speaks 1). Both players need the same app version."));
  // The refused hello does not replace what is known of the peer: the name is still "Raw", not
  // "Other". The transport also stays in the status here, unlike after a stream that has ended.
  Json s = h.host.status();
  EXPECT_EQ(s["status"], "disconnected");
  EXPECT_EQ(s["peer_name"], "Raw");
  EXPECT_EQ(s["transport"], "lan");
}

TEST(NetplayLan, LinesAreBoundedAndUnreadableOnesSkipped) {
  HostWithRawGuest h;
  const std::string head = R"({"type":"chat","text":")";
  const std::string tail = "\"}\n";
  // The filler is sized so that the JSON text and its line feed together make exactly
  // kMaxLineBytes: the limit includes the line feed.
  std::string exact = head + std::string(kMaxLineBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), kMaxLineBytes);
  // White space around a message and a carriage return before the line feed do no harm. The blank
  // lines and the unreadable text sent next are skipped without ending the connection.
  h.guest.send("  {\"type\":\"chat\",\"text\":\"spaced\"}  \r\n");
  h.guest.send("\n   \r\n");
  h.guest.send("this is not json\n");
  h.guest.send("{\"type\":\"chat\",\"text\":\"bad \xff\xfe bytes\"}\n");
  h.guest.send(exact);
  // Chat text is cut to 2000 characters, however long the line was. Lines are handled in order, so
  // once this one is logged the earlier ones have been dealt with.
  ASSERT_TRUE(h.host.wait_log(std::string(2000, 'x')));
  auto log = h.host.log_texts();
  // The three entries stand next to each other, so the skipped lines left nothing in the log. Each
  // of the two invalid bytes became one replacement character.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"spaced", "bad \uFFFD\uFFFD bytes", std::string(2000, 'x')}));
  EXPECT_EQ(h.host.status_text(), "connected");
  // One byte more ends the connection.
  std::string longer = head + std::string(kMaxLineBytes + 1 - head.size() - tail.size(), 'y') + tail;
  h.guest.send(longer);
  ASSERT_TRUE(h.host.wait_log("Peer disconnected."));
  // The line that is too long is dropped whole; no shortened part of it is shown as chat.
  EXPECT_FALSE(h.host.log_has(std::string(2000, 'y')));
  EXPECT_EQ(h.host.status_text(), "disconnected");
  EXPECT_EQ(h.host.status()["transport"], nullptr);
  EXPECT_TRUE(h.guest.sees_end());
}

TEST(NetplayLan, ALastLineWithoutLineFeedIsStillHandled) {
  HostWithRawGuest h;
  h.guest.send(R"({"type":"chat","text":"last words"})");
  // Closes only the guest's sending side, so the host sees the end of the stream with an
  // unfinished line still in hand.
  h.guest.end_writing();
  ASSERT_TRUE(h.host.wait_log("Peer disconnected."));
  auto log = h.host.log_texts();
  // "Peer disconnected." is the last entry, so the chat must be the one before it: the rest of the
  // input is handled before the end is reported.
  EXPECT_EQ(log[log.size() - 2], "last words");
  // This guest never sent a hello, so there is no name to show and "peer" stands in for it.
  EXPECT_EQ(h.host.status()["log"][log.size() - 2]["from"], "peer");
}

TEST(NetplayLan, OneGuestOnly) {
  HostWithRawGuest h;
  RawPeer second = RawPeer::connect_to(port_of(h.address));
  // The connection itself fails, so the second program is not accepted and then turned away. The
  // first guest must not notice.
  EXPECT_FALSE(second.connected());
  EXPECT_EQ(h.host.status_text(), "connected");
}

TEST(NetplayLan, AByeEndsTheConnection) {
  HostWithRawGuest h;
  // The reason comes from the peer and is cut for the log: of the 100 characters sent, 64 are
  // kept.
  h.guest.send(R"({"type":"bye","reason":")" + std::string(100, 'r') + "\"}\n");
  ASSERT_TRUE(h.host.wait_log("Peer left: " + std::string(64, 'r')));
  // Whatever the peer sends after its bye reaches no session.
  h.guest.send(R"({"type":"chat","text":"still here"})"
               "\n");
  EXPECT_TRUE(h.guest.sees_end());
  EXPECT_FALSE(h.host.log_has("still here"));
  EXPECT_EQ(h.host.status_text(), "disconnected");
  EXPECT_EQ(h.host.status()["transport"], nullptr);
}

TEST(NetplayLan, LeavingAHostClosesItsPortAtOnce) {
  NetApp ann;
  Json info = ann.ok("netplay_host", {{"player", "Ann"}});
  const uint16_t port = port_of(info["address"].get<std::string>());
  ann.ok("netplay_disconnect");
  EXPECT_FALSE(RawPeer::connect_to(port).connected());
  EXPECT_EQ(ann.status()["status"], "idle");
  // Only the "Hosting on" line is there; leaving adds no entry of its own.
  EXPECT_EQ(ann.log_texts().size(), 1u);
  // The same port is free for the next host.
  ann.edit_options([&](NetplayOptions& o) { o.lan_port = port; });
  // Getting exactly this port shows that the old listener is gone. Had it still been open, the
  // host would have fallen back to another port.
  EXPECT_EQ(port_of(ann.ok("netplay_host", {{"player", "Ann"}})["address"].get<std::string>()), port);
  // The old host's worker may need a moment to end, so the count is polled until only the new
  // host's worker is left.
  EXPECT_TRUE(eventually([&] { return ann.net().running_workers() == 1; }));
}

TEST(NetplayLan, SendsHaveATimeLimitAndNeverRaiseSigpipe) {
  HostWithRawGuest h;  // the raw guest never reads
  // Each signal has the largest size, so the socket buffers fill after few rounds. From then on a
  // send can make no progress, and only its time limit brings it back. The 2000 rounds merely
  // bound the test.
  const std::string big(kMaxSignalBytes, 's');
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000 && error.empty(); ++i) {
    Reply r = h.host.call("netplay_signal", {{"payload", big}});
    if (!r.ok) error = r.value.get<std::string>();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(error.rfind("invalid input: send failed: ", 0), 0u) << error;
  // The stream is shut down: the reader ends and the session says so.
  ASSERT_TRUE(h.host.wait_log("Peer disconnected."));

  // A peer that has gone: writes fail with an error, never with a signal that ends the program.
  HostWithRawGuest g;
  // Replacing the peer with an empty one closes its socket.
  g.guest = RawPeer(-1);
  ASSERT_TRUE(g.host.wait_log("Peer disconnected."));
  g.host.ok("netplay_host", {{"player", "Ann"}});
  RawPeer third = RawPeer::connect_to(port_of(g.host.status()["address"].get<std::string>()));
  ASSERT_TRUE(eventually([&] { return g.host.status()["transport"] == "lan"; }));
  // The transport is taken out of the session so that the sends below go straight to the stream.
  // The command would answer "not connected" as soon as the session noticed the loss, and the
  // write would not be tested.
  auto transport = (*g.host.net().fields().lock())->transport;
  third = RawPeer(-1);
  Status last;
  // The first write to a closed peer can still succeed, because the system accepts the bytes
  // before the peer's reset comes back. The loop therefore goes on until a send fails.
  for (int i = 0; i < 50 && last.ok(); ++i) last = transport->send(net::Chat{"anyone?"});
  EXPECT_FALSE(last.ok());
}

TEST(NetplayLan, LeavingIsBoundedWhenThePeerStopsReading) {
  HostWithRawGuest h;
  // Held here so that the buffers can be filled without going through the command.
  auto transport = (*h.host.net().fields().lock())->transport;
  const std::string big(kMaxSignalBytes, 's');
  // Fill the socket buffers until a send gives up.
  while (transport->send(net::Signal{big}).ok()) {
  }
  // The clock starts after the filling, so only the leaving is measured. The goodbye to the peer
  // must not hold the command up when nothing more can be written.
  const auto start = std::chrono::steady_clock::now();
  h.host.ok("netplay_disconnect");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Work that finishes late must not disturb a newer session. Each connection carries the generation
// it was started for, and one that no longer matches is turned away.
TEST(NetplayLan, SupersededConnectionsAreClosedNotInstalled) {
  NetApp ann;
  Json info = ann.ok("netplay_host", {{"player", "Ann"}});
  const uint16_t port = port_of(info["address"].get<std::string>());
  const uint64_t stale = (*ann.net().fields().lock())->generation;
  ann.ok("netplay_disconnect");  // the generation moves on

  // A stream set up for the old generation is refused and closed.
  uint16_t server_port = 0;
  // A listener of the test's own supplies a real connected stream, with no host session having a
  // hand in it.
  int server = loopback_listener(1, server_port);
  RawPeer peer = RawPeer::connect_to(server_port);
  const int accepted = ::accept(server, nullptr, nullptr);
  ::close(server);
  // The call takes over the socket even when it refuses: the peer sees the end of the stream
  // although the test never closes `accepted`.
  auto started = start_lan_peer(ann.handle(), ann.net(), accepted, stale);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().display(), "invalid input: connection superseded");
  EXPECT_EQ(ann.status()["transport"], nullptr);
  EXPECT_EQ(ann.status()["status"], "idle");
  EXPECT_TRUE(peer.sees_end());
  (void)port;

  // A message of the old generation changes nothing and emits nothing.
  const size_t events = ann.events("netplay://status").size();
  // Chat would add a log entry and a status event, a signal would raise its own event. Both kinds
  // are tried, since they leave different traces.
  on_peer_message(ann.handle(), ann.net(), net::Chat{"stale"}, stale);
  on_peer_message(ann.handle(), ann.net(), net::Signal{"stale"}, stale);
  EXPECT_FALSE(ann.log_has("stale"));
  EXPECT_EQ(ann.events("netplay://status").size(), events);
  EXPECT_TRUE(ann.events("netplay://signal").empty());
}

TEST(NetplayLan, AGuestThatCannotBeStartedLeavesTheHostDisconnected) {
  NetApp ann;
  ann.ok("netplay_host", {{"player", "Ann"}});
  const uint64_t generation = (*ann.net().fields().lock())->generation;
  // -1 is no open descriptor, so setting up the stream fails just after the guest was logged. The
  // current generation is passed, so that the call is not dismissed as stale first.
  accept_lan_guest(ann.handle(), ann.net(), -1, "127.0.0.1:5", generation);
  EXPECT_EQ(ann.status_text(), "disconnected");
  auto log = ann.log_texts();
  EXPECT_EQ(log[log.size() - 2], "Peer connected from 127.0.0.1:5.");
  EXPECT_EQ(log.back(), "Could not start the connection: invalid input: could not clone socket: Bad file descriptor");
}

TEST(NetplaySession, TheLogKeepsItsLast500Lines) {
  NetApp ann, bo;
  Json info = ann.ok("netplay_host", {{"player", "Ann"}});
  bo.ok("netplay_join", {{"code", info["room_code"]}, {"player", "Bo"}});
  ASSERT_TRUE(ann.wait_log("Bo joined."));
  // Both sides have logged the handshake before the chat starts, so the last 500 lines are chat alone.
  ASSERT_TRUE(bo.wait_log("Connected to Ann."));
  for (int i = 0; i < 510; ++i) bo.ok("netplay_chat", {{"text", "line " + std::to_string(i)}});
  ASSERT_TRUE(ann.wait_log("line 509"));
  // The sender logs its own lines and the host the received ones, so the limit is checked on both
  // ways into the log.
  for (NetApp* app : {&ann, &bo}) {
    auto log = app->log_texts();
    ASSERT_EQ(log.size(), kMaxLogEntries);
    EXPECT_EQ(log.front(), "line 10");
    EXPECT_EQ(log.back(), "line 509");
  }
}

}  // namespace
}  // namespace tcg
