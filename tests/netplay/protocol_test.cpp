// Peer messages: the exact written bytes, the strict reader, and the bounds of incoming messages.
#include <gtest/gtest.h>

#include "netplay/protocol.hpp"

namespace tcg {
namespace {

// Pins the peer message format from both directions: written messages must match literal texts
// byte for byte and read back equal, and hand-written texts must either read to a given value or
// be refused. Reading and bounding are separate steps here: read_net_message judges syntax, types
// and required keys, while sanitize_net_message takes a message already built and clips, clamps or
// empties its values. clip_chars is tested by itself because its unit, the character rather than
// the byte, decides where a text is cut. The tests share no mutable state and can run in any
// order.
NetDeck one_card_deck() { return NetDeck{"Burn", "modern", {NetCard{"p1", "Shock", 4, "mainboard"}}}; }

// The comparison is on whole strings, so key order and the absence of spaces are part of the
// format. Adding or reordering a field in the writer means changing these texts too.
TEST(NetMessageWrite, ExactBytes) {
  PublicBoard board{20, 7, 53, {PublicCard{"p1", "Shock", true, false, -2}}, {}, {}, {}};
  struct Case {
    NetMessage message;
    std::string text;
  };
  const Case cases[] = {
      {net::Hello{1, "Ann", std::nullopt}, R"({"type":"hello","protocol":1,"player":"Ann","deck":null})"},
      {net::Welcome{1, "Bo", one_card_deck()},
       R"({"type":"welcome","protocol":1,"player":"Bo","deck":{"name":"Burn","format":"modern","cards":[{"id":"p1","name":"Shock","qty":4,"category":"mainboard"}]}})"},
      {net::Board{board},
       R"({"type":"board","board":{"life":20,"hand_count":7,"library_count":53,"battlefield":[{"id":"p1","name":"Shock","tapped":true,"face_down":false,"counters":-2}],"graveyard":[],"exile":[],"command":[]}})"},
      {net::Chat{"a \"q\" \\ line\nnext\ttab\r\x01\x1f/é"},
       "{\"type\":\"chat\",\"text\":\"a \\\"q\\\" \\\\ line\\nnext\\ttab\\r\\u0001\\u001f/é\"}"},
      {net::Chat{"\b\f"}, R"({"type":"chat","text":"\b\f"})"},
      {net::Signal{"{\"sdp\":1}"}, R"({"type":"signal","payload":"{\"sdp\":1}"})"},
      {net::Ping{}, R"({"type":"ping"})"},
      {net::Pong{}, R"({"type":"pong"})"},
      {net::Bye{"left the session"}, R"({"type":"bye","reason":"left the session"})"},
  };
  for (const auto& c : cases) {
    const std::string written = write_net_message(c.message);
    EXPECT_EQ(written, c.text);
    // RawPeer::read_line splits the stream at "\n", so a raw newline inside a message would cut it
    // in two. The chat row with a line break covers this.
    EXPECT_EQ(written.find('\n'), std::string::npos);
    auto back = read_net_message(written);
    ASSERT_TRUE(back.ok()) << c.text;
    EXPECT_EQ(*back, c.message) << c.text;
  }
}

TEST(NetMessageRead, Table) {
  // Expected result for a card that gives only its id and name: tapped and face_down read as false
  // and counters as 0.
  PublicBoard minimal{20, 0, 0, {PublicCard{"p1", "Shock", false, false, 0}}, {}, {}, {}};
  struct Case {
    std::string text;
    std::optional<NetMessage> expected;  // nothing: unreadable
  };
  // Ends without closing braces, so each board text that uses it must add "}}" for the board and
  // the message.
  const std::string zones = R"("graveyard":[],"exile":[],"command":[])";
  // Unknown keys are skipped, but a repeated known key is refused, and so is anything except
  // whitespace after the object. A card's tapped may be missing yet not null, whereas deck may be
  // either. Integers must be written as integers: 20.0 and 2e1 are refused although both equal 20.
  // The protocol is limited to 32 unsigned bits, so 4294967295 reads and 4294967296 does not. The
  // refused life of 9223372036854775808 is one above the largest signed 64-bit value.
  const Case cases[] = {
      {R"({"type":"hello","protocol":1,"player":"Ann"})", net::Hello{1, "Ann", std::nullopt}},
      {R"({"type":"hello","protocol":1,"player":"","deck":null})", net::Hello{1, "", std::nullopt}},
      {R"({"protocol":1,"player":"Ann","deck":null,"type":"hello"})", net::Hello{1, "Ann", std::nullopt}},
      {R"({"type":"Hello","protocol":1,"player":"Ann"})", std::nullopt},
      {R"({"type":"hello","player":"Ann"})", std::nullopt},
      {R"({"type":"hello","protocol":2,"player":"Ann"})", net::Hello{2, "Ann", std::nullopt}},
      {R"({"type":"hello","protocol":4294967295,"player":"A"})", net::Hello{4294967295u, "A", std::nullopt}},
      {R"({"type":"hello","protocol":4294967296,"player":"A"})", std::nullopt},
      {R"({"type":"hello","protocol":-1,"player":"A"})", std::nullopt},
      {R"({"type":"hello","protocol":1.0,"player":"A"})", std::nullopt},
      {R"({"type":"hello","protocol":1,"player":"A","player":"B"})", std::nullopt},
      {R"({"type":"hello","protocol":1,"player":"A","deck":{"name":"D","format":"f"}})", std::nullopt},
      {R"({"type":"hello","protocol":1,"player":"A","deck":"none"})", std::nullopt},
      {R"({"type":"ping","x":[1,2]})", net::Ping{}},
      {R"({"type":"pong"})", net::Pong{}},
      {R"({"type":"chat"})", std::nullopt},
      {R"({"type":"chat","text":""})", net::Chat{""}},
      {R"({"type":"chat","text":"a","text":"b"})", std::nullopt},
      {R"({"type":"chat","text":"hi","mood":"happy"})", net::Chat{"hi"}},
      {R"({"type":"chat","type":"chat","text":"hi"})", std::nullopt},
      {R"({"text":"hi"})", std::nullopt},
      {R"({"type":7,"text":"hi"})", std::nullopt},
      {R"(["chat","hi"])", std::nullopt},
      {R"({"type":"chat","text":"hi"})"
       "\r\n \t",
       net::Chat{"hi"}},
      {R"({"type":"chat","text":"hi"}{"type":"ping"})", std::nullopt},
      {R"({"type":"chat","text":"hi"} x)", std::nullopt},
      {R"({"type":"chat","text":5})", std::nullopt},
      {R"({"type":"signal","payload":null})", std::nullopt},
      {R"({"type":"bye","reason":"done"})", net::Bye{"done"}},
      {R"({"type":"bye"})", std::nullopt},
      {R"({"type":"board","board":{"life":20,"hand_count":0,"library_count":0,"battlefield":[{"id":"p1","name":"Shock"}],)" +
           zones + "}}",
       net::Board{minimal}},
      {R"({"type":"board","board":{"life":-5,"hand_count":0,"library_count":0,"battlefield":[],)" + zones + "}}",
       net::Board{PublicBoard{-5, 0, 0, {}, {}, {}, {}}}},
      {R"({"type":"board","board":{"life":20,"hand_count":0,"library_count":0,"battlefield":[{"id":"p1","name":"Shock","tapped":null}],)" +
           zones + "}}",
       std::nullopt},
      {R"({"type":"board","board":{"life":20,"hand_count":0,"library_count":0,"battlefield":[],"graveyard":[],"command":[]}})",
       std::nullopt},
      {R"({"type":"board","board":{"life":20.0,"hand_count":0,"library_count":0,"battlefield":[],)" + zones + "}}",
       std::nullopt},
      {R"({"type":"board","board":{"life":"20","hand_count":0,"library_count":0,"battlefield":[],)" + zones + "}}",
       std::nullopt},
      {R"({"type":"board","board":{"life":2e1,"hand_count":0,"library_count":0,"battlefield":[],)" + zones + "}}",
       std::nullopt},
      {R"({"type":"board","board":{"life":9223372036854775808,"hand_count":0,"library_count":0,"battlefield":[],)" +
           zones + "}}",
       std::nullopt},
      {R"({"type":"board","board":{"life":1,"life":2,"hand_count":0,"library_count":0,"battlefield":[],)" + zones +
           "}}",
       std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {"\"chat\"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = read_net_message(c.text);
    if (!c.expected) {
      EXPECT_FALSE(read.ok()) << c.text;
    } else {
      // ASSERT leaves the test at the first unexpected refusal, because the next line dereferences
      // the result. Rows after it are then not checked.
      ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().display();
      EXPECT_EQ(*read, *c.expected) << c.text;
    }
  }
}

TEST(NetMessageRead, DepthIsBounded) {
  // The message object is itself one level, so depth - 1 arrays go inside it: nested(128) is the
  // object plus 127 arrays. The key "x" is unknown to ping, which shows that skipped values count
  // towards the depth as well.
  auto nested = [](int depth) {
    return R"({"type":"ping","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(read_net_message(nested(128)).ok());
  EXPECT_FALSE(read_net_message(nested(129)).ok());
}

TEST(NetMessageLimits, ClipChars) {
  EXPECT_EQ(clip_chars("abc", 2), "ab");
  EXPECT_EQ(clip_chars("abc", 3), "abc");
  // Each é takes two bytes in UTF-8, so a limit of 2 keeps four bytes. Counting bytes would leave
  // only one é.
  EXPECT_EQ(clip_chars("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
  // A four-byte character counts as one and is kept whole.
  EXPECT_EQ(clip_chars("\xF0\x9F\x82\xA1x", 1), "\xF0\x9F\x82\xA1");
  // A combining accent after the last kept letter is a character of its own.
  EXPECT_EQ(clip_chars(std::string(63, 'a') + "e\u0301", 64), std::string(63, 'a') + "e");
}

TEST(NetMessageLimits, EveryBound) {
  const std::string two_byte = "\u00e9";
  auto repeat = [](const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // Texts.
  auto hello = std::get<net::Hello>(sanitize_net_message(net::Hello{4000000000u, repeat(two_byte, 65), std::nullopt}));
  // 65 two-byte characters are 130 bytes; 64 of them, 128 bytes, remain, so the limit counts
  // characters.
  EXPECT_EQ(hello.player, repeat(two_byte, 64));
  // The protocol number passes through unclamped, however large.
  EXPECT_EQ(hello.protocol, 4000000000u);
  EXPECT_EQ(std::get<net::Chat>(sanitize_net_message(net::Chat{std::string(2001, 'x')})).text, std::string(2000, 'x'));
  EXPECT_EQ(std::get<net::Chat>(sanitize_net_message(net::Chat{std::string(2000, 'x')})).text.size(), 2000u);
  EXPECT_EQ(std::get<net::Bye>(sanitize_net_message(net::Bye{std::string(100, 'r')})).reason, std::string(64, 'r'));
  // Signals: whole up to 131,072 bytes, then emptied.
  EXPECT_EQ(std::get<net::Signal>(sanitize_net_message(net::Signal{std::string(131072, 's')})).payload.size(), 131072u);
  EXPECT_EQ(std::get<net::Signal>(sanitize_net_message(net::Signal{std::string(131073, 's')})).payload, "");
  // Unlike the other texts, a signal is measured in bytes: 65537 characters of two bytes make
  // 131074, which is over 131072.
  EXPECT_EQ(std::get<net::Signal>(sanitize_net_message(net::Signal{repeat(two_byte, 65537)})).payload, "");
  // Decks.
  NetDeck deck{std::string(70, 'n'), std::string(70, 'f'), {}};
  // One card more than the 1000 kept. The first has a quantity below the range and the rest one
  // above it, so cards 0 and 1 show both ends, 0 and 999.
  for (int i = 0; i < 1001; ++i)
    deck.cards.push_back(
        NetCard{std::string(100, 'i'), std::string(65, 'c'), i == 0 ? -3 : 1000, std::string(80, 'k')});
  auto welcome = std::get<net::Welcome>(sanitize_net_message(net::Welcome{1, "B", deck}));
  ASSERT_TRUE(welcome.deck);
  EXPECT_EQ(welcome.deck->name.size(), 64u);
  EXPECT_EQ(welcome.deck->format.size(), 64u);
  ASSERT_EQ(welcome.deck->cards.size(), 1000u);
  EXPECT_EQ(welcome.deck->cards[0].qty, 0);
  EXPECT_EQ(welcome.deck->cards[1].qty, 999);
  EXPECT_EQ(welcome.deck->cards[0].name.size(), 64u);
  // In a deck, ids of 100 bytes and categories of 80 stay whole, while the ids of board cards are
  // clipped to 64.
  EXPECT_EQ(welcome.deck->cards[0].id.size(), 100u);
  EXPECT_EQ(welcome.deck->cards[0].category.size(), 80u);
  // Boards.
  PublicBoard board{-10000, -1, 1001, {}, {}, {}, {}};
  // The ids run from "0" to "400". Finding "399" last after bounding proves that the surplus is
  // dropped from the end.
  for (int i = 0; i < 401; ++i) board.battlefield.push_back(PublicCard{std::to_string(i), "n", false, false, 0});
  board.graveyard = {PublicCard{std::string(65, 'i'), std::string(65, 'n'), true, true, -1000}};
  board.exile = {PublicCard{"a", "b", false, false, 5000}};
  // Exactly at the zone limit, so all 400 cards must survive.
  board.command = std::vector<PublicCard>(400, PublicCard{"c", "d", false, false, 999});
  auto bounded = std::get<net::Board>(sanitize_net_message(net::Board{board})).board;
  EXPECT_EQ(bounded.life, -9999);
  EXPECT_EQ(bounded.hand_count, 0);
  EXPECT_EQ(bounded.library_count, 1000);
  ASSERT_EQ(bounded.battlefield.size(), 400u);
  EXPECT_EQ(bounded.battlefield.back().id, "399");
  EXPECT_EQ(bounded.graveyard[0].id.size(), 64u);
  EXPECT_EQ(bounded.graveyard[0].name.size(), 64u);
  EXPECT_EQ(bounded.graveyard[0].counters, -999);
  EXPECT_TRUE(bounded.graveyard[0].tapped && bounded.graveyard[0].face_down);
  EXPECT_EQ(bounded.exile[0].counters, 999);
  EXPECT_EQ(bounded.command.size(), 400u);
  // A life of 9999 lies on its bound and stays, while a hand of 401 drops to 400. The hand's limit
  // is lower than the library's 1000.
  PublicBoard edges{9999, 401, 0, {}, {}, {}, {}};
  auto at_edges = std::get<net::Board>(sanitize_net_message(net::Board{edges})).board;
  EXPECT_EQ(at_edges.life, 9999);
  EXPECT_EQ(at_edges.hand_count, 400);
  EXPECT_EQ(std::get<net::Ping>(sanitize_net_message(net::Ping{})), net::Ping{});
}

}  // namespace
}  // namespace tcg
