// The collection listing kept between writes against the listing written afresh, after every kind of
// write that can change what it shows, made on the connection that lists, on another connection to
// the same file, and through the services that write in bulk (catalogue import, list import, bulk
// edits, the price estimates' rebuild).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "collection/bulk_edits.hpp"
#include "collection/collection_import.hpp"
#include "collection/collection_items.hpp"
#include "db/connection.hpp"
#include "db/derived_tables.hpp"
#include "import/sources/scryfall.hpp"
#include "support/catalog_fixture.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

// The listing as list_collection_items gives it, from the records: never the kept text.
std::string fresh_listing(db::Connection& conn) {
  auto items = list_collection_items(conn, std::nullopt);
  EXPECT_TRUE(items.ok()) << items.error().display();
  return items.ok() ? Json(*items).dump(-1, ' ', false, Json::error_handler_t::replace) : "";
}

std::string listing(db::Connection& conn) {
  auto text = write_collection_items(conn, std::nullopt);
  EXPECT_TRUE(text.ok()) << text.error().display();
  return text.ok() ? text->text : "";
}

struct KeptListing : ::testing::Test {
  test::TempDb db = test::catalog_db();
  db::Connection other = std::move(db::open_connection(db.db_path())).value();

  void SetUp() override {
    test::add_collection(db.conn, {{"bolt-m10", 2},
                                   {"goyf-fut", 1},
                                   {"jace-wwk", 1, "LP", true},
                                   {"helix-rav", 3, "DMG"},
                                   {"pokemon:base1-4", 1, "MP", true}});
    test::add_price_snapshot(db.conn, "2025-01-02T00:00:00Z", {{"bolt-m10", 2.0, 9.0, 1.8, 0.02}, {"jace-wwk", 80.0}});
  }

  // Lists on both connections before `write` (so each holds the text kept until then), runs it, and
  // holds both listings to a fresh one afterwards.
  template <class Write>
  void expect_kept_follows(const std::string& what, Write&& write) {
    SCOPED_TRACE(what);
    const std::string before = listing(db.conn);
    EXPECT_EQ(before, fresh_listing(db.conn));
    EXPECT_EQ(listing(other), before);
    write();
    const std::string after = fresh_listing(db.conn);
    EXPECT_EQ(listing(db.conn), after);
    EXPECT_EQ(listing(other), after);
    EXPECT_EQ(fresh_listing(other), after);
  }
  void expect_sql_kept(const std::string& what, const std::string& sql, bool on_other = false) {
    expect_kept_follows(what, [&] { ASSERT_TRUE((on_other ? other : db.conn).exec(sql).ok()) << sql; });
  }
};

TEST_F(KeptListing, TheKeptTextIsTheFreshOneAfterEveryKindOfWrite) {
  struct Write {
    const char* what;
    const char* sql;
    bool on_other = false;
  };
  const Write writes[] = {
      {"an entry added",
       "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
       "VALUES ('krenko-m13', 1, 'HP', 1, 'x')"},
      {"an entry's quantity and notes",
       "UPDATE collection_items SET quantity = 7, notes = 'box' WHERE scryfall_id = 'goyf-fut'"},
      {"an entry marked for trade, on another connection", "UPDATE collection_items SET for_trade = 1", true},
      {"an entry moved to another printing",
       "UPDATE collection_items SET scryfall_id = 'opt-xln' WHERE scryfall_id = 'goyf-fut'"},
      {"an entry removed", "DELETE FROM collection_items WHERE scryfall_id = 'helix-rav'"},
      {"a printing's own prices",
       "INSERT OR REPLACE INTO prices (scryfall_id, usd, usd_foil, eur, eur_foil, tix) "
       "VALUES ('bolt-m10', 0.4, 1.1, 0.3, 0.9, 0.01)"},
      {"own prices changed on another connection", "UPDATE prices SET usd = usd + 1 WHERE scryfall_id = 'bolt-m10'",
       true},
      {"own prices removed", "DELETE FROM prices WHERE scryfall_id = 'bolt-m10'"},
      {"a new snapshot",
       "INSERT INTO price_history (scryfall_id, usd, eur, captured_at) VALUES "
       "('bolt-m10', 2.5, 2.0, '2025-01-03T00:00:00Z'), ('krenko-m13', 4.5, NULL, '2025-01-03T00:00:00Z')"},
      {"an estimate changed", "UPDATE oracle_price_fallback SET usd = 42.0"},
      {"a printing's name", "UPDATE card_printings SET name = 'Bolt, Renamed' WHERE scryfall_id = 'bolt-m10'"},
      {"a printing's set name and image",
       "UPDATE card_printings SET set_name = 'Elsewhere', image_small = 'x.jpg' "
       "WHERE scryfall_id = 'jace-wwk'"},
      {"a printing moved to another game", "UPDATE card_printings SET game = 'pokemon' WHERE scryfall_id = 'jace-wwk'"},
      {"a card's oracle text",
       "UPDATE cards SET oracle_text = 'Changed.' WHERE oracle_id = "
       "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'bolt-m10')"},
      {"a card's colours and mana value on another connection",
       "UPDATE cards SET colors = '[\"U\"]', cmc = 9 WHERE oracle_id = "
       "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'krenko-m13')",
       true},
      {"the currency", "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('currency', 'eur')"},
      {"the currency on another connection", "UPDATE app_settings SET value = 'tix' WHERE key = 'currency'", true},
      {"the active game", "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('active_game', 'pokemon')"},
      {"the active game back", "DELETE FROM app_settings WHERE key = 'active_game'"},
      {"a printing gone with its entries left, then back",
       "PRAGMA foreign_keys = OFF; BEGIN; CREATE TEMP TABLE saved AS SELECT * FROM card_printings WHERE scryfall_id = "
       "'krenko-m13'; DELETE FROM card_printings WHERE scryfall_id = 'krenko-m13'; "
       "INSERT INTO card_printings SELECT * FROM temp.saved; COMMIT; PRAGMA foreign_keys = ON"},
      {"a card gone with its printings left",
       "PRAGMA foreign_keys = OFF; DELETE FROM cards WHERE oracle_id = "
       "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'opt-xln'); "
       "PRAGMA foreign_keys = ON"},
      {"the whole collection removed", "DELETE FROM collection_items"},
  };
  for (const Write& w : writes) expect_sql_kept(w.what, w.sql, w.on_other);
}

