#include <gtest/gtest.h>

#include "catalog/catalog_test_support.hpp"
#include "catalog/scan_match.hpp"
#include "base/text.hpp"

namespace tcg {
namespace {

using test::names_of;

TEST(ScanText, NormaliseEscapeAndDistance) {
  EXPECT_EQ(normalize_scan_text("LIGHTNING BOLT!!"), "lightning bolt");
  EXPECT_EQ(normalize_scan_text("  --Jace,  the Mind!! "), "jace the mind");
  EXPECT_EQ(normalize_scan_text("Æther—Vial"), "æther vial");
  EXPECT_EQ(normalize_scan_text("!!! ..."), "");
  // Each word is lower-cased whole: the final sigma ends its word, İ keeps its dot.
  EXPECT_EQ(normalize_scan_text("ΟΔΟΣ, ΣΑΣ!"), "οδος σας");
  EXPECT_EQ(normalize_scan_text("\u0130stanbul"), "i\u0307stanbul");
  EXPECT_EQ(escape_like("a\\b%c_d"), "a\\\\b\\%c\\_d");
  EXPECT_EQ(levenshtein(U"kitten", U"sitting"), 3u);
  EXPECT_EQ(levenshtein(U"", U"abc"), 3u);
  EXPECT_EQ(levenshtein(unicode::decode("æther"), unicode::decode("ather")), 1u);  // characters, not bytes
}

TEST(ScanText, Scores) {
  struct Case {
    const char* scanned;
    const char* name;
    double score;
  };
  const Case cases[] = {
      {"lightning bolt", "lightning bolt", 1.0},
      {"lightning", "lightning bolt", 1 - 5.0 / 14 + 0.2},      // prefix bonus
      {"bolt", "lightning bolt", 1 - 10.0 / 14 + 0.1},          // the name contains the scan
      {"lightning bolt foo", "bolt", 1 - 14.0 / 18},            // no bonus the other way round
      {"rnodern", "modern", 0.97},                              // look-alike folds agree
      {"bolt", "boltx", 1.0},                                   // clamped
      {"", "", 1.0},
      {"abc", "", 0.0 + 0.2},                                   // an empty name is a prefix of anything
  };
  for (const auto& c : cases) EXPECT_NEAR(scan_score(c.scanned, c.name), c.score, 1e-9) << c.scanned << " / " << c.name;
}

class ScanMatch : public ::testing::Test {
 protected:
  test::CatalogApp app;
  Result<std::vector<Card>> match(const std::string& text, size_t limit = 8) {
    auto db = app.state().db.lock();
    return match_scanned_name(**db, text, limit);
  }
  std::vector<std::string> match_names(const std::string& text, size_t limit = 8) {
    auto r = match(text, limit);
    EXPECT_TRUE(r.ok()) << r.error().display();
    std::vector<std::string> out;
    if (r.ok())
      for (const auto& c : *r) out.push_back(c.name);
    return out;
  }
  void add_card(const std::string& id, const std::string& name, const std::string& game = "mtg") {
    app.exec("INSERT INTO cards (oracle_id, name, game) VALUES ('o-" + id + "', '" + name + "', '" + game + "');"
             "INSERT INTO card_printings (scryfall_id, oracle_id, name, game) VALUES ('" + id + "', 'o-" + id + "', '" +
             name + "', '" + game + "');"
             "INSERT INTO default_printing (oracle_id, scryfall_id) VALUES ('o-" + id + "', '" + id + "')");
  }
};

TEST_F(ScanMatch, RanksBestFirstAndDropsWeakCandidates) {
  auto names = match_names("LIGHTNING BOLT!!");
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "Lightning Bolt");
  EXPECT_EQ(names[1], "Lightning Helix");  // 1 - 4/15
  // "bolt" scores 0.386 against Lightning Bolt: kept by the containment bonus.
  EXPECT_EQ(match_names("bolt"), (std::vector<std::string>{"Lightning Bolt"}));
  // A look-alike misreading is found through ocrfold and scores 0.97.
  EXPECT_EQ(match_names("Counterspe11"), (std::vector<std::string>{"Counterspell"}));
  EXPECT_EQ(match_names("!!! ..."), std::vector<std::string>{});
  EXPECT_EQ(match_names("zzqqxx"), std::vector<std::string>{});
}

TEST_F(ScanMatch, EqualScoresPutTheShorterNameFirst) {
  add_card("scan-boltx", "Boltx");
  add_card("scan-bolt", "Bolt");
  EXPECT_EQ(match_names("bolt"), (std::vector<std::string>{"Bolt", "Boltx", "Lightning Bolt"}));
}

TEST_F(ScanMatch, ShortWordsFilterOnTheWholeText) {
  add_card("anox", "An Ox");
  EXPECT_EQ(match_names("an ox"), (std::vector<std::string>{"An Ox"}));
}

TEST_F(ScanMatch, ActiveGameOnlyAndPercentSignsAreLiteral) {
  EXPECT_TRUE(match_names("pikachu").empty());
  add_card("pct", "100% Pure");
  add_card("pctx", "1000 Pure");
  EXPECT_EQ(match_names("100% pure"), (std::vector<std::string>{"100% Pure", "1000 Pure"}));
  app.set_game("pokemon");
  EXPECT_EQ(match_names("Pikachu"), (std::vector<std::string>{"Pikachu"}));
}

TEST_F(ScanMatch, CommandLimits) {
  app.exec(R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
    INSERT INTO cards (oracle_id, name, game) SELECT 'o-f' || i, printf('Filler %03d', i), 'mtg' FROM n;
    INSERT INTO card_printings (scryfall_id, oracle_id, name, game)
      SELECT substr(oracle_id, 3), oracle_id, name, 'mtg' FROM cards WHERE oracle_id LIKE 'o-f%';
    INSERT INTO default_printing (oracle_id, scryfall_id)
      SELECT oracle_id, scryfall_id FROM card_printings WHERE scryfall_id LIKE 'f%';)");
  struct Case {
    Json limit;
    size_t count;
  };
  const Case cases[] = {{nullptr, 8}, {0, 1}, {-3, 1}, {5, 5}, {100, 25}};
  for (const auto& c : cases) {
    Json args = {{"text", "filler"}, {"limit", c.limit}};
    EXPECT_EQ(app.ok("scan_match", args).size(), c.count) << c.limit.dump();
  }
  EXPECT_EQ(app.ok("scan_match", {{"text", "filler"}}).size(), 8u);
  std::string err = app.fails("scan_match", {{"text", "filler"}, {"limit", 2.5}});
  EXPECT_TRUE(err.starts_with("invalid args `limit` for command `scan_match`")) << err;
  err = app.fails("scan_match", {{"text", 1}, {"limit", "x"}});
  EXPECT_TRUE(err.starts_with("invalid args `text` for command `scan_match`")) << err;
}

TEST_F(ScanMatch, WithinGivenPrintings) {
  auto in = [&](const std::string& text, std::vector<std::string> ids, size_t limit, double min) {
    auto db = app.state().db.lock();
    auto r = match_scanned_name_in_printings(**db, text, ids, limit, min);
    EXPECT_TRUE(r.ok());
    std::vector<std::string> out;
    if (r.ok())
      for (const auto& c : *r) out.push_back(c.scryfall_id);
    return out;
  };
  // Three printings of one card and one of another give at most two cards.
  auto got = in("lightning bolt", {"bolt-lea", "bolt-m10", "bolt-2x2", "helix-rav"}, 8, 0.34);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].starts_with("bolt-"));
  EXPECT_EQ(got[1], "helix-rav");
  EXPECT_EQ(in("lightning bolt", {"bolt-lea", "helix-rav"}, 8, 0.9), (std::vector<std::string>{"bolt-lea"}));
  EXPECT_EQ(in("lightning bolt", {"bolt-lea", "helix-rav"}, 1, 0.0), (std::vector<std::string>{"bolt-lea"}));
  // Any game, whatever the active one.
  EXPECT_EQ(in("PIKACHU", {"pokemon:base1-58"}, 8, 0.34), (std::vector<std::string>{"pokemon:base1-58"}));
  EXPECT_TRUE(in("lightning bolt", {}, 8, 0.0).empty());
  EXPECT_TRUE(in("...", {"bolt-lea"}, 8, 0.0).empty());
}

}  // namespace
}  // namespace tcg
