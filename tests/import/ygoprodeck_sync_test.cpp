/*
 * Tests the Yu-Gi-Oh! import in two ways: whole syncs against a local fixture server, and the
 * small rule functions called directly. The sync tests serve a sample as the card download, run
 * f.sync and read the result back with SQL, starting once from rows of an older id scheme and once
 * with a trigger that makes the database refuse a row. The rule tests need neither server nor
 * database. The expected counts depend on the shared sample cards.
 */
#include <gtest/gtest.h>

#include "import/sources/ygoprodeck.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using test::FixtureReply;

struct YugiohSync : ::testing::Test {
  test::CatalogFixture f;
  const std::string path = test::kYgoprodeckCardsPath;
  void serve(FixtureReply reply) { f.server.serve(path, std::move(reply)); }
};

TEST_F(YugiohSync, ImportsTheSamplesRepointsLegacyPrintingsAndReportsProgress) {
  // A card stored under its bare passcode by an older import, owned in the collection.
  f.exec(R"(
INSERT INTO cards (oracle_id, name, game) VALUES ('yugioh:34541863', 'old', 'yugioh');
INSERT INTO card_printings (scryfall_id, oracle_id, name, game) VALUES ('34541863', 'yugioh:34541863', 'old', 'yugioh');
INSERT INTO prices (scryfall_id, usd, captured_at) VALUES ('34541863', 9.0, 'then');
INSERT INTO price_history (scryfall_id, usd, captured_at, source) VALUES ('34541863', 9.0, 'then', 'ygoprodeck');
INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('34541863', 2, 'then');
INSERT INTO sets (code, name, game) VALUES ('FOTB', 'Magic set with the same code', 'mtg');)");
  serve(FixtureReply::json(Json{{"data", test::ygoprodeck_sync_sample_cards()}}.dump()));
  auto summary = f.sync("yugioh");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // The 9 matches the default_printing rows below, the 14 the printings and the 8 the price
  // history rows a fresh import adds. Progress counts to 10 because it counts the entries of the
  // download, not the cards stored.
  EXPECT_EQ(*summary, (ImportSummary{9, 14, 12, 8}));
  EXPECT_EQ(f.progress(), (std::vector<std::string>{
                              "index 0/0 Contacting YGOPRODeck…", "import 0/0 Importing Yu-Gi-Oh! cards…",
                              "import 0/10 Importing Yu-Gi-Oh! cards…", "import 10/10 Importing Yu-Gi-Oh! cards…",
                              "done 10/10 Yu-Gi-Oh! sync complete", "fallback 0/1 Updating price estimates…"}));
  EXPECT_EQ(f.server.last_header(path, "User-Agent"), "TallowmereTCG/0.5 (+local)");

  EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings WHERE game = 'yugioh'"), 14);
  // The new id joins the passcode, the set code and the slug of the rarity. The owned item must
  // move to it before the old printing goes, or the collection would point at a missing row.
  EXPECT_EQ(f.text("SELECT scryfall_id FROM collection_items"), "34541863-FOTB-EN043-common");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings WHERE scryfall_id = '34541863'"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM prices WHERE scryfall_id = '34541863'"), 0);
  // Two rows: the older one, moved to the new id, and the one this sync adds. The old row in
  // prices is dropped instead, as checked above.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history WHERE scryfall_id = '34541863-FOTB-EN043-common'"), 2);
  // Another game's set row with the same code is left alone.
  EXPECT_EQ(f.text("SELECT name || '/' || game FROM sets WHERE code = 'FOTB'"), "Magic set with the same code/mtg");
  // A link monster: cmc from linkval, no def.
  EXPECT_EQ(f.text("SELECT cmc || '/' || power || '/' || IFNULL(toughness, 'NULL') || '/' || colors FROM cards "
                   "WHERE oracle_id = 'yugioh:21637210'"),
            "6.0/3500/NULL/[\"DARK\"]");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings WHERE oracle_id = 'yugioh:99458769'"), 5);
  EXPECT_EQ(f.text("SELECT rarity FROM card_printings WHERE scryfall_id = '99458769-STON-EN017-ultimate-rare'"),
            "ultimate rare");
  // No price: printings get usd NULL and no history.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings WHERE scryfall_id = '98319530'"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history WHERE scryfall_id = '98319530'"), 0);
  // Sets without codes: the passcode printing carries the price; the colour array is valid JSON.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history WHERE scryfall_id = '11111111' AND usd = 1.5"), 1);
  auto colors = f.text("SELECT colors FROM cards WHERE oracle_id = 'yugioh:11111111'").value_or("");
  EXPECT_EQ(Json::parse(colors), Json::array({"Li\"ght"}));
  EXPECT_EQ(f.text("SELECT legalities FROM cards WHERE oracle_id = 'yugioh:11111111'"),
            R"({"advanced":"legal","traditional":"legal"})");
  EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = 'last_sync_at_yugioh'"), test::kFixedNowText);
  // Each game keeps its own sync time; the key without a suffix is the one the Scryfall import
  // writes.
  EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = 'last_sync_at'"), std::nullopt);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM default_printing WHERE oracle_id LIKE 'yugioh:%'"), 9);
}

