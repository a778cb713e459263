/*
 * Checks how a card's rulings are fetched from a web service, stored in card_rulings and served
 * from there. A lookup goes from printing to card, answers from the table if the card has rows,
 * and otherwise asks the service and stores what it replies. The tests put a local server in the
 * service's place and count its requests, which tells a stored answer from a fetched one. They
 * also cover failing and slow replies, and that a request in progress holds up neither the shared
 * connection nor another command of the running program.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <future>
#include <regex>
#include <thread>

#include "catalog/catalog_test_support.hpp"
#include "catalog/rulings.hpp"
#include "support/child_process.hpp"
#include "support/fixture_server.hpp"

namespace tcg {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so the table contents and the request counts of
// one test do not reach the next.
class Rulings : public ::testing::Test {
 protected:
  test::CatalogApp app;
  test::FixtureServer server;

  Result<std::vector<Ruling>> rulings(const std::string& printing,
                                      std::chrono::milliseconds timeout = kRulingsTimeout) {
    // The shared handle is passed unlocked, because the lookup takes the lock itself and leaves it
    // free while the service is asked.
    return cached_card_rulings(app.state().db, printing, server.base_url(), timeout);
  }
  // An error is recorded as a test failure and then returned as an empty list, so a test that
  // expects no comments still fails when the lookup does.
  std::vector<std::string> comments(const std::string& printing) {
    auto r = rulings(printing);
    EXPECT_TRUE(r.ok()) << r.error().display();
    std::vector<std::string> out;
    if (r.ok())
      for (const auto& x : *r) out.push_back(x.comment);
    return out;
  }
  // Counts raw rows, so the marker for a card without rulings counts as 1, just like a single real
  // ruling. The lock ends with the call.
  int64_t stored(const std::string& oracle_id) {
    auto db = app.state().db.lock();
    auto st = (*db)->prepare("SELECT COUNT(*) FROM card_rulings WHERE oracle_id = ?1");
    st->bind(1, oracle_id);
    (void)st->step();
    return st->get_int(0);
  }
  static test::FixtureReply sample(const char* file) {
    return test::FixtureReply::file(test::fixtures_dir() / "scryfall" / "rulings" / file);
  }
};

TEST_F(Rulings, FetchedOnceThenServedFromTheTableForEveryPrinting) {
  server.serve("/cards/bolt-lea/rulings", sample("chaos_orb.json"));
  EXPECT_EQ(comments("bolt-lea"),
            (std::vector<std::string>{
                "It must flip like a coin and not like a Frisbee.",
                "Only cards touched when it stops moving are affected. Not ones touched while it is moving."}));
  EXPECT_EQ(server.last_header("/cards/bolt-lea/rulings", "User-Agent"), "TallowmereTCG/0.4 (+local)");
  EXPECT_EQ(comments("bolt-m10").size(), 2u);  // another printing of the same card
  EXPECT_EQ(comments("bolt-lea").size(), 2u);
  EXPECT_EQ(server.requests("/cards/bolt-lea/rulings"), 1);
  EXPECT_EQ(server.requests("/cards/bolt-m10/rulings"), 0);

  // This lock is held until the test ends, so the lookups, which need it too, have to come first.
  auto db = app.state().db.lock();
  auto st = (*db)->prepare("SELECT published_at, fetched_at FROM card_rulings WHERE oracle_id = 'o-bolt'");
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->get_text(0), "2004-10-04");
  // The time has to be in UTC written as +00:00, not Z, with either no fraction or one of 3, 6 or
  // 9 digits.
  EXPECT_TRUE(std::regex_match(st->get_text(1),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << st->get_text(1);
}

TEST_F(Rulings, OrderedByDateUndatedFirstAndOnlyStringComments) {
  server.serve("/cards/serra-dom/rulings", sample("song_of_freyalise.json"));
  EXPECT_EQ(comments("serra-dom").size(), 8u);
  // Five entries give four rulings: the one whose comment is a number is dropped, while the one
  // whose date is a number keeps its comment and counts as undated.
  server.serve("/cards/goyf-fut/rulings", test::FixtureReply::json(R"({"object":"list","data":[
                 {"published_at":"2020-01-01","comment":"late"},
                 {"published_at":"2010-05-05","comment":"early"},
                 {"comment":"undated"},
                 {"published_at":"2015-01-01","comment":7},
                 {"published_at":12,"comment":"numeric date"}]})"));
  auto got = comments("goyf-fut");
  ASSERT_EQ(got.size(), 4u);
  std::sort(got.begin(), got.begin() + 2);  // both undated: their order is not defined
  EXPECT_EQ(got, (std::vector<std::string>{"numeric date", "undated", "early", "late"}));
  EXPECT_EQ(stored("o-goyf"), 4);
}

TEST_F(Rulings, OnlyNotFoundStoresTheNoRulingsMarker) {
  struct Case {
    const char* printing;
    const char* oracle;
    test::FixtureReply reply;
    int64_t rows_after;  // 1: the marker; 0: nothing, asked again next time
  };
  // A 404, an empty list and a successful reply without a list all mean that the card has no
  // rulings, and this is remembered. A 503, a redirect and a body that is not JSON say nothing
  // about the card, so nothing is stored. The caller gets an empty list in all six cases.
  const Case cases[] = {
      {"opt-xln", "o-opt", test::FixtureReply::json(R"({"object":"error","status":404})", 404), 1},
      {"charm-rtr", "o-charm", test::FixtureReply::json(R"({"object":"list","data":[]})"), 1},
      {"niv-war", "o-niv", test::FixtureReply::json(R"({"object":"list"})"), 1},
      {"jace-wwk", "o-jace", test::FixtureReply::json("busy", 503), 0},
      {"elves-dom", "o-elves", test::FixtureReply::json("moved", 301), 0},
      {"delver-isd", "o-delver", test::FixtureReply::json("{not json"), 0},
  };
  for (const auto& c : cases) {
    std::string path = std::string("/cards/") + c.printing + "/rulings";
    server.serve(path, c.reply);
    EXPECT_TRUE(comments(c.printing).empty()) << c.printing;
    EXPECT_EQ(stored(c.oracle), c.rows_after) << c.printing;
    // The second lookup shows what was remembered: with a marker the request count stays at 1,
    // without one it rises to 2. The marker itself never shows up as a ruling.
    EXPECT_TRUE(comments(c.printing).empty()) << c.printing;
    EXPECT_EQ(server.requests(path), c.rows_after ? 1 : 2) << c.printing;
  }
  // Once the service answers, the card is fetched and stored.
  server.serve("/cards/jace-wwk/rulings", sample("one_ruling_ee6099b0.json"));
  EXPECT_EQ(comments("jace-wwk").size(), 1u);
  // The same count as for a marker, but the comment returned above shows that this row is a real
  // ruling.
  EXPECT_EQ(stored("o-jace"), 1);
}

TEST_F(Rulings, TimeOutAndUnreachableServiceStoreNothing) {
  test::FixtureReply slow = sample("chaos_orb.json");
  // The reply begins and then stalls for 1500 ms, well past the 300 ms the lookup allows, so the
  // time-out strikes in the middle of an answer.
  slow.stall = 1500ms;
  slow.stall_after = 10;
  server.serve("/cards/helix-rav/rulings", slow);
  auto r = rulings("helix-rav", 300ms);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->empty());
  EXPECT_EQ(stored("o-helix"), 0);

  // Reusing the same printing works because the time-out stored nothing; a stored row would have
  // answered without trying the unreachable address.
  auto down = cached_card_rulings(app.state().db, "helix-rav", "http://127.0.0.1:1", 1000ms);
  ASSERT_TRUE(down.ok());
  EXPECT_TRUE(down->empty());
}

// Waits until the fixture server has seen a request for `path`.
bool requested(const test::FixtureServer& server, const std::string& path) {
  // Gives up after 3000 waits of 10 ms, about 30 seconds, so a request that never comes fails the
  // test instead of hanging it.
  for (int i = 0; i < 3000 && server.requests(path) == 0; ++i) std::this_thread::sleep_for(10ms);
  return server.requests(path) > 0;
}

test::FixtureReply held_open() {
  test::FixtureReply r = test::FixtureReply::file(test::fixtures_dir() / "scryfall" / "rulings" / "chaos_orb.json");
  r.stall = std::chrono::minutes(5);  // until the server goes
  r.stall_after = 10;
  return r;
}

TEST_F(Rulings, TheSharedConnectionIsFreeWhileTheServiceIsAsked) {
  // Kept on the heap so that the test can end the server while its reply is still open.
  auto slow = std::make_unique<test::FixtureServer>();
  slow->serve("/cards/helix-rav/rulings", held_open());
  // The 10 s allowance has to outlast the lock check and the one-second wait below, or the request
  // would end by itself and look as if it had held the lock. The task reads `slow` by reference,
  // so the server may go only after the request has been seen.
  auto pending = std::async(std::launch::async,
                            [&] { return cached_card_rulings(app.state().db, "helix-rav", slow->base_url(), 10s); });
  ASSERT_TRUE(requested(*slow, "/cards/helix-rav/rulings"));
  {
    // The lock is given back at the end of this block, so it cannot keep the pending lookup from
    // finishing.
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    EXPECT_TRUE((*db)->exec("SELECT 1").ok());
  }
  // Had the lock waited for the request, the request would end with it, not a second later.
  EXPECT_EQ(pending.wait_for(1s), std::future_status::timeout) << "the request ended before the lock was free";
  slow.reset();  // the answer is cut short: nothing is stored
  auto r = pending.get();
  EXPECT_TRUE(r.ok()) << r.error().display();
}

// The command as the page calls it, in the program built for the loopback services.
TEST(RulingsCommand, ARequestHeldOpenDoesNotHoldUpAnotherCommand) {
  test::CatalogApp app;
  const std::string origin = TALLOWMERE_FIXTURE_ORIGIN;
  // The program has its service address built in, so the server has to listen on exactly that
  // port, taken from the text after the last colon.
  test::FixtureServer services(std::stoi(origin.substr(origin.rfind(':') + 1)));
  ASSERT_EQ(std::string(TALLOWMERE_FIXTURE_SCRYFALL_API), origin);
  services.serve("/cards/bolt-lea/rulings", held_open());
  // Port 0 lets the system pick a free port, which is then read back from the child. The program
  // works on the data directory of `app`, where the cards used below are.
  auto program = std::make_unique<test::ServingChild>(
      TALLOWMERE_FIXTURE_PROGRAM, std::vector<std::string>{"--serve", "--port", "0"},
      std::map<std::string, std::string>{{"TALLOWMERE_DATA_DIR", app.data_dir().string()}});
  const httplib::Headers token{{"X-Tallowmere-Token", program->token()}};
  // Each call opens its own client, so the two commands travel on separate connections and neither
  // can wait for the other there. The port is copied, which keeps the second thread from touching
  // `program`.
  auto call = [&, port = program->port()](const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    auto res = client.Post("/ipc/invoke", token, body, "application/json");
    return res ? res->body : std::string("no answer");
  };
  auto rulings = std::async(std::launch::async, call, R"({"cmd":"card_rulings","args":{"scryfallId":"bolt-lea"}})");
  ASSERT_TRUE(requested(services, "/cards/bolt-lea/rulings"));
  std::string other = call(R"({"cmd":"get_card","args":{"scryfallId":"bolt-m10"}})");
  EXPECT_NE(other.find(R"("ok":true)"), std::string::npos) << other.substr(0, 300);
  // Had the other command waited for the rulings, both would be answered together.
  EXPECT_EQ(rulings.wait_for(1s), std::future_status::timeout) << "answered " << rulings.get();
  // Ending the program breaks off the held command. A future from std::async waits in its
  // destructor, and this one is destroyed before `program`, so without this line the test would
  // sit until the command ended by itself.
  program.reset();
}

TEST_F(Rulings, UnknownPrintingAndHostileIds) {
  auto r = rulings("no-such");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "not found: no-such");
  // The id travels as one path segment, so it cannot climb out of /cards/ or start a query.
  app.exec(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('x/../y?z#w', 'o-counter', 'Counterspell')");
  server.serve("/cards/x/../y?z#w/rulings", sample("one_ruling_ee6099b0.json"));
  EXPECT_EQ(comments("x/../y?z#w").size(), 1u);
  // The count is kept under the full id. Had '?' or '#' been sent unescaped, the path would have
  // ended there and this count would be 0.
  EXPECT_EQ(server.requests("/cards/x/../y?z#w/rulings"), 1);
}

TEST_F(Rulings, CommandRepliesWithPublishedAtAndComment) {
  // The command asks the build's address; with the card already cached no request is made.
  app.exec(
      "INSERT INTO card_rulings (oracle_id, published_at, comment, fetched_at) VALUES "
      "('o-solring', '2021-01-01', 'Mana.', '2024-01-01T00:00:00+00:00'),"
      "('o-solring', NULL, '', '2024-01-01T00:00:00+00:00')");
  // The stored row with no date and an empty comment is the marker for a card without rulings, so
  // the reply leaves it out and holds just the real one.
  EXPECT_EQ(app.ok("card_rulings", {{"scryfallId", "solring-c21"}}),
            Json::array({{{"published_at", "2021-01-01"}, {"comment", "Mana."}}}));
  EXPECT_EQ(app.fails("card_rulings", {{"scryfallId", "nope"}}), "not found: nope");
}

}  // namespace
}  // namespace tcg
