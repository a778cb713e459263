// The statements behind every command a page sends when it is shown must reach the catalogue and the
// price history through their indexes: at a collector's size (110,000 printings, millions of price
// rows) one full scan of such a table per call, or per owned card, is what makes a page take seconds.
// Each command runs against a small catalogue with a collection, decks, a wishlist and two price
// snapshots; every statement it runs is planned again with EXPLAIN QUERY PLAN and no statistics (the
// program never gathers any), and a plan that scans a large table fails the case. The collection's own
// tables may be scanned: aggregates read the collection's side.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cctype>
#include <string>
#include <vector>

#include "collection/collection_test_support.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

// Tables that grow with the catalogue or its history.
const char* const kLarge[] = {
    "card_printings",        "cards", "prices", "price_history", "oracle_price_fallback", "default_printing", "sets",
    "printing_latest_prices"};

struct Traced {
  std::vector<std::string> statements;
};

int record_statement(unsigned type, void* context, void* statement, void*) {
  if (type != SQLITE_TRACE_STMT) return 0;
  char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql) {
    std::string text = sql;
    // Triggers report their own lines as comments; PRAGMAs and EXPLAIN have no plan to check.
    if (text.rfind("--", 0) != 0 && text.rfind("PRAGMA", 0) != 0 && text.rfind("EXPLAIN", 0) != 0)
      static_cast<Traced*>(context)->statements.push_back(std::move(text));
  }
  sqlite3_free(sql);
  return 0;
}

// The large table a plan line reads ("SCAN p ...", "SEARCH price_history ..."), by name or by its
// alias in the statement; empty for any other line.
std::string large_table_of(const std::string& detail, const std::string& sql) {
  for (const char* verb : {"SCAN ", "SEARCH "}) {
    if (detail.rfind(verb, 0) != 0) continue;
    const std::string rest = detail.substr(std::string(verb).size());
    const std::string name = rest.substr(0, rest.find(' '));
    for (const char* large : kLarge) {
      if (name == large) return large;
      // "<table> <alias>" as whole words ("deck_cards dc" is not "cards dc")
      const std::string aliased = std::string(large) + " " + name;
      for (size_t at = sql.find(aliased); at != std::string::npos; at = sql.find(aliased, at + 1)) {
        const char before = at ? sql[at - 1] : ' ';
        const char after = at + aliased.size() < sql.size() ? sql[at + aliased.size()] : ' ';
        if (!std::isalnum(static_cast<unsigned char>(before)) && before != '_' &&
            !std::isalnum(static_cast<unsigned char>(after)) && after != '_')
          return large;
      }
    }
  }
  return {};
}

// The plan lines that read a large table whole: a scan (through an index or not, a scan of a whole
// index reads as many entries as the table has rows), or a search on the game or the capture time
// alone (every printing of a game, a whole snapshot), unless that is all the statement reads and the
// index answers it alone (a count of a game's printings).
std::vector<std::string> large_scans(db::Connection& conn, const std::string& sql) {
  std::vector<std::string> out;
  auto st = conn.prepare("EXPLAIN QUERY PLAN " + sql);
  EXPECT_TRUE(st.ok()) << sql;
  if (!st.ok()) return out;
  std::vector<std::pair<std::string, std::string>> reads;  // detail, table
  for (;;) {
    auto row = st->step();
    if (!row.ok() || !*row) break;
    const std::string detail = st->get_text(3);
    if (detail.rfind("SCAN ", 0) == 0 || detail.rfind("SEARCH ", 0) == 0)
      reads.emplace_back(detail, large_table_of(detail, sql));
  }
  for (const auto& [detail, table] : reads) {
    if (table.empty()) continue;
    const auto ends_with = [&](const std::string& tail) {
      return detail.size() >= tail.size() && detail.compare(detail.size() - tail.size(), tail.size(), tail) == 0;
    };
    const bool wide = ends_with("(game=?)") || ends_with("(captured_at=?)");
    const bool alone = reads.size() == 1 && detail.find("COVERING INDEX") != std::string::npos;
    if (detail.rfind("SCAN ", 0) == 0 || (wide && !alone)) out.push_back(detail + " [" + table + "]");
  }
  return out;
}

