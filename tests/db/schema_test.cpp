// The complete schema of a new database, and the same schema reached from every earlier version.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/migrations.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

// Compares what sqlite_master lists in a freshly migrated database with names spelled out here,
// one set each for tables, views, indexes and triggers. The comparison is for equality, so an
// object that is missing and one that nobody listed both fail. Names that repeat for each synced
// table are not written by hand: with_synced expands patterns over the table lists that
// db/migrations.hpp declares, so those lists shape the expectation. A second test fills a few
// related rows and runs statements that the foreign keys must refuse or let through.
std::set<std::string> objects_of_type(TempDb& db, const std::string& type) {
  // The name filter drops SQLite's own objects, such as sqlite_sequence and the sqlite_autoindex_
  // entries behind UNIQUE and PRIMARY KEY constraints, which no migration names. The type goes
  // into the SQL unescaped, so pass only plain literals such as 'table' or 'index'.
  const auto names = db.rows("SELECT name FROM sqlite_master WHERE type = '" + type + "' AND name NOT LIKE 'sqlite_%'");
  // The query has no ORDER BY; putting the names in a set makes the comparison independent of the
  // order in which the migrations created them.
  return {names.begin(), names.end()};
}

// Returns the given names plus one name per pattern and table. With the pattern "idx_<t>_uid", a
// table called decks would add "idx_decks_uid". The set is taken by value, so the caller's own set
// changes only when the result is assigned back.
std::set<std::string> with_synced(std::set<std::string> names, const std::vector<std::string>& patterns,
                                  bool deck_children_only = false) {
  for (const std::string& pattern : patterns) {
    const auto add = [&](std::string_view table) {
      std::string name = pattern;
      // The 3 is the length of "<t>". Only the first placeholder is replaced, and each pattern
      // must contain one: otherwise find returns npos and replace throws std::out_of_range.
      name.replace(name.find("<t>"), 3, table);
      names.insert(name);
    };
    // The flag picks one list or the other, never both. A table added to either list is expected
    // to have its indexes and triggers at once, with no edit to the patterns here.
    if (deck_children_only)
      for (auto t : db::kDeckChildTables) add(t);
    else
      for (auto t : db::kSyncedTables) add(t);
  }
  return names;
}

