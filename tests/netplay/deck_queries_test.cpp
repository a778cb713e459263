// The deck reads of remote play: the brought deck, scanned names with the deck first, pictured printings.
#include <gtest/gtest.h>

#include "netplay/deck_queries.hpp"
#include "netplay/netplay_test_support.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using namespace test;

// The session is hosted with a deck that has no cards, which still counts as brought, so there is
// a live status to compare with after the failing calls. The whole status is compared, log
// included.
TEST(NetplayDecks, BroughtDeckAndItsErrors) {
  NetApp ann;
  add_catalog(ann.state());
  const int64_t empty = ann.add_deck("Empty", {});
  Json info = ann.ok("netplay_host", {{"player", "Ann"}, {"deckId", empty}});
  EXPECT_EQ(ann.status()["local_deck_name"], "Empty");
  // A deck id that names no deck fails before the session is touched.
  const Json before = ann.status();
  EXPECT_EQ(ann.fails("netplay_host", {{"player", "Ann"}, {"deckId", 999}}), "database error: Query returned no rows");
  EXPECT_EQ(ann.fails("netplay_join", {{"code", "127.0.0.1:1"}, {"player", "Ann"}, {"deckId", 999}}),
            "database error: Query returned no rows");
  EXPECT_EQ(ann.status(), before);
  // 1.0 is a JSON floating-point number, so the integer argument refuses it although its value is
  // whole. `rfind(prefix, 0) == 0` asks whether the message starts with the prefix; the rest of it
  // is left open.
  EXPECT_EQ(ann.fails("netplay_host", {{"player", "Ann"}, {"deckId", 1.0}}).rfind("invalid args `deckId`", 0), 0u);
  (void)info;
}

// The brought deck is the deck as the deck pages show it: a deck stored without a format is "casual".
TEST(NetplayDecks, BroughtDeckReadsAsTheDeckServiceReadsIt) {
  NetApp ann;
  add_catalog(ann.state());
  const int64_t id = ann.add_deck("Bolts", {{"bolt-m10", 4}});
  // Writes the null straight into the row, to get a stored deck that has no format.
  ann.exec("UPDATE decks SET format = NULL WHERE id = " + std::to_string(id));
  auto deck = load_netplay_deck(ann.state(), id);
  // There are two layers to unwrap: the result may hold an error, and the optional inside it may
  // hold no deck. Both are asserted first, because the dereferences below rely on them.
  ASSERT_TRUE(deck.ok()) << deck.error().display();
  ASSERT_TRUE(deck->has_value());
  EXPECT_EQ((*deck)->name, "Bolts");
  EXPECT_EQ((*deck)->format, "casual");
  EXPECT_EQ((*deck)->cards, (std::vector<NetCard>{{"bolt-m10", "Lightning Bolt", 4, "mainboard"}}));
  ann.ok("netplay_host", {{"player", "Ann"}, {"deckId", id}});
  EXPECT_EQ(ann.status()["local_deck_name"], "Bolts");
}

// The scanned text has the limit of scan_match and its refusal, whatever the deck.
TEST(NetplayDecks, ScanMatchKeepsTheQueryLimit) {
  NetApp ann;
  add_catalog(ann.state());
  // The limit is inclusive: 4096 bytes are still searched, 4097 are the first to be refused.
  const std::string at_limit(4096, 'a');
  EXPECT_TRUE(ann.ok("netplay_scan_match", {{"text", at_limit}}).is_array());
  for (const std::string& text : {std::string(4097, 'a'), std::string(5 * 1024 * 1024, '%')}) {
    EXPECT_EQ(ann.fails("netplay_scan_match", {{"text", text}}),
              "invalid input: the scanned text is too long (at most 4096 bytes)");
    // Comparing the two commands with each other as well makes this fail if only one of them
    // changes its limit or its wording.
    EXPECT_EQ(ann.fails("netplay_scan_match", {{"text", text}}), ann.fails("scan_match", {{"text", text}}));
  }
}

// The same name is scanned twice, before and after a deck is brought, so the change in the first
// match comes from the deck.
TEST(NetplayDecks, ScanMatchPrefersTheBroughtDeck) {
  NetApp ann;
  add_catalog(ann.state());
  // A limit of 0 still yields one match, and the limit of 100 further down yields at most 25: the
  // requested number is brought into a range instead of being refused.
  Json plain = ann.ok("netplay_scan_match", {{"text", "Lightning Bolt"}, {"limit", 0}});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]["name"], "Lightning Bolt");
  const int64_t deck = ann.add_deck("Bolts", {{"bolt-2x2", 4}});
  ann.ok("netplay_host", {{"player", "Ann"}, {"deckId", deck}});
  Json matches = ann.ok("netplay_scan_match", {{"text", "Lightning Bolt"}, {"limit", 100}});
  ASSERT_FALSE(matches.empty());
  EXPECT_LE(matches.size(), 25u);
  EXPECT_EQ(matches[0]["scryfall_id"], "bolt-2x2");
  // Starts at 1 because entry 0 is the deck's own printing. The card must not come back as another
  // printing further down, so a card found in the deck is listed once.
  for (size_t i = 1; i < matches.size(); ++i) EXPECT_NE(matches[i]["oracle_id"], "o-bolt");
}

// The order matters here: the printing that is in the deck comes first, the other printings of the
// same card follow.
TEST(NetplayDecks, PrintingVariants) {
  NetApp ann;
  add_catalog(ann.state());
  const int64_t deck = ann.add_deck("Bolts", {{"bolt-m10", 4}});
  Json all = ann.ok("deck_printing_variants", {{"deckId", deck}});
  EXPECT_EQ(
      all,
      Json::parse(
          R"([{"oracle_id":"o-bolt","scryfall_id":"bolt-m10"},{"oracle_id":"o-bolt","scryfall_id":"bolt-2x2"},{"oracle_id":"o-bolt","scryfall_id":"bolt-lea"}])"));
  // As with the scan limit, 0 is not refused and does not empty the list: one printing is left for
  // the card, the deck's own.
  EXPECT_EQ(ann.ok("deck_printing_variants", {{"deckId", deck}, {"perCard", 0}}),
            Json::parse(R"([{"oracle_id":"o-bolt","scryfall_id":"bolt-m10"}])"));
  EXPECT_EQ(ann.ok("deck_printing_variants", {{"deckId", 999}}), Json::array());
  {
    // The block gives the database lock back before the next command, which has to read the same
    // database.
    auto db = ann.state().db.lock();
    ASSERT_TRUE((**db).exec("UPDATE card_printings SET image_small = NULL WHERE oracle_id = 'o-bolt'").ok());
  }
  // With no small image on any printing of the card, nothing is left to show, not even the deck's
  // own printing. A perCard of 41 is answered without an error.
  EXPECT_EQ(ann.ok("deck_printing_variants", {{"deckId", deck}, {"perCard", 41}}), Json::array());
}

}  // namespace
}  // namespace tcg
