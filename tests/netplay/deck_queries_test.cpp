// The deck reads of remote play: the brought deck, scanned names with the deck first, pictured printings.
#include <gtest/gtest.h>

#include "netplay/netplay_test_support.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using namespace test;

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
  EXPECT_EQ(ann.fails("netplay_host", {{"player", "Ann"}, {"deckId", 1.0}}).rfind("invalid args `deckId`", 0), 0u);
  (void)info;
}

TEST(NetplayDecks, ScanMatchPrefersTheBroughtDeck) {
  NetApp ann;
  add_catalog(ann.state());
  Json plain = ann.ok("netplay_scan_match", {{"text", "Lightning Bolt"}, {"limit", 0}});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]["name"], "Lightning Bolt");
  const int64_t deck = ann.add_deck("Bolts", {{"bolt-2x2", 4}});
  ann.ok("netplay_host", {{"player", "Ann"}, {"deckId", deck}});
  Json matches = ann.ok("netplay_scan_match", {{"text", "Lightning Bolt"}, {"limit", 100}});
  ASSERT_FALSE(matches.empty());
  EXPECT_LE(matches.size(), 25u);
  EXPECT_EQ(matches[0]["scryfall_id"], "bolt-2x2");
  for (size_t i = 1; i < matches.size(); ++i) EXPECT_NE(matches[i]["oracle_id"], "o-bolt");
}

TEST(NetplayDecks, PrintingVariants) {
  NetApp ann;
  add_catalog(ann.state());
  const int64_t deck = ann.add_deck("Bolts", {{"bolt-m10", 4}});
  Json all = ann.ok("deck_printing_variants", {{"deckId", deck}});
  EXPECT_EQ(all, Json::parse(R"([{"oracle_id":"o-bolt","scryfall_id":"bolt-m10"},{"oracle_id":"o-bolt","scryfall_id":"bolt-2x2"},{"oracle_id":"o-bolt","scryfall_id":"bolt-lea"}])"));
  EXPECT_EQ(ann.ok("deck_printing_variants", {{"deckId", deck}, {"perCard", 0}}),
            Json::parse(R"([{"oracle_id":"o-bolt","scryfall_id":"bolt-m10"}])"));
  EXPECT_EQ(ann.ok("deck_printing_variants", {{"deckId", 999}}), Json::array());
  {
    auto db = ann.state().db.lock();
    ASSERT_TRUE((**db).exec("UPDATE card_printings SET image_small = NULL WHERE oracle_id = 'o-bolt'").ok());
  }
  EXPECT_EQ(ann.ok("deck_printing_variants", {{"deckId", deck}, {"perCard", 41}}), Json::array());
}

}  // namespace
}  // namespace tcg