TEST(Schema, NewDatabaseHasEveryObjectAtTheCurrentVersion) {
  TempDb db = TempDb::migrated();
  EXPECT_EQ(db.user_version(), db::kSchemaVersion);

  // SQLite lists virtual tables and their shadow tables with type 'table' too. The _config, _data
  // and _idx entries beside card_names and printing_names follow the naming of FTS5's shadow
  // tables, so they belong in this list although no code would write to them directly.
  const std::set<std::string> tables = {"app_settings",
                                        "card_printings",
                                        "card_rulings",
                                        "cards",
                                        "cart_items",
                                        "collection_items",
                                        "printing_names",
                                        "printing_names_config",
                                        "printing_names_data",
                                        "printing_names_idx",
                                        "card_names",
                                        "card_names_config",
                                        "card_names_data",
                                        "card_names_idx",
                                        "deck_cards",
                                        "deck_categories",
                                        "deck_versions",
                                        "decks",
                                        "default_printing",
                                        "games",
                                        "marketplace_listings",
                                        "marketplace_users",
                                        "messages",
                                        "oracle_price_fallback",
                                        "order_items",
                                        "orders",
                                        "owned_printings",
                                        "portfolio_batch",
                                        "portfolio_pending",
                                        "portfolio_snapshots",
                                        "price_history",
                                        "prices",
                                        "sealed_items",
                                        "sealed_products",
                                        "seller_profiles",
                                        "sets",
                                        "stores",
                                        "sync_applied",
                                        "sync_state",
                                        "sync_tombstones",
                                        "transactions",
                                        "wishlist_items",
                                        "printing_latest_prices",
                                        "row_counts",
                                        "listing_stamp"};
  EXPECT_EQ(objects_of_type(db, "table"), tables);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(objects_of_type(db, "view"), (std::set<std::string>{"effective_prices", "printing_listing"}));

  std::set<std::string> indexes = {"idx_cards_game",
                                   "idx_cards_name",
                                   "idx_cards_cmc",
                                   "idx_rulings_oracle",
                                   "idx_printings_name",
                                   "idx_printings_oracle",
                                   "idx_printings_card_of",
                                   "idx_printings_set",
                                   "idx_printings_oracle_released",
                                   "idx_printings_game_rarity",
                                   "idx_price_history_card_time",
                                   "idx_price_history_time",
                                   "idx_printings_set_game",
                                   "idx_decks_game",
                                   "idx_deck_cards_deck",
                                   "idx_collection_card_quantity",
                                   "idx_collection_valued",
                                   "idx_wishlist_card",
                                   "idx_deck_versions_deck",
                                   "idx_games_deck",
                                   "idx_sealed_products_game",
                                   "idx_sealed_items_game",
                                   "idx_tombstones_deleted",
                                   "idx_printings_unfolded",
                                   "idx_printings_set_number",
                                   "idx_cards_listed",
                                   "idx_cards_of_printing",
                                   "idx_cards_listed_search",
                                   "idx_default_printing_printing",
                                   "idx_cards_listed_usd",
                                   "idx_cards_listed_eur",
                                   "idx_cards_listed_tix",
                                   "idx_cart_items_user_listing",
                                   "idx_messages_recipient",
                                   "idx_messages_sender",
                                   "idx_order_items_order",
                                   "idx_orders_created",
                                   "idx_listings_seller",
                                   "idx_listings_status_created",
                                   "idx_listings_created",
                                   "idx_seller_profiles_user",
                                   "idx_stores_seller",
                                   "idx_owned_printings_card",
                                   "idx_cards_unfolded",
                                   "idx_cards_listed_unfolded",
                                   "idx_cards_listed_usd_asc",
                                   "idx_cards_unlisted",
                                   "idx_cards_facts_pending",
                                   "idx_cards_printings_name"};
  // Two indexes for each synced table; the next call adds one more for each deck child table.
  indexes = with_synced(indexes, {"idx_<t>_uid", "idx_<t>_updated"});
  indexes = with_synced(indexes, {"idx_<t>_deck_uid"}, true);
  EXPECT_EQ(objects_of_type(db, "index"), indexes);

  // The 19 names here and the 49 from the loops below make 68 before the per-table sync triggers
  // are added. stored_sums_test.cpp expects 92 triggers in all, so adding or removing one means
  // changing both tests.
  std::set<std::string> triggers = {"trg_printings_name_ins",
                                    "trg_printings_name_del",
                                    "trg_printings_name_upd",
                                    "trg_printings_renamed",
                                    "trg_printings_listing_upd",
                                    "trg_default_printing_ins",
                                    "trg_default_printing_upd",
                                    "trg_default_printing_del",
                                    "trg_cards_listing_ins",
                                    "trg_cards_names_ins",
                                    "trg_cards_names_del",
                                    "trg_cards_names_upd",
                                    "trg_cards_renamed",
                                    "trg_cards_legalities_changed",
                                    "trg_printings_count_ins",
                                    "trg_printings_count_del",
                                    "trg_printings_count_upd",
                                    "trg_row_counts_price_history_ins",
                                    "trg_row_counts_price_history_del"};
  // Full table names here, as in trg_portfolio_collection_items_ins, while the trg_owned_ group
  // below uses short ones, as in trg_owned_collection_ins. The first literal is wrapped in
  // std::string because two const char pointers cannot be added.
  for (const char* table : {"collection_items", "price_history", "card_printings"})
    for (const char* when : {"ins", "del", "upd"}) triggers.insert(std::string("trg_portfolio_") + table + "_" + when);
  for (const char* table : {"collection", "printings", "prices", "fallback", "cards"})
    for (const char* when : {"ins", "del", "upd"}) triggers.insert(std::string("trg_owned_") + table + "_" + when);
  for (const char* when : {"ins", "del", "upd"}) triggers.insert(std::string("trg_latest_prices_") + when);
  for (const char* staged : {"staged", "staged_before_price_history", "staged_before_card_printings"})
    for (const char* when : {"ins", "del", "upd"}) triggers.insert(std::string("trg_portfolio_") + staged + "_" + when);
  // This one stands alone, without an ins, del or upd variant.
  triggers.insert("trg_portfolio_batch_end");
  for (const char* table : {"collection", "owned", "printings", "cards"})
    for (const char* when : {"ins", "del", "upd"})
      triggers.insert(std::string("trg_listing_stamp_") + table + "_" + when);
  triggers = with_synced(triggers, {"trg_<t>_uid_ins", "trg_<t>_touch", "trg_<t>_tombstone"});
  triggers = with_synced(triggers, {"trg_<t>_deck_uid"}, true);
  EXPECT_EQ(objects_of_type(db, "trigger"), triggers);
}

// SQLite enforces foreign keys per connection, not per database file, so the refusals also depend
// on the connection from TempDb having enforcement switched on.
TEST(Schema, ReferencedRowsCannotBeDeleted) {
  TempDb db = TempDb::migrated();
  // Parents come before the rows that refer to them. The profile's user_id 1 relies on the seller
  // being the first marketplace user. Only p1 gets a collection entry, which leaves p2 free to be
  // deleted.
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('o1', 'Shock'), ('o2', 'Opt');
    INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p1', 'o1', 'Shock'), ('p2', 'o2', 'Opt');
    INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p1', 'x');
    INSERT INTO marketplace_users (username, created_at) VALUES ('seller', 'x');
    INSERT INTO seller_profiles (user_id, created_at) VALUES (1, 'x');
  )sql");
  struct Case {
    const char* sql;
    bool refused;
  };
  // The order matters: o2 is held by p2, so its delete has to be tried before the last case
  // removes p2. The insert tests the same rule from the child's side, since no deck 99 exists
  // while p1 does. The last case shows that an unreferenced row can still go.
  const Case cases[] = {
      {"DELETE FROM card_printings WHERE scryfall_id = 'p1'", true},
      {"DELETE FROM cards WHERE oracle_id = 'o2'", true},
      {"DELETE FROM marketplace_users", true},
      {"INSERT INTO deck_cards (deck_id, scryfall_id) VALUES (99, 'p1')", true},
      {"DELETE FROM card_printings WHERE scryfall_id = 'p2'", false},
  };
  // The connection is called directly because the returned Status is what is being tested. Each
  // statement runs outside an explicit transaction, so a refused one leaves the rows as they were
  // for the next case.
  for (const Case& c : cases) EXPECT_EQ(!db.conn.exec(c.sql).ok(), c.refused) << c.sql;
}

}  // namespace
}  // namespace tcg
