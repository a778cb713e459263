#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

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
      {"lightning", "lightning bolt", 1 - 5.0 / 14 + 0.2},  // prefix bonus
      {"bolt", "lightning bolt", 1 - 10.0 / 14 + 0.1},      // the name contains the scan
      {"lightning bolt foo", "bolt", 1 - 14.0 / 18},        // no bonus the other way round
      {"rnodern", "modern", 0.97},                          // look-alike folds agree
      {"bolt", "boltx", 1.0},                               // clamped
      {"", "", 1.0},
      {"abc", "", 0.0 + 0.2},  // an empty name is a prefix of anything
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
    app.exec("INSERT INTO cards (oracle_id, name, game) VALUES ('o-" + id + "', '" + name + "', '" + game +
             "');"
             "INSERT INTO card_printings (scryfall_id, oracle_id, name, game) VALUES ('" +
             id + "', 'o-" + id + "', '" + name + "', '" + game +
             "');"
             "INSERT INTO default_printing (oracle_id, scryfall_id) VALUES ('o-" +
             id + "', '" + id + "')");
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

// The plain statement over the game's cards, folding every name both ways, in the cards' order, with
// the candidates scored, ranked and cut as the matcher does: the printing ids of the page.
std::vector<std::string> plain_scan(test::CatalogApp& app, const std::string& text, size_t limit) {
  const std::string normalized = normalize_scan_text(text);
  std::vector<std::string> words;
  for (size_t start = 0; start <= normalized.size();) {
    size_t end = std::min(normalized.find(' ', start), normalized.size());
    std::string word = normalized.substr(start, end - start);
    if (word.size() >= 3 && words.size() < 4) words.push_back(word);
    start = end + 1;
  }
  if (words.empty()) words.push_back(normalized);
  std::string conditions;
  for (size_t i = 0; i < words.size(); ++i)
    conditions +=
        std::string(i ? " OR " : "") + "fold(c.name) LIKE ? ESCAPE '\\' OR ocrfold(c.name) LIKE ? ESCAPE '\\'";
  auto db = app.state().db.lock();
  auto st = (*db)->prepare(
      "SELECT p.scryfall_id, p.name FROM default_printing rep JOIN card_printings p ON p.scryfall_id = rep.scryfall_id "
      "JOIN cards c ON c.oracle_id = p.oracle_id JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id "
      "WHERE c.game = 'mtg' AND (" +
      conditions + ") ORDER BY c.rowid LIMIT 500");
  EXPECT_TRUE(st.ok());
  int next = 1;
  for (const auto& w : words) {
    st->bind(next++, "%" + escape_like(fold_text(w)) + "%");
    st->bind(next++, "%" + escape_like(ocr_fold(fold_text(w))) + "%");
  }
  std::vector<std::tuple<double, size_t, std::string>> kept;
  while (*st->step()) {
    const std::string name = st->get_text(1);
    const double score = scan_score(normalized, normalize_scan_text(name));
    if (score > 0.3) kept.emplace_back(score, name.size(), st->get_text(0));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < kept.size() && i < limit; ++i) out.push_back(std::get<2>(kept[i]));
  return out;
}

int record_scan(unsigned type, void* context, void* statement, void*) {
  if (type != SQLITE_TRACE_STMT) return 0;
  char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql && std::string_view(sql).find("LIMIT 500") != std::string_view::npos)
    static_cast<std::vector<std::string>*>(context)->push_back(sql);
  sqlite3_free(sql);
  return 0;
}

// The matcher finds its candidates through the index of the cards' folded names when every word's
// pattern holds a trigram, else it passes over the game's cards; either way its cards and their order
// are those of the plain statement that folds every name, also for cards written behind the rebuild
// (new names, a renamed card, folds cleared by hand). A word whose pattern is shorter than a trigram
// ("rnx" reads as "mx", "zé" folds to "ze") sends the matcher over the game's cards.
TEST_F(ScanMatch, MatchesThePlainStatementThroughTheIndexOfNames) {
  add_card("scan-boltrod", "Bolt Rod");
  app.exec(
      "UPDATE cards SET name = 'Lightning Bolt Rod' WHERE oracle_id = 'o-helix';"
      "UPDATE cards SET name_ocr_folded = NULL WHERE oracle_id = 'o-serra';");
  const struct {
    const char* text;
    bool indexed;
  } cases[] = {
      {"LIGHTNING BOLT!!", true}, {"Llghtning Bo1t", true}, {"rnind sculptor", true}, {"Counterspe11", true},
      {"SERRA ANGEL 12", true},   {"Æther Vial", true},     {"bolt rod", true},       {"an ox", true},
      {"Sol Ring", true},         {"zzqqxx", true},         {"rnx bolt", false},      {"zé bolt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> got, statements;
    {
      auto db = app.state().db.lock();
      sqlite3_trace_v2((*db)->raw(), SQLITE_TRACE_STMT, &record_scan, &statements);
      auto r = match_scanned_name(**db, c.text, 25);
      sqlite3_trace_v2((*db)->raw(), 0, nullptr, nullptr);
      ASSERT_TRUE(r.ok()) << r.error().display();
      for (const auto& card : *r) got.push_back(card.scryfall_id);
      ASSERT_EQ(statements.size(), 1u);
      auto plan = (*db)->prepare("EXPLAIN QUERY PLAN " + statements[0]);
      ASSERT_TRUE(plan.ok());
      bool game_pass = false;
      while (*plan->step()) {
        const std::string detail = plan->get_text(3);
        EXPECT_FALSE(detail.starts_with("SCAN c ") || detail == "SCAN cards") << detail;
        game_pass = game_pass || detail.ends_with("(game=?)");
      }
      EXPECT_EQ(game_pass, !c.indexed);
    }
    EXPECT_EQ(got, plain_scan(app, c.text, 25));
  }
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