class PagePlans : public ::testing::Test {
 protected:
  void SetUp() override {
    app.exec(
        "INSERT OR IGNORE INTO sets (code, name, set_type, released_at, game) "
        "SELECT DISTINCT set_code, set_code, 'expansion', '2020-01-01', game FROM card_printings "
        "WHERE set_code IS NOT NULL AND game = 'mtg'");
    std::vector<std::string> printings;
    {
      auto db = app.state().db.lock();
      ASSERT_TRUE(db.ok());
      printings =
          test::rows(**db, "SELECT scryfall_id FROM card_printings WHERE game = 'mtg' ORDER BY scryfall_id LIMIT 6");
    }
    ASSERT_GE(printings.size(), 3u);
    for (size_t i = 0; i < printings.size(); ++i) {
      const int64_t id = app.add(printings[i], 1 + static_cast<int64_t>(i % 3),
                                 {{"purchase_price", 1.5}, {"condition", i % 2 ? "LP" : "NM"}});
      if (i % 2) app.ok("set_collection_trade", {{"ids", {id}}, {"on", true}});
      app.add_wish(printings[i]);
    }
    app.exec(
        "INSERT INTO decks (name, format, game, created_at, updated_at) "
        "VALUES ('Deck', 'commander', 'mtg', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')");
    deck = app.count("SELECT MAX(id) FROM decks");
    for (const auto& id : printings)
      app.exec("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (" + std::to_string(deck) +
               ", '" + id + "', 'mainboard', 2)");
    app.exec(
        "INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at) "
        "SELECT scryfall_id, 1.0, 2.0, 1.0, 0.1, '2026-01-01T00:00:00Z' FROM card_printings;"
        "INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at) "
        "SELECT scryfall_id, 1.5, 2.5, 1.2, 0.2, '2026-01-02T00:00:00Z' FROM card_printings");
  }

  // Runs the command with its statements traced, then checks each statement's plan.
  void expect_indexed(const std::string& command, Json args) {
    SCOPED_TRACE(command);
    Traced traced;
    {
      auto db = app.state().db.lock();
      ASSERT_TRUE(db.ok());
      sqlite3_trace_v2((*db)->raw(), SQLITE_TRACE_STMT, &record_statement, &traced);
    }
    app.ok(command, std::move(args));
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    sqlite3_trace_v2((*db)->raw(), 0, nullptr, nullptr);
    EXPECT_FALSE(traced.statements.empty());
    for (const auto& sql : traced.statements) EXPECT_EQ(large_scans(**db, sql), std::vector<std::string>{}) << sql;
  }

  test::CollectionApp app;
  int64_t deck = 0;
};

TEST_F(PagePlans, EveryCommandOfThePagesReadsTheCatalogueThroughIndexes) {
  const std::pair<const char*, Json> commands[] = {
      {"dashboard_summary", Json::object()},
      {"portfolio_value_history", Json::object()},
      {"wishlist_alert_count", Json::object()},
      {"list_rarities", Json::object()},
      {"list_collection", {{"filter", nullptr}}},
      {"list_collection", {{"filter", "a"}}},
      {"collection_summary", Json::object()},
      {"collection_pnl", Json::object()},
      {"missing_cards", Json::object()},
      {"owned_oracle_quantities", Json::object()},
      {"collection_insights", Json::object()},
      {"set_completion", Json::object()},
      {"trade_binder", Json::object()},
      {"top_movers", Json::object()},
      {"list_wishlist", Json::object()},
      {"wishlist_summary", Json::object()},
      {"list_decks", Json::object()},
  };
  for (const auto& [command, args] : commands) expect_indexed(command, args);
  expect_indexed("get_deck", {{"deckId", deck}});
}

// The checker itself: a statement that walks every printing is reported.
TEST_F(PagePlans, AScanOfTheCatalogueIsReported) {
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  struct Case {
    const char* sql;
    size_t reported;
  };
  const Case cases[] = {
      {"SELECT COUNT(*) FROM card_printings p WHERE p.name LIKE '%a%'", 1},
      {"SELECT COUNT(*) FROM collection_items ci WHERE ci.quantity > 1", 0},
      // the catalogue's side as the outer loop of a collection aggregate
      {"SELECT SUM(ci.quantity) FROM card_printings p CROSS JOIN collection_items ci ON ci.scryfall_id = p.scryfall_id "
       "WHERE p.game = 'mtg'",
       1},
      // a whole snapshot per owned printing
      {"SELECT (SELECT usd FROM price_history INDEXED BY idx_price_history_time WHERE captured_at = 'x' AND "
       "scryfall_id = ci.scryfall_id) FROM collection_items ci",
       1},
      {"SELECT COUNT(*) FROM card_printings WHERE game = 'mtg'", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(large_scans(**db, c.sql).size(), c.reported) << c.sql;
}

}  // namespace
}  // namespace tcg