TEST_F(KeptListing, TheKeptTextFollowsTheBulkWriters) {
  expect_kept_follows("a card list imported", [&] {
    auto imported = import_card_list(db.conn, "3 Lightning Bolt\n1 Opt\n", "2025-02-01T00:00:00Z");
    ASSERT_TRUE(imported.ok()) << imported.error().display();
  });
  const auto ids = [&] {
    std::vector<int64_t> out;
    for (const std::string& id : db.rows("SELECT id FROM collection_items ORDER BY id LIMIT 3"))
      out.push_back(std::stoll(id));
    return out;
  };
  expect_kept_follows("entries marked for trade",
                      [&] { ASSERT_TRUE(mark_entries_for_trade(db.conn, ids(), true).ok()); });
  expect_kept_follows("a bulk edit", [&] {
    BulkCollectionEdit edit;
    ASSERT_TRUE(read_json(Json{{"ids", ids()}, {"condition", "HP"}, {"location", "Shelf"}}, edit).ok());
    ASSERT_TRUE(update_entries(db.conn, edit).ok());
  });
  expect_kept_follows("entries moved to the wishlist", [&] {
    ASSERT_TRUE(move_entries_to_wishlist(db.conn, {ids().front()}, "2025-02-02T00:00:00Z").ok());
  });
  expect_kept_follows("the estimates rebuilt", [&] {
    db.exec("UPDATE prices SET usd = NULL, eur = NULL WHERE scryfall_id = 'goyf-fut'");
    ASSERT_TRUE(db::rebuild_oracle_price_fallback(db.conn).ok());
  });
  // A catalogue import that rewrites an owned printing (its name, set name and prices), a card no entry
  // owns, and a day's prices of both.
  const std::string oracle =
      db.query_text("SELECT oracle_id FROM card_printings WHERE scryfall_id = 'bolt-m10'").value();
  const std::string file =
      R"([{"id":"bolt-m10","oracle_id":")" + oracle +
      R"(","name":"Lightning Bolt","set":"m10","set_name":"Magic 2010, Reprinted","oracle_text":"New words.",)"
      R"("prices":{"usd":"7.25","eur":"6.10"}},)"
      R"({"id":"new-1","oracle_id":"o-new-1","name":"Unowned Card","set":"tst","set_name":"Test","prices":{"usd":"1.00"}}])";
  for (const char* at : {"2025-03-01T00:00:00+00:00", "2025-03-02T00:00:00+00:00"}) {
    expect_kept_follows(std::string("a catalogue import at ") + at, [&] {
      const auto path = db.dir / "bulk.json";
      std::ofstream(path, std::ios::binary) << file;
      auto summary = import_scryfall_bulk(db.conn, path, {}, at);
      ASSERT_TRUE(summary.ok()) << summary.error().display();
    });
  }
}

// A write rolled back leaves the text kept before it; a listing read inside a transaction that then
// rolls back is not taken for the state after it.
// Callers on their own connections that ask at once, before any listing is kept, all get the listing:
// the ones that meet a write of the same listing under way wait for it and take its text.
TEST_F(KeptListing, CallersAtOnceAllGetTheListing) {
  ASSERT_TRUE(db.conn.exec("UPDATE collection_items SET quantity = quantity + 1").ok());  // nothing kept now
  const std::string fresh = fresh_listing(db.conn);
  std::vector<db::Connection> conns;
  for (int i = 0; i < 6; ++i) conns.push_back(std::move(db::open_connection(db.db_path())).value());
  std::vector<std::string> got(conns.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < conns.size(); ++i) threads.emplace_back([&, i] { got[i] = listing(conns[i]); });
  for (auto& t : threads) t.join();
  for (const std::string& text : got) EXPECT_EQ(text, fresh);
  EXPECT_EQ(listing(db.conn), fresh);
}

TEST_F(KeptListing, ARolledBackWriteLeavesTheListingAsItWas) {
  const std::string before = listing(db.conn);
  ASSERT_TRUE(db.conn.exec("BEGIN; UPDATE collection_items SET quantity = 99").ok());
  const std::string inside = listing(db.conn);
  EXPECT_EQ(inside, fresh_listing(db.conn));
  EXPECT_NE(inside, before);
  EXPECT_EQ(listing(other), before);
  ASSERT_TRUE(db.conn.exec("ROLLBACK").ok());
  EXPECT_EQ(listing(db.conn), before);
  EXPECT_EQ(listing(other), before);
}

}  // namespace
}  // namespace tcg
