// Resolving card names to the newest printing of one game.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/connection.hpp"
#include "catalog/card_names.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

class CardNames : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.exec(R"sql(
INSERT INTO cards (oracle_id, name, game) VALUES
  ('o-bolt', 'Lightning Bolt', 'mtg'),
  ('o-vial', 'Æther Vial', 'mtg'),
  ('o-hub', 'Aether Hub', 'mtg'),
  ('o-vault', 'Lim-Dûl''s Vault', 'mtg'),
  ('o-vault2', 'Lim-Dul''s Vault', 'mtg'),
  ('yugioh:dm', 'Dark Magician', 'yugioh'),
  ('yugioh:bolt', 'Lightning Bolt', 'yugioh');
INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at, game) VALUES
  ('bolt-undated', 'o-bolt', 'Lightning Bolt', NULL, 'mtg'),
  ('bolt-1993', 'o-bolt', 'Lightning Bolt', '1993-08-05', 'mtg'),
  ('bolt-2021', 'o-bolt', 'Lightning Bolt', '2021-01-01', 'mtg'),
  ('vial-2004', 'o-vial', 'Æther Vial', '2004-02-06', 'mtg'),
  ('hub-2017', 'o-hub', 'Aether Hub', '2017-01-20', 'mtg'),
  ('vault-1996', 'o-vault', 'Lim-Dûl''s Vault', '1996-06-10', 'mtg'),
  ('vault-2030', 'o-vault2', 'Lim-Dul''s Vault', '2030-01-01', 'mtg'),
  ('yugioh:dm-1', 'yugioh:dm', 'Dark Magician', '2002-03-08', 'yugioh'),
  ('yugioh:bolt-1', 'yugioh:bolt', 'Lightning Bolt', '2040-01-01', 'yugioh');
)sql");
    auto c = db::open_connection(tmp.db_path());
    ASSERT_TRUE(c.ok()) << c.error().display();
    conn = std::move(c).value();
  }

  TempDb tmp = TempDb::migrated();
  db::Connection conn;
};

struct NameCase {
  std::string name;
  std::string game;
  std::optional<std::string> id;
};

TEST_F(CardNames, ResolvesTheNewestPrintingOfTheGame) {
  const NameCase cases[] = {
      {"Lightning Bolt", "mtg", "bolt-2021"},         // newest dated printing wins
      {"lightning bolt", "mtg", "bolt-2021"},         // ASCII case in the exact step
      {"Lightning Bolt", "yugioh", "yugioh:bolt-1"},  // only the asked game
      {"Aether Vial", "mtg", "vial-2004"},            // folded step, stored with the ligature
      {"ÆTHER VIAL", "mtg", "vial-2004"},             // non-ASCII case needs the fold
      {"Æther Hub", "mtg", "hub-2017"},               // folded step, ligature in the query
      {"Lim-Dûl's Vault", "mtg", "vault-1996"},       // an exact match beats a newer folded one
      {"Lim-Dul's Vault", "mtg", "vault-2030"},
      {"Dark Magician", "'mtg'", std::nullopt},  // exists in another game only
      {"Dark Magician", "yugioh", "yugioh:dm-1"},
      {" Lightning Bolt", "'mtg'", std::nullopt},  // the name is not trimmed
      {"Lightning Bolt ", "'mtg'", std::nullopt},
      {"", "'mtg'", std::nullopt},
      {"Lightning Bolt", "mtg' OR '1'='1", std::nullopt},  // the game is a bound value, never SQL text
      {"Lightning Bolt", "'mtg'", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_card_id_by_name(conn, c.name, c.game), c.id) << c.name << " " << c.game;
}

TEST_F(CardNames, UndatedPrintingsComeLast) {
  tmp.exec("DELETE FROM card_printings WHERE scryfall_id IN ('bolt-1993', 'bolt-2021')");
  tmp.exec(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at, game) "
      "VALUES ('bolt-b', 'o-bolt', 'Lightning Bolt', '1999-01-01', 'mtg')");
  EXPECT_EQ(resolve_card_id_by_name(conn, "Lightning Bolt", "mtg"), "bolt-b");
}

// Database failures are no match, never an error: here the file has no card tables at all.
TEST(CardNamesWithoutCatalogue, FindsNothing) {
  TempDb tmp = TempDb::at_version(0);
  EXPECT_EQ(resolve_card_id_by_name(tmp.conn, "Lightning Bolt", "mtg"), std::nullopt);
}

// A lookup leaves no statement running, so it holds no read snapshot: a write made on another
// connection afterwards is seen by the next lookup.
TEST_F(CardNames, LeavesNoReadOpen) {
  ASSERT_EQ(resolve_card_id_by_name(conn, "Aether Vial", "mtg"), "vial-2004");
  tmp.exec("UPDATE card_printings SET released_at = '2050-01-01' WHERE scryfall_id = 'bolt-1993'");
  EXPECT_EQ(resolve_card_id_by_name(conn, "Lightning Bolt", "mtg"), "bolt-1993");
}

}  // namespace
}  // namespace tcg
