/*
 * Checks how a deck is turned into a Commander Spellbook request and how the answer becomes a
 * report of contained combos and near misses. The tests enter at different depths: from a stored
 * deck, from a hand-built card list, from reply JSON alone, and through the command table.
 * Requests go to a fixture server whose address is passed in as the base, so a test serves its
 * reply first, runs the lookup, and then inspects either the report or the request the server
 * recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "decks/combos.hpp"
#include "decks/tuning_test_support.hpp"
#include "support/fixture_server.hpp"

namespace tcg {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "/find-my-combos";

// GoogleTest builds a new object for each test, so decks, served replies and request counts do not
// carry over from one test to the next.
class Combos : public ::testing::Test {
 protected:
  test::DeckApp app;
  test::FixtureServer server;

  // Hands over the shared database handle itself, not a locked connection, so the lookup decides
  // how long it holds the lock. The last test depends on that.
  Result<ComboReport> lookup(int64_t deck) { return lookup_deck_combos(app.state().db, deck, server.base_url()); }
  // For lookups that should succeed. A failure is recorded with its message and an empty report
  // returned, so the test goes on without reading a value that is not there.
  ComboReport report(int64_t deck) {
    auto r = lookup(deck);
    EXPECT_TRUE(r.ok()) << r.error().display();
    return r.ok() ? *r : ComboReport{};
  }
  // The counterpart for lookups that should fail; an unexpected success is recorded and gives an
  // empty text.
  std::string failure(int64_t deck) {
    auto r = lookup(deck);
    EXPECT_FALSE(r.ok());
    return r.ok() ? "" : r.error().display();
  }
  // Reads the latest request body, so a lookup must have reached the server before this is called.
  Json sent() { return Json::parse(server.last_body(kPath)); }
  static test::FixtureReply sample() {
    return test::FixtureReply::file(test::fixtures_dir() / "commanderspellbook" / "find_my_combos_response.json");
  }
  // Holds a commander and one more card, which is enough for a request to go out.
  int64_t deck_with_cards() {
    const int64_t deck = app.add_deck("Rakdos", "commander");
    app.add_card(deck, "krenko-m13", "commander");
    app.add_card(deck, "bolt-lea");
    return deck;
  }
};

std::vector<std::string> ids(const std::vector<Combo>& combos) {
  std::vector<std::string> out;
  for (const Combo& c : combos) out.push_back(c.id);
  return out;
}

TEST_F(Combos, SendsEachNameOncePerCategoryWithItsSummedQuantity) {
  const int64_t deck = app.add_deck("Goblins", "commander");
  app.add_card(deck, "krenko-m13", "commander");
  app.add_card(deck, "krenko-m13", "mainboard", 2);  // in both lists
  app.add_card(deck, "bolt-lea", "mainboard", 3);    // two printings of one name: sent once, 4 copies
  app.add_card(deck, "bolt-m10", "mainboard", 1);
  app.add_card(deck, "opt-xln", "mainboard", 0);      // sent with quantity 1
  app.add_card(deck, "counter-mh2", "sideboard", 2);  // other categories stay home
  app.add_card(deck, "serra-lea", "maybeboard", 1);
  server.serve(kPath, sample());

  report(deck);
  Json body = sent();
  EXPECT_EQ(body["commanders"], Json::parse(R"([{"card":"Krenko, Mob Boss","quantity":1}])"));
  Json main = body["main"];
  // The order of the main list is left open. Sorting by name first means that only the names and
  // quantities are compared.
  std::sort(main.begin(), main.end(), [](const Json& a, const Json& b) { return a["card"] < b["card"]; });
  EXPECT_EQ(main, Json::parse(R"([{"card":"Krenko, Mob Boss","quantity":2},{"card":"Lightning Bolt","quantity":4},
                                  {"card":"Opt","quantity":1}])"));
  EXPECT_EQ(server.last_header(kPath, "User-Agent"), "TallowmereTCG/0.5 (+local)");
  EXPECT_EQ(server.last_header(kPath, "Content-Type"), "application/json");
}

TEST_F(Combos, TheRealAnswerGivesBothListsWithWhatTheDeckLacks) {
  ComboDeck deck;
  deck.commanders = {{"sanguine BOND", 1}};  // letter case does not make a card missing
  deck.main = {{"Exquisite Blood", 1}, {"Gravecrawler", 1}};
  server.serve(kPath, sample());
  auto r = find_combos(deck, server.base_url());
  ASSERT_TRUE(r.ok()) << r.error().display();

  ASSERT_EQ(r->included.size(), 1u);
  const Combo& bond = r->included[0];
  EXPECT_EQ(bond.id, "690-3966");
  EXPECT_EQ(bond.cards, (std::vector<std::string>{"Sanguine Bond", "Exquisite Blood"}));
  EXPECT_EQ(bond.produces,
            (std::vector<std::string>{"Infinite lifegain triggers", "Infinite lifeloss", "Infinite lifegain"}));
  // Eleven characters take in the line break after "Gain life.", so this also shows that line
  // breaks in the text survive.
  EXPECT_EQ(bond.description.substr(0, 11), "Gain life.\n");
  EXPECT_EQ(bond.mana_needed, "");
  // Commanders and main cards both count as owned: one half of this combo is in each list.
  EXPECT_TRUE(bond.missing.empty());

  EXPECT_EQ(ids(r->almost), (std::vector<std::string>{"628-2438--5", "2577-4050"}));
  EXPECT_EQ(r->almost[0].missing, (std::vector<std::string>{"Mikaeus, the Unhallowed", "Carrion Feeder"}));
  EXPECT_EQ(r->almost[1].missing, (std::vector<std::string>{"Phyrexian Altar"}));

  // The report's JSON form is checked as well, since that is what the find_deck_combos command
  // answers with.
  Json j = *r;
  EXPECT_EQ(j["included"][0].size(), 6u);
  std::vector<std::string> keys;
  for (auto& [k, _] : j["included"][0].items()) keys.push_back(k);
  // The keys are compared in the order they were written, which is not alphabetical, so reordering
  // the fields in the conversion fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "cards", "produces", "description", "mana_needed", "missing"}));
}

TEST_F(Combos, NearMissesAreCutToFortyAndOddShapesReadAsEmpty) {
  Json almost = Json::array();
  // Of a0 to a54 the first forty stay, a0 to a39, in the order of the reply.
  for (int i = 0; i < 55; ++i) almost.push_back({{"id", "a" + std::to_string(i)}});
  Json included = Json::array();
  for (int i = 0; i < 45; ++i) included.push_back({{"id", "i" + std::to_string(i)}});
  // Each text field has the wrong type and must read as empty. Of the six uses only the first and
  // the last have a card object with a text name, which leaves Opt and Hermit; of the three
  // produces only Win has one.
  included[0] = Json::parse(R"({"id": 7, "description": ["no"], "manaNeeded": 3,
      "uses": [{"card": {"name": "Opt"}}, {"card": {"name": 5}}, {"card": "Opt"}, {"name": "Opt"}, 4, {"card": {"name": "Hermit"}}],
      "produces": [{"feature": {"name": "Win"}}, {"feature": {}}, "Lose"]})");
  included[1] = "not a combo";
  Json reply = {{"results", {{"included", included}, {"almostIncluded", almost}}}};

  // The owned names are given in lower case, so "opt" covers the card "Opt" and only Hermit is
  // missing.
  ComboReport r = parse_combo_results(reply, {"opt"});
  ASSERT_EQ(r.included.size(), 45u);  // the contained list is never cut
  ASSERT_EQ(r.almost.size(), 40u);
  EXPECT_EQ(r.almost.front().id, "a0");
  EXPECT_EQ(r.almost.back().id, "a39");

  const Combo& odd = r.included[0];
  EXPECT_EQ(odd.id, "");
  EXPECT_EQ(odd.description, "");
  EXPECT_EQ(odd.mana_needed, "");
  EXPECT_EQ(odd.cards, (std::vector<std::string>{"Opt", "Hermit"}));
  EXPECT_EQ(odd.missing, (std::vector<std::string>{"Hermit"}));
  EXPECT_EQ(odd.produces, (std::vector<std::string>{"Win"}));
  const Combo& empty = r.included[1];  // kept, with every field empty
  EXPECT_TRUE(empty.id.empty() && empty.cards.empty() && empty.produces.empty() && empty.missing.empty());

  // Here the containers themselves have the wrong type: no results, results as an array, the lists
  // as an object and a number, and an array at the top.
  for (const char* text :
       {R"({})", R"({"results": []})", R"({"results": {"included": {}, "almostIncluded": 3}})", "[1]"}) {
    SCOPED_TRACE(text);
    ComboReport none = parse_combo_results(Json::parse(text), {});
    EXPECT_TRUE(none.included.empty() && none.almost.empty());
  }
}

TEST_F(Combos, ReplyStatusesAndBodies) {
  struct Case {
    int status;
    std::string body;
    std::string error;  // empty: an empty report
  };
  // The failure messages quote the full request address, so the expected texts are built from the
  // server's own.
  const std::string url = server.url(kPath);
  // The 429 reply has the same body as the first case, which succeeds, so its failure comes from
  // the status alone.
  const Case cases[] = {
      {200, R"({"other": 1})", ""},
      {429, R"({"other": 1})",
       "invalid input: Commander Spellbook request failed: HTTP status 429 for url (" + url + ")"},
      {500, "oops", "invalid input: Commander Spellbook request failed: HTTP status 500 for url (" + url + ")"},
      {200, "plain text", "invalid input: unexpected Commander Spellbook response: "},
      {203, R"({"results": {"included": [{"id": "x"}]}})", ""},  // any status outside 400 to 599 is a success
  };
  const int64_t deck = deck_with_cards();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.serve(kPath, test::FixtureReply::json(c.body, c.status));
    if (c.error.empty()) {
      ComboReport r = report(deck);
      EXPECT_TRUE(r.almost.empty());
      EXPECT_EQ(r.included.size(), c.status == 203 ? 1u : 0u);
    } else {
      const std::string text = failure(deck);
      // Only the beginning is compared, because the JSON reader's wording after the colon is left
      // open.
      EXPECT_EQ(text.substr(0, c.error.size()), c.error);
      if (c.body == "plain text") {
        EXPECT_GT(text.size(), c.error.size());  // the reader's own message follows
      }
    }
  }

  // Declared outside the block so that the address outlives the server it belonged to.
  std::string base;
  {
    test::FixtureServer gone;
    base = gone.base_url();
  }  // nothing listens there any more
  auto r = lookup_deck_combos(app.state().db, deck, base);
  ASSERT_FALSE(r.ok());
  // rfind with position 0 tests for a prefix; what follows depends on the platform's own error
  // text.
  EXPECT_EQ(r.error().display().rfind("network error: ", 0), 0u) << r.error().display();
}

TEST_F(Combos, NoRequestForDecksWithoutCardsOrOfOtherGames) {
  // A good reply is waiting, so a request sent by mistake would succeed and show up both as a
  // combo in the report and in the request count.
  server.serve(kPath, sample());
  const int64_t sideboard_only = app.add_deck("Sideboard only", "commander");
  app.add_card(sideboard_only, "bolt-lea", "sideboard", 4);
  const int64_t lorcana = app.add_deck("Ink", "core", "lorcana");
  app.add_card(lorcana, "lorcana:tfc-42", "mainboard", 4);
  for (int64_t deck : {sideboard_only, lorcana}) {
    ComboReport r = report(deck);
    EXPECT_TRUE(r.included.empty() && r.almost.empty());
  }
  EXPECT_EQ(server.requests(kPath), 0);
  // An unknown deck is an error, unlike a known deck that has nothing to send.
  EXPECT_EQ(failure(9999), "database error: Query returned no rows");

  // Through the command table too: registered, and answering the same way.
  EXPECT_EQ(app.ok("find_deck_combos", {{"deckId", lorcana}}), Json::parse(R"({"included":[],"almost":[]})"));
  EXPECT_EQ(app.fails("find_deck_combos", {{"deckId", 9999}}), "database error: Query returned no rows");
}

TEST_F(Combos, TheSharedConnectionIsFreeWhileTheServiceIsAsked) {
  const int64_t deck = deck_with_cards();
  auto slow = sample();
  // The stall keeps the exchange open long enough for the main thread to try the lock in the
  // middle of it.
  slow.stall = 2s;
  slow.stall_after = 10;
  server.serve(kPath, slow);

  std::atomic<bool> done{false};
  std::thread asking([&] {
    EXPECT_TRUE(lookup(deck).ok());
    done = true;
  });
  // Once the request has arrived, the deck has been read and the lookup is waiting for its reply.
  // Locking earlier could just win the race before the lookup had started.
  server.wait_for_requests(kPath, 1);
  {
    auto db = app.state().db.lock();  // would wait for the whole exchange if the lookup held it
    ASSERT_TRUE(db.ok());
    // The lookup still running is what gives the lock above its meaning: it was obtained during
    // the exchange, not after it.
    EXPECT_FALSE(done.load());
  }
  // The thread uses deck and done by reference, so it has to end before they go out of scope.
  asking.join();
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace tcg
