// The currency setting, its price columns, the fallback rebuild and the effective prices view.
#include "catalog/pricing.hpp"

#include <gtest/gtest.h>

#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

// The setting is matched byte for byte, so a different case or a trailing space counts as no
// setting and gives usd, as do a missing row, NULL, a number and a missing table.
TEST(PriceCurrency, OnlyTheThreeExactCodesCount) {
  struct Case {
    const char* stored;  // nullptr: no row
    const char* currency;
  };
  const Case cases[] = {{nullptr, "usd"}, {"usd", "usd"}, {"eur", "eur"}, {"tix", "tix"},
                        {"EUR", "usd"},   {"gbp", "usd"}, {"", "usd"},    {"eur ", "usd"}};
  TempDb db = TempDb::migrated();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // One database serves the whole loop, so the row left by the previous case has to go before
    // the next is stored; the nullptr case relies on this delete alone.
    db.exec("DELETE FROM app_settings WHERE key = 'currency'");
    if (c.stored) db.exec(std::string("INSERT INTO app_settings (key, value) VALUES ('currency', '") + c.stored + "')");
    EXPECT_EQ(price_currency(db.conn), c.currency);
  }
  // The last case of the loop leaves a row behind ('eur '), which this and the next UPDATE need.
  // With no row they would change nothing, and usd would come back for the wrong reason.
  db.exec("UPDATE app_settings SET value = NULL WHERE key = 'currency'");
  EXPECT_EQ(price_currency(db.conn), "usd");
  db.exec("UPDATE app_settings SET value = 7 WHERE key = 'currency'");
  EXPECT_EQ(price_currency(db.conn), "usd");
  // This has to stay the last step, since the checks above need the table. A read that fails
  // outright also ends in usd instead of an error.
  db.exec("DROP TABLE app_settings");
  EXPECT_EQ(price_currency(db.conn), "usd");
}

TEST(PriceColumns, EachCurrencyNamesItsNormalAndFoilColumn) {
  struct Case {
    const char* currency;
    PriceSource source;
    const char* normal;
    const char* foil;
  };
  // The source decides whether a currency has a foil column of its own: eur has one in the
  // effective prices, while in the price history its normal column serves for both. Tickets use
  // one column for both in either source, and an unknown code such as gbp gets the usd pair.
  const Case cases[] = {
      {"usd", PriceSource::EffectivePrices, "pr.usd", "pr.usd_foil"},
      {"eur", PriceSource::EffectivePrices, "pr.eur", "pr.eur_foil"},
      {"tix", PriceSource::EffectivePrices, "pr.tix", "pr.tix"},
      {"gbp", PriceSource::EffectivePrices, "pr.usd", "pr.usd_foil"},
      {"usd", PriceSource::PriceHistory, "ph.usd", "ph.usd_foil"},
      {"eur", PriceSource::PriceHistory, "ph.eur", "ph.eur"},
      {"tix", PriceSource::PriceHistory, "ph.tix", "ph.tix"},
  };
  for (const Case& c : cases) {
    // The alias becomes the prefix of the returned names, so it has to match the prefix written in
    // the expected columns.
    const char* alias = c.source == PriceSource::PriceHistory ? "ph" : "pr";
    PriceColumnPair cols = price_columns_for_currency(c.currency, alias, c.source);
    EXPECT_EQ(cols.normal, c.normal) << c.currency;
    EXPECT_EQ(cols.foil, c.foil) << c.currency;
  }
}

// Card o1 has three printings: p1 and p2 priced, p3 unpriced. Card o2's printing has only a foil price;
// card o3's printing has nothing.
TempDb priced_catalogue() {
  TempDb db = TempDb::migrated();
  // The lowest prices of o1 are usd 1.0 (p2 under p1's 2.0), usd_foil 5.0 (p1) and eur 2.5 (p4
  // under p2's 3.0). Printing p4 has that eur price and nothing else. Each captured_at differs, so
  // a row of the view shows whose prices row it was read from.
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('o1', 'Shock'), ('o2', 'Bolt'), ('o3', 'Opt');
    INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES
      ('p1', 'o1', 'Shock'), ('p2', 'o1', 'Shock'), ('p3', 'o1', 'Shock'), ('p4', 'o1', 'Shock'),
      ('q1', 'o2', 'Bolt'), ('q2', 'o2', 'Bolt'), ('r1', 'o3', 'Opt');
    INSERT INTO prices (scryfall_id, usd, usd_foil, usd_etched, eur, eur_foil, tix, captured_at) VALUES
      ('p1', 2.0, 5.0, 9.0, NULL, 4.0, 0.1, 'c1'),
      ('p2', 1.0, NULL, NULL, 3.0, NULL, NULL, 'c2'),
      ('p4', NULL, NULL, NULL, 2.5, NULL, NULL, 'c4'),
      ('q1', NULL, 7.0, NULL, NULL, NULL, 0.5, 'c5');
  )sql");
  return db;
}

