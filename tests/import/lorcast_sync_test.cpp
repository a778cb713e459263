/*
 * Checks the Lorcana import at two levels. The fixture-based test serves a sample catalogue, runs
 * a whole sync and compares the summary, the progress lines and the stored rows. The rule tests
 * skip the server and hand small JSON values straight to the conversion functions, or to
 * import_lorcast_cards with an open database, to pin down odd input. Times are compared with one
 * fixed clock text, so they can be matched exactly.
 */
#include <gtest/gtest.h>

#include "import/sources/lorcast.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using test::FixtureReply;

// Nothing is served until a test calls serve(), which therefore has to come before the sync.
struct LorcanaSync : ::testing::Test {
  test::CatalogFixture f;
  const std::string path = test::kLorcastBulkPath;
  const std::string sample = test::read_file(test::fixtures_dir() / "lorcast/bulk_cards.json");
  void serve(FixtureReply reply) { f.server.serve(path, std::move(reply)); }
};

TEST_F(LorcanaSync, ImportsTheSampleWithItsRowsAndProgress) {
  // A Pokémon set that happens to use one of Lorcana's codes keeps its row.
  f.exec("INSERT INTO sets (code, name, game) VALUES ('7', 'Pokémon seven', 'pokemon')");
  serve(FixtureReply::json(sample));
  auto summary = f.sync("lorcana");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // In order: cards, printings, sets and prices. The first three count writes, one per printing,
  // so 65 cards here become 62 rows below and 65 sets become 4. One printing records no price.
  EXPECT_EQ(*summary, (ImportSummary{65, 65, 65, 64}));
  EXPECT_EQ(f.progress(),
            (std::vector<std::string>{"index 0/0 Contacting Lorcast…", "import 0/0 Importing Lorcana cards…",
                                      "import 0/65 Importing Lorcana cards…", "import 65/65 Importing Lorcana cards…",
                                      "done 65/65 Lorcana sync complete", "fallback 0/1 Updating price estimates…"}));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM cards WHERE game = 'lorcana'"), 62);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings WHERE game = 'lorcana'"), 65);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history WHERE source = 'lorcast'"), 64);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM default_printing WHERE oracle_id LIKE 'lorcana:%'"), 62);
  // The sample's own set '7' must not take over the row inserted above, which is also why that
  // code is missing from the four Lorcana sets counted next.
  EXPECT_EQ(f.text("SELECT name || '/' || game FROM sets WHERE code = '7'"), "Pokémon seven/pokemon");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sets WHERE game = 'lorcana'"), 4);

  // The card's key is the game prefix plus the full name in lower case, version included, so
  // printings with the same full name share one card row.
  EXPECT_EQ(f.text("SELECT oracle_id || '|' || c.name || '|' || type_line || '|' || colors || '|' || power || '|' || "
                   "legalities FROM cards c WHERE oracle_id = 'lorcana:owl - pirate lookout'"),
            "lorcana:owl - pirate lookout|Owl - Pirate Lookout|Character — Storyborn, Ally, Pirate|[\"Amber\"]|3|"
            R"({"core":true,"infinity":true})");
  EXPECT_EQ(f.text("SELECT colors FROM cards c JOIN card_printings p ON p.oracle_id = c.oracle_id "
                   "WHERE p.scryfall_id = 'crd_b817b45c424b49b98e7978f1dcf3d7db'"),
            R"(["Amber","Steel"])");
  EXPECT_EQ(f.text("SELECT set_code || '|' || rarity || '|' || finishes || '|' || updated_at FROM card_printings "
                   "WHERE scryfall_id = 'crd_7b8a887fbfda4b869f7529f31da115f6'"),
            std::string("6|uncommon|[\"nonfoil\",\"foil\"]|") + test::kFixedNowText);
  // A missing row turns into JSON null, whose size is 0, so the size check fails cleanly instead
  // of the parser.
  auto attributes = Json::parse(
      f.text("SELECT attributes FROM cards WHERE oracle_id = 'lorcana:owl - pirate lookout'").value_or("null"));
  EXPECT_EQ(attributes.size(), 10u);
  EXPECT_EQ(attributes["version"], "Pirate Lookout");
  EXPECT_EQ(attributes["inks"], Json::array({"Amber"}));
  EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = 'last_sync_at_lorcana'"), test::kFixedNowText);
}

TEST(LorcanaRules, InksTypeLineAndPrices) {
  // The list wins over the single "ink", and the 3 is dropped because it is not text. The single
  // value counts only when the list is empty, as in the next line.
  EXPECT_EQ(lorcast_inks(Json::parse(R"({"inks": ["Ruby", 3], "ink": "Amber"})")), std::vector<std::string>{"Ruby"});
  EXPECT_EQ(lorcast_inks(Json::parse(R"({"inks": [], "ink": "Amber"})")), std::vector<std::string>{"Amber"});
  EXPECT_TRUE(lorcast_inks(Json::parse(R"({"inks": null})")).empty());
  // Types are joined with a space, and without classifications no dash follows. The pirate card
  // above shows the full form.
  EXPECT_EQ(lorcast_type_line(Json::parse(R"({"type": ["Action", "Song"], "classifications": []})")), "Action Song");
  EXPECT_EQ(lorcast_type_line(Json::object()), "");
}

// Of three elements one is stored: the first has no id and the second is French, while a lang that
// is not text does not exclude the third. Its set has a code but no name, and the summary counts
// no set, yet the printing keeps the code in lower case.
TEST(LorcanaRules, ElementsThatAreSkippedOrDefaulted) {
  test::TestApp app;
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  const Json cards = Json::parse(R"([
    {"name": "No id"},
    {"id": "fr1", "lang": "fr", "name": "Français"},
    {"id": "n1", "lang": 5, "name": "Numbered lang", "version": "", "strength": null,
     "prices": {"usd": "abc", "usd_foil": 2}, "legalities": null, "set": {"code": "X1"}}
  ])");
  auto summary = import_lorcast_cards(**db, cards, {}, 3, test::kFixedNowText);
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(*summary, (ImportSummary{1, 1, 0, 1}));
  // IFNULL keeps the joined text readable, since one NULL would make the whole of it NULL.
  // Legalities needs none: a JSON null is stored as the text "null". The price "abc" becomes NULL,
  // and the number 2 is read back as 2.0.
  auto row = db::query_opt_text(**db,
                                "SELECT c.oracle_id || '|' || c.legalities || '|' || IFNULL(c.power, 'NULL') || '|' || "
                                "IFNULL(pr.usd, 'NULL') || '|' || pr.usd_foil || '|' || p.set_code "
                                "FROM cards c JOIN card_printings p ON p.oracle_id = c.oracle_id "
                                "JOIN prices pr ON pr.scryfall_id = p.scryfall_id");
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(*row, "lorcana:numbered lang|null|NULL|NULL|2.0|x1");
}

}  // namespace
}  // namespace tcg