TEST_F(YugiohSync, ADatabaseFailureLateInTheRunRollsTheWholeRunBack) {
  const std::string body = Json{{"data", test::ygoprodeck_sync_sample_cards()}}.dump();
  serve(FixtureReply::json(body));
  ASSERT_TRUE(f.sync("yugioh").ok());
  f.exec("UPDATE prices SET usd = 7 WHERE scryfall_id = '34541863-FOTB-EN043-common'");
  // Created after the first sync, so only the second one hits it. In SQLite, RAISE(ABORT) undoes
  // the failing statement but leaves earlier changes of the transaction in place, so the importer
  // has to roll back the rest itself.
  f.exec(R"(CREATE TRIGGER fail_late BEFORE INSERT ON price_history WHEN NEW.scryfall_id = '11111111'
            BEGIN SELECT RAISE(ABORT, 'refused'); END)");
  serve(FixtureReply::json(body));
  auto result = f.sync("yugioh");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display().rfind("database error: ", 0), 0u) << result.error().display();
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history"), 8);
  // The 7 was set by hand between the syncs. A second run that kept its price updates would have
  // replaced it with the price from the sample.
  EXPECT_EQ(f.count("SELECT CAST(usd AS INTEGER) FROM prices WHERE scryfall_id = '34541863-FOTB-EN043-common'"), 7);
}

TEST(YugiohRules, SlugBanStatusAndPrice) {
  EXPECT_EQ(slugify("Secret Rare"), "secret-rare");
  EXPECT_EQ(slugify("Ultra Rare (Pharaoh's)"), "ultra-rare-pharaoh-s");
  EXPECT_EQ(slugify("???"), "unknown");
  // The slug works on ASCII letters and digits: the bytes of "Ü" count as separators like the
  // spaces, runs of separators become one dash, and dashes at the ends are dropped.
  EXPECT_EQ(slugify("  Über Rare "), "ber-rare");
  EXPECT_EQ(ygo_ban_status(Json::parse(R"({"banlist_info": {"ban_tcg": "Semi-Limited"}})")),
            R"({"advanced":"restricted","traditional":"legal"})");
  // A status that is not recognised, such as this lower-case one, leaves both formats legal.
  EXPECT_EQ(ygo_ban_status(Json::parse(R"({"banlist_info": {"ban_tcg": "forbidden"}})")),
            R"({"advanced":"legal","traditional":"legal"})");
  EXPECT_EQ(ygo_type_line(Json::parse(R"({"race": "Dragon"})")), " — Dragon");
  // The first member is JSON text, so 1.5 is tried both as a number and as a string. Zero means no
  // price, and a leading space, a negative, a non-finite value or one too large for a double such
  // as 1e400 gives none either.
  const std::pair<const char*, std::optional<double>> prices[] = {
      {R"("0.00")", std::nullopt}, {"1.5", 1.5},
      {R"("1.5")", 1.5},           {R"(" 1.5")", std::nullopt},
      {R"("inf")", std::nullopt},  {R"("nan")", std::nullopt},
      {R"("-2")", std::nullopt},   {R"("1e400")", std::nullopt},
  };
  for (const auto& [text, expected] : prices) {
    // The extra pair of braces makes card_prices an array holding one object; with one pair fewer
    // it would be a plain object.
    Json card = {{"card_prices", {{{"tcgplayer_price", Json::parse(text)}}}}};
    EXPECT_EQ(ygo_card_price(card), expected) << text;
  }
}

}  // namespace
}  // namespace tcg