TEST(EffectivePrices, OwnPriceElseTheCardsCheapest) {
  TempDb db = priced_catalogue();
  // The count is the number of cards given a fallback row, and the borrowed prices expected below
  // come from those rows, so the rebuild runs before the view is read.
  auto count = rebuild_oracle_price_fallback(db.conn);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 1);  // o2 has only foil and ticket prices, o3 none

  struct Row {
    const char* id;
    const char* values;  // usd|usd_foil|usd_etched|eur|eur_foil|tix|captured_at|is_estimate
  };
  // Just usd, usd_foil and eur are borrowed from the card: p2 keeps '-' for etched, foil eur and
  // tickets although p1 has them. The estimate flag is set for p3, which has no prices row and
  // does borrow; q2 has no prices row either but nothing to borrow, not even q1's foil price, so
  // its flag stays 0.
  const Row rows[] = {
      {"p1", "2.0|5.0|9.0|2.5|4.0|0.1|c1|0"},
      {"p2", "1.0|5.0|-|3.0|-|-|c2|0"},
      {"p3", "1.0|5.0|-|2.5|-|-|-|1"},   // no prices row: the card's lowest of each column
      {"p4", "1.0|5.0|-|2.5|-|-|c4|0"},  // own eur, fallback usd, not an estimate
      {"q1", "-|7.0|-|-|-|0.5|c5|0"},
      {"q2", "-|-|-|-|-|-|-|0"},
      {"r1", "-|-|-|-|-|-|-|0"},
  };
  // The view gives one row per printing, priced or not: four for o1, two for o2 and one for o3.
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM effective_prices"), 7);
  // Builds one text per row in the order of Row::values. In SQL, joining a NULL makes the whole
  // text NULL, so each column that may be empty is turned into '-' before it is joined.
  std::string select = "SELECT ''";
  for (const char* col : {"usd", "usd_foil", "usd_etched", "eur", "eur_foil", "tix"})
    select += std::string(" || ifnull(round(") + col + ", 1) || '', '-') || '|'";
  select += " || ifnull(captured_at, '-') || '|' || is_estimate FROM effective_prices WHERE scryfall_id = '";
  for (const Row& r : rows) EXPECT_EQ(db.query_text(select + r.id + "'"), std::string(r.values)) << r.id;

  // Having no prices at all is a valid state: the rebuild succeeds and reports no rows.
  db.exec("DELETE FROM prices");
  count = rebuild_oracle_price_fallback(db.conn);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 0);
}

TEST(EffectivePrices, AFailedRebuildKeepsTheOldEstimates) {
  TempDb db = priced_catalogue();
  ASSERT_TRUE(rebuild_oracle_price_fallback(db.conn).ok());
  // A rebuild that went through would now store 0.5, so reading 1.0 afterwards proves that the old
  // row survived.
  db.exec("UPDATE prices SET usd = 0.5 WHERE scryfall_id = 'p2'");
  // RAISE(ABORT) undoes just the statement that fired the trigger. Rows removed by an earlier
  // statement of the rebuild would stay removed unless the rebuild rolls back its own work.
  db.exec(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.oracle_price_fallback BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END");

  // On its own, and inside a caller's transaction, which keeps its own earlier writes.
  EXPECT_FALSE(rebuild_oracle_price_fallback(db.conn).ok());
  EXPECT_EQ(db.query_text("SELECT printf('%.1f', usd) FROM oracle_price_fallback"), "1.0");
  // SQLite refuses a BEGIN inside an open transaction, so one left behind by the failed rebuild
  // would get in the way of the next step.
  EXPECT_FALSE(db.conn.in_transaction());

  auto tx = db::Transaction::begin(db.conn);
  ASSERT_TRUE(tx.ok());
  // Written before the failing rebuild and read after the commit, this row shows that the rebuild
  // undoes its own changes and leaves the caller's transaction open and intact.
  db.exec("INSERT INTO app_settings (key, value) VALUES ('currency', 'eur')");
  EXPECT_FALSE(rebuild_oracle_price_fallback(db.conn).ok());
  EXPECT_EQ(db.query_text("SELECT printf('%.1f', usd) FROM oracle_price_fallback"), "1.0");
  ASSERT_TRUE(tx->commit().ok());
  EXPECT_EQ(price_currency(db.conn), "eur");
}

// Many slices' worth of cards: the sliced rebuild leaves exactly what one rebuild of everything leaves,
// the rows of cards without printings (below, between and above the slices' ids) gone too.
TEST(EffectivePrices, TheSlicedRebuildEqualsOneRebuildOfEverything) {
  TempDb db = TempDb::migrated();
  // The 4000 printings fall on cards 1 to 1650, two or three each (i = 1 gives o00008), which
  // leaves cards 1651 to 1700 without any. Every ninth row gets no price, and the other columns
  // have gaps of their own. The planted id 'o01000x' sorts between o01000 and o01001.
  db.exec(R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1700)
    INSERT INTO cards (oracle_id, name) SELECT printf('o%05d', i), printf('Card %d', i) FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000)
    INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at)
    SELECT printf('p%05d', i), printf('o%05d', 1 + i * 7 % 1650), 'x', printf('2020-01-%02d', 1 + i % 28) FROM n;
    INSERT INTO prices (scryfall_id, usd, usd_foil, eur, tix)
    SELECT scryfall_id, CASE WHEN rowid % 3 THEN (rowid * 37 % 1000) / 100.0 END,
           CASE WHEN rowid % 4 = 0 THEN (rowid * 11 % 900) / 10.0 END,
           CASE WHEN rowid % 5 THEN (rowid * 13 % 700) / 100.0 END, CASE WHEN rowid % 2 THEN 0.5 END
    FROM card_printings WHERE rowid % 9 <> 0;
    INSERT INTO oracle_price_fallback (oracle_id, usd) VALUES ('a-gone', 1), ('o01000x', 2), ('zz-gone', 3);
  )sql");
  // Done once, before either rebuild, so that both work from the same default printings.
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  // Folds the whole table into one text in id order, so a single comparison covers every row. The
  // ifnull calls matter: a NULL price would make its entry NULL, and group_concat would silently
  // leave that card out.
  const std::string fallback =
      "SELECT group_concat(oracle_id || ':' || ifnull(usd, '-') || ':' || ifnull(usd_foil, '-') || ':' || "
      "ifnull(eur, '-'), ' ') FROM (SELECT * FROM oracle_price_fallback ORDER BY oracle_id)";
  const std::string sorts =
      "SELECT group_concat(oracle_id || ':' || ifnull(sort_usd, '-') || ':' || ifnull(sort_eur, '-') || ':' || "
      "ifnull(sort_tix, '-'), ' ') FROM (SELECT * FROM cards ORDER BY oracle_id)";

  // The sort prices on the cards are read straight after this call, with no refresh in between, so
  // it has to bring them up to date as well.
  auto count = rebuild_oracle_price_fallback(db.conn);
  ASSERT_TRUE(count.ok());
  const auto sliced_fallback = db.query_text(fallback);
  const auto sliced_sorts = db.query_text(sorts);
  EXPECT_EQ(
      db.query_int("SELECT COUNT(*) FROM oracle_price_fallback WHERE oracle_id IN ('a-gone', 'o01000x', 'zz-gone')"),
      0);
  // Two nearly empty tables would also compare equal, so the result has to be large for the
  // comparison to mean something.
  EXPECT_GT(*count, 1000);

  ASSERT_TRUE(db::rebuild_oracle_price_fallback_table(db.conn).ok());
  // Cleared so that the refresh has to compute the values again; otherwise those left by the
  // sliced rebuild would match themselves.
  db.exec("UPDATE cards SET sort_usd = NULL, sort_eur = NULL, sort_tix = NULL");
  ASSERT_TRUE(db::refresh_card_sort_prices(db.conn).ok());
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM oracle_price_fallback"), *count);
  EXPECT_EQ(db.query_text(fallback), sliced_fallback);
  EXPECT_EQ(db.query_text(sorts), sliced_sorts);
}

}  // namespace
}  // namespace tcg
