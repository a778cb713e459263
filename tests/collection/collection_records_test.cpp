// Collection entries through the commands: adding with defaults, editing, removing, collecting, the
// listing with its filter, the trade binder, and the refusals of malformed records.
#include <gtest/gtest.h>

#include <thread>

#include "collection/collection_items.hpp"
#include "collection/collection_test_support.hpp"
#include "db/connection.hpp"

namespace tcg {
namespace {

using test::CollectionApp;
using test::names_of;

// Runs `write(connection)` `each` times on each of `writers` threads at once, each thread with its own
// connection to the app's database; one failure text per thread ("" when all its writes went through; a
// thread stops at its first failure).
template <typename Write>
std::vector<std::string> write_from_many_connections(CollectionApp& app, int writers, int each, Write write) {
  std::vector<std::thread> threads;
  std::vector<std::string> failures(writers);
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      auto conn = db::open_connection(app.state().db_path());
      if (!conn.ok()) {
        failures[w] = conn.error().display();
        return;
      }
      for (int i = 0; i < each && failures[w].empty(); ++i) failures[w] = write(*conn);
    });
  }
  for (auto& t : threads) t.join();
  return failures;
}

std::vector<std::string> card_names(const Json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["card"]["name"].get<std::string>());
  return out;
}

TEST(CollectionRecords, AddStoresDefaultsAndListsWithTheCard) {
  CollectionApp app;
  int64_t plain = app.add("bolt-m10");
  app.add("opt-xln", 0);
  app.add("counter-mh2", -3);
  int64_t full = app.add("helix-rav", 4,
                         {{"condition", "lp"},
                          {"foil", true},
                          {"language", ""},
                          {"purchase_price", 1.5},
                          {"notes", "from a trade"},
                          {"location", "Binder A"},
                          {"unknown", 1}});
  EXPECT_GT(full, plain);

  Json items = app.ok("list_collection");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(card_names(items), (std::vector<std::string>{"Counterspell", "Lightning Bolt", "Lightning Helix", "Opt"}));
  const Json& bolt = items[1];
  EXPECT_EQ(bolt["id"], plain);
  EXPECT_EQ(bolt["quantity"], 1);
  EXPECT_EQ(bolt["condition"], "NM");
  EXPECT_EQ(bolt["foil"], false);
  EXPECT_EQ(bolt["language"], "en");
  EXPECT_TRUE(bolt["purchase_price"].is_null());
  EXPECT_TRUE(bolt["notes"].is_null());
  EXPECT_TRUE(bolt["location"].is_null());
  EXPECT_EQ(bolt["for_trade"], false);
  EXPECT_TRUE(bolt["added_at"].get<std::string>().ends_with("+00:00"));
  EXPECT_EQ(bolt["card"]["scryfall_id"], "bolt-m10");
  EXPECT_EQ(bolt["card"]["usd"], 2.5);
  std::vector<std::string> keys;
  for (auto it = bolt.begin(); it != bolt.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "quantity", "condition", "foil", "language", "purchase_price",
                                            "notes", "location", "for_trade", "added_at", "card"}));

  EXPECT_EQ(items[0]["quantity"], 1);  // -3 stores 1
  EXPECT_EQ(items[3]["quantity"], 1);  // 0 stores 1
  const Json& helix = items[2];
  EXPECT_EQ(helix["quantity"], 4);
  EXPECT_EQ(helix["condition"], "lp");  // codes are not checked or mapped
  EXPECT_EQ(helix["foil"], true);
  EXPECT_EQ(helix["language"], "");
  EXPECT_EQ(helix["purchase_price"], 1.5);
  EXPECT_EQ(helix["notes"], "from a trade");
  EXPECT_EQ(helix["location"], "Binder A");

  // Prices follow the currency.
  app.set_currency("eur");
  EXPECT_EQ(app.ok("list_collection")[1]["card"]["usd"], 2.0);
}

TEST(CollectionRecords, TheFilterMatchesInsideNamesAndOnlyTheActiveGameIsListed) {
  CollectionApp app;
  for (const char* id : {"bolt-m10", "chain-lgn", "helix-rav", "opt-xln", "jace-wwk", "pokemon:base1-58"}) app.add(id);
  struct Case {
    Json filter;
    std::vector<std::string> names;
  };
  const std::vector<std::string> all = {"Chain Lightning", "Jace, the Mind Sculptor", "Lightning Bolt",
                                        "Lightning Helix", "Opt"};
  const Case cases[] = {
      {nullptr, all},
      {"", all},
      {"   ", all},
      {"%", all},
      {"  LIGHTNING ", {"Chain Lightning", "Lightning Bolt", "Lightning Helix"}},
      {"j_ce", {"Jace, the Mind Sculptor"}},  // "_" is any one character
      {"Lightning H", {"Lightning Helix"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    Json args = Json::object();
    args["filter"] = c.filter;
    EXPECT_EQ(card_names(app.ok("list_collection", args)), c.names) << c.filter.dump();
  }
  app.set_game("pokemon");
  EXPECT_EQ(card_names(app.ok("list_collection")), (std::vector<std::string>{"Pikachu"}));
}

// The listing is written straight into its text; it must be the text of the records' tree, byte for byte,
// whatever the names and notes hold.
TEST(CollectionRecords, TheWrittenListingIsTheTextOfItsRecords) {
  CollectionApp app;
  const double prices[] = {0.1 + 0.2, 1e20, 3.0, -0.0, 1e-7, 12345.678};
  int i = 0;
  for (const char* id : {"bolt-m10", "chain-lgn", "helix-rav", "opt-xln", "jace-wwk", "counter-mh2"})
    app.add(id, 1 + i, {{"purchase_price", prices[i++]}});
  app.add("bolt-m10", 2, {{"foil", true}});
  app.exec(R"sql(
    UPDATE card_printings SET name = 'Say "bolt" \ twice' WHERE scryfall_id = 'bolt-m10';
    UPDATE card_printings SET set_name = 'Ærøskøbing — 日本語 🐉', collector_number = '' WHERE scryfall_id = 'helix-rav';
    UPDATE cards SET oracle_text = 'a' || char(1) || char(8) || char(9) || char(10) || char(12) || char(13) ||
                                   char(31) || char(127) || char(8232) || 'z'
      WHERE oracle_id = (SELECT oracle_id FROM card_printings WHERE scryfall_id = 'chain-lgn');
    UPDATE collection_items SET notes = CAST(X'6162FF63C328' AS TEXT), location = '/' WHERE scryfall_id = 'opt-xln';
    UPDATE collection_items SET notes = '', location = char(0x1F409) WHERE scryfall_id = 'jace-wwk';
  )sql");
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  for (const std::optional<std::string>& filter :
       {std::optional<std::string>{}, std::optional<std::string>{"l"}, std::optional<std::string>{"zzz"}}) {
    SCOPED_TRACE(filter.value_or("(none)"));
    auto items = list_collection_items(**db, filter);
    auto text = write_collection_items(**db, filter);
    ASSERT_TRUE(items.ok() && text.ok());
    EXPECT_EQ(text->text, Json(*items).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  // The trade binder is the unfiltered listing's entries marked for trade, in its order.
  ASSERT_TRUE(
      (*db)
          ->exec("UPDATE collection_items SET for_trade = 1 WHERE scryfall_id IN ('bolt-m10', 'opt-xln', 'jace-wwk')")
          .ok());
  auto items = list_collection_items(**db, std::nullopt);
  auto binder = write_trade_binder(**db);
  ASSERT_TRUE(items.ok() && binder.ok());
  std::vector<CollectionItem> marked;
  for (const CollectionItem& item : *items)
    if (item.for_trade) marked.push_back(item);
  EXPECT_EQ(marked.size(), 4u);
  EXPECT_EQ(binder->text, Json(marked).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The written listing puts an entry's members before its card but must fail as the records do: the
// card's column first, then the entry's in their order, each checked before it is read.
TEST(CollectionRecords, AnUnreadableEntryFailsTheWrittenListingAsItsRecords) {
  struct Case {
    const char* name;
    const char* sql;
    const char* column;  // the one the failure names
  };
  const Case cases[] = {
      {"entry: condition NULL", "UPDATE collection_items SET condition = NULL WHERE scryfall_id = 'opt-xln'",
       "condition"},
      {"entry: quantity a text", "UPDATE collection_items SET quantity = 'x' WHERE scryfall_id = 'opt-xln'",
       "quantity"},
      {"entry: added_at a blob", "UPDATE collection_items SET added_at = X'00' WHERE scryfall_id = 'opt-xln'",
       "added_at"},
      {"entry: two columns, the first in order",
       "UPDATE collection_items SET language = NULL, for_trade = 'y' "
       "WHERE scryfall_id = 'opt-xln'",
       "language"},
      {"card: mana cost a blob",
       "UPDATE cards SET mana_cost = X'01' WHERE oracle_id = "
       "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'opt-xln')",
       "mana_cost"},
      {"card and entry: the card's first",
       "UPDATE cards SET type_line = X'01' WHERE oracle_id = "
       "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'opt-xln'); UPDATE collection_items SET "
       "condition = NULL, quantity = 'x' WHERE scryfall_id = 'opt-xln'",
       "type_line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectionApp app;
    app.add("bolt-m10");
    app.add("opt-xln", 2);
    app.add("helix-rav");
    app.exec(c.sql);
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    auto items = list_collection_items(**db, std::nullopt);
    auto text = write_collection_items(**db, std::nullopt);
    ASSERT_FALSE(items.ok());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().display(), items.error().display());
    EXPECT_NE(items.error().display().find(std::string("name: ") + c.column), std::string::npos)
        << items.error().display();
  }
}

TEST(CollectionRecords, UpdateChangesOnlyWhatIsGiven) {
  CollectionApp app;
  int64_t id = app.add("bolt-m10", 3, {{"purchase_price", 2.0}, {"notes", "old"}, {"location", "Box"}});
  auto entry = [&] { return app.ok("list_collection")[0]; };

  EXPECT_TRUE(app.ok("update_collection_item", {{"item", {{"id", id}, {"notes", "new"}}}}).is_null());
  Json e = entry();
  EXPECT_EQ(e["notes"], "new");
  EXPECT_EQ(e["quantity"], 3);
  EXPECT_EQ(e["location"], "Box");

  app.ok("update_collection_item", {{"item",
                                     {{"id", id},
                                      {"quantity", 0},
                                      {"purchase_price", nullptr},
                                      {"condition", "HP"},
                                      {"foil", true},
                                      {"language", "de"},
                                      {"location", ""},
                                      {"scryfallId", "opt-xln"}}}});
  e = entry();
  EXPECT_EQ(e["quantity"], 0);          // stored as given
  EXPECT_EQ(e["purchase_price"], 2.0);  // null keeps the price
  EXPECT_EQ(e["condition"], "HP");
  EXPECT_EQ(e["foil"], true);
  EXPECT_EQ(e["language"], "de");
  EXPECT_EQ(e["location"], "");
  EXPECT_EQ(e["card"]["scryfall_id"], "bolt-m10");

  // Unknown ids change nothing and succeed.
  app.ok("update_collection_item", {{"item", {{"id", 999}, {"quantity", 5}}}});
  app.ok("remove_collection_item", {{"id", 999}});
  app.ok("remove_collection_item", {{"id", id}});
  EXPECT_TRUE(app.ok("list_collection").empty());
}

TEST(CollectionRecords, CollectAddsToThePlainEntryOrMakesOne) {
  CollectionApp app;
  app.add("bolt-m10", 1, {{"foil", true}});
  app.add("bolt-m10", 1, {{"purchase_price", 1.0}});
  app.add("bolt-m10", 1, {{"location", "Box"}});
  auto plain_quantities = [&] {
    std::vector<int64_t> out;
    for (const auto& e : app.ok("list_collection"))
      if (e["condition"] == "NM" && e["foil"] == false && e["location"].is_null() && e["purchase_price"].is_null())
        out.push_back(e["quantity"].get<int64_t>());
    return out;
  };
  app.ok("collect_card", {{"scryfallId", "bolt-m10"}});
  EXPECT_EQ(plain_quantities(), (std::vector<int64_t>{1}));
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 4);
  const std::pair<Json, int64_t> amounts[] = {{5, 6}, {0, 7}, {-1, 8}, {nullptr, 9}};
  for (const auto& [quantity, total] : amounts) {
    app.ok("collect_card", {{"scryfallId", "bolt-m10"}, {"quantity", quantity}});
    EXPECT_EQ(plain_quantities(), (std::vector<int64_t>{total})) << quantity.dump();
  }
  // Notes and the trade flag do not matter for the match; the oldest plain entry wins.
  app.exec("UPDATE collection_items SET notes = 'kept', for_trade = 1 WHERE id = 4");
  app.exec("INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('bolt-m10', 1, 'x')");
  app.ok("collect_card", {{"scryfallId", "bolt-m10"}});
  EXPECT_EQ(app.count("SELECT quantity FROM collection_items WHERE id = 4"), 10);
  EXPECT_EQ(app.fails("collect_card", {{"scryfallId", "no-such-printing"}}),
            "database error: FOREIGN KEY constraint failed");
}

// Copies collected from several processes at once (each its own connection to the same file, as
// parallel `tallowmere invoke collect_card` runs are) all arrive: each waits its turn for the write
// lock instead of failing "database is locked" after its look-up.
TEST(CollectionRecords, CollectingFromManyConnectionsAtOnceLosesNothing) {
  CollectionApp app;
  constexpr int kWriters = 8, kEach = 25;
  const auto failures = write_from_many_connections(app, kWriters, kEach, [](auto& conn) {
    Status st = collect_copies(conn, "bolt-m10", 1, "2026-12-16T00:00:00Z");
    return st.ok() ? std::string() : st.error().display();
  });
  for (const auto& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(app.count("SELECT SUM(quantity) FROM collection_items WHERE scryfall_id = 'bolt-m10'"), kWriters * kEach);
}

// The card detail's adding: copies join the oldest entry of the same printing, condition, finish and
// language (its quantity grows, its price, notes, location and trade flag stay), else they are a new
// entry; without the option every add is a new entry.
TEST(CollectionRecords, JoiningAddsToTheOldestMatchingEntryElseInserts) {
  // Ids out of insertion order, so that "oldest" means the lowest id and not the first row stored.
  const char* seed =
      "INSERT INTO collection_items (id, scryfall_id, quantity, condition, foil, language, purchase_price, notes, "
      "location, for_trade, added_at) VALUES "
      "(7, 'bolt-m10', 1, 'NM', 0, 'en', 1.0, NULL, NULL, 0, 't'),"
      "(3, 'bolt-m10', 1, 'NM', 0, 'en', 1.0, 'kept', 'Box', 1, 't'),"
      "(4, 'bolt-m10', 1, 'LP', 0, 'en', 1.0, NULL, NULL, 0, 't'),"
      "(5, 'bolt-m10', 1, 'NM', 1, 'en', 1.0, NULL, NULL, 0, 't'),"
      "(6, 'bolt-m10', 1, 'NM', 0, 'de', 1.0, NULL, NULL, 0, 't'),"
      "(2, 'opt-xln', 1, 'NM', 0, 'en', 1.0, NULL, NULL, 0, 't')";
  struct Case {
    const char* what;
    Json item;         // besides the quantity and a purchase price of 9.5
    Json join;         // the option as sent (absent when null)
    int64_t quantity;  // as sent
    int64_t joined;    // the entry added to, or 0 for a new entry
    int64_t added;     // the copies that arrive
  };
  const Case cases[] = {
      {"the oldest of two plain entries",
       {{"scryfall_id", "bolt-m10"}, {"condition", "NM"}, {"foil", false}},
       true,
       2,
       3,
       2},
      {"absent members are NM, plain and en", {{"scryfall_id", "bolt-m10"}}, true, 2, 3, 2},
      {"another condition", {{"scryfall_id", "bolt-m10"}, {"condition", "LP"}}, true, 2, 4, 2},
      {"foil", {{"scryfall_id", "bolt-m10"}, {"foil", true}}, true, 2, 5, 2},
      {"another language", {{"scryfall_id", "bolt-m10"}, {"language", "de"}}, true, 2, 6, 2},
      {"no entry in that condition", {{"scryfall_id", "bolt-m10"}, {"condition", "MP"}}, true, 2, 0, 2},
      {"no entry in that condition and finish",
       {{"scryfall_id", "bolt-m10"}, {"condition", "LP"}, {"foil", true}},
       true,
       2,
       0,
       2},
      {"no entry of that printing", {{"scryfall_id", "helix-rav"}}, true, 2, 0, 2},
      {"a quantity below 1 adds one copy", {{"scryfall_id", "bolt-m10"}}, true, 0, 3, 1},
      {"without the option a match is still a new entry", {{"scryfall_id", "bolt-m10"}}, nullptr, 2, 0, 2},
      {"the option off", {{"scryfall_id", "bolt-m10"}}, false, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollectionApp app;
    app.exec(seed);
    Json item = c.item;
    item["quantity"] = c.quantity;
    item["purchase_price"] = 9.5;
    Json args{{"item", item}};
    if (!c.join.is_null()) args["joinMatching"] = c.join;
    const int64_t id = app.ok("add_collection_item", args).get<int64_t>();
    const std::string row = "FROM collection_items WHERE id = " + std::to_string(id);
    if (c.joined != 0) {
      EXPECT_EQ(id, c.joined);
      EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 6);
      EXPECT_EQ(app.count("SELECT quantity " + row), 1 + c.added);
      // What the entry was bought for, and where and how it is kept, stay as they were.
      EXPECT_EQ(app.count("SELECT purchase_price = 1.0 " + row), 1);
      EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items WHERE id = 3 AND notes = 'kept' AND "
                          "location = 'Box' AND for_trade = 1"),
                1);
    } else {
      EXPECT_GT(id, 7);
      EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 7);
      EXPECT_EQ(app.count("SELECT quantity " + row), c.added);
      EXPECT_EQ(app.count("SELECT purchase_price = 9.5 " + row), 1);
    }
    EXPECT_EQ(app.count("SELECT SUM(quantity) FROM collection_items WHERE id <> " + std::to_string(id)),
              c.joined != 0 ? 5 : 6);
  }

  CollectionApp app;
  EXPECT_EQ(app.fails("add_collection_item",
                      {{"item", {{"scryfall_id", "no-such-printing"}, {"quantity", 1}}}, {"joinMatching", true}}),
            "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 0);
}

// Copies joined from several connections at once (the page beside a cloud pull, each with its own
// connection) make one entry: the look-up and the write hold the write lock together, so no two
// writers both miss the entry and insert one each.
TEST(CollectionRecords, JoiningFromManyConnectionsAtOnceMakesOneEntry) {
  CollectionApp app;
  constexpr int kWriters = 8, kEach = 25;
  NewCollectionItem item;
  item.scryfall_id = "bolt-m10";
  item.condition = "LP";
  item.foil = true;
  const auto failures = write_from_many_connections(app, kWriters, kEach, [&item](auto& conn) {
    auto id = add_to_matching_item(conn, item, "2026-12-16T00:00:00Z");
    return id.ok() ? std::string() : id.error().display();
  });
  for (const auto& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 1);
  EXPECT_EQ(app.count("SELECT SUM(quantity) FROM collection_items WHERE condition = 'LP' AND foil = 1"),
            kWriters * kEach);
}

TEST(CollectionRecords, TradeBinderKeepsTheMarkedEntriesOfTheActiveGame) {
  CollectionApp app;
  EXPECT_TRUE(app.ok("trade_binder").empty());
  int64_t opt = app.add("opt-xln");
  app.add("bolt-m10");
  int64_t helix = app.add("helix-rav");
  int64_t pika = app.add("pokemon:base1-58");
  EXPECT_TRUE(app.ok("trade_binder").empty());
  EXPECT_EQ(app.ok("set_collection_trade", {{"ids", {opt, helix, pika}}, {"on", true}}), 3);
  EXPECT_EQ(card_names(app.ok("trade_binder")), (std::vector<std::string>{"Lightning Helix", "Opt"}));
  EXPECT_EQ(app.ok("list_collection").size(), 3u);
}

TEST(CollectionRecords, MalformedRecordsAreRefusedBeforeTheBodyRuns) {
  CollectionApp app;
  const test::Refusal cases[] = {
      {"add_collection_item",
       {{"item", {{"scryfallId", "bolt-m10"}, {"quantity", 1}}}},
       "invalid args `item` for command `add_collection_item`: missing field `scryfall_id`"},
      {"add_collection_item",
       {{"item", {{"scryfall_id", "bolt-m10"}}}},
       "invalid args `item` for command `add_collection_item`: missing field `quantity`"},
      {"add_collection_item",
       {{"item", {{"scryfall_id", "bolt-m10"}, {"quantity", 1.5}}}},
       "invalid args `item` for command `add_collection_item`: invalid type: floating point `1.5`, expected i64"},
      {"add_collection_item",
       {{"item", {{"scryfall_id", "bolt-m10"}, {"quantity", 1}, {"foil", 1}}}},
       "invalid args `item` for command `add_collection_item`: invalid type: integer `1`, expected a boolean"},
      {"add_collection_item",
       {{"item", "bolt-m10"}},
       "invalid args `item` for command `add_collection_item`: invalid type: string \"bolt-m10\", expected struct "
       "NewCollectionItem"},
      {"update_collection_item",
       {{"item", {{"quantity", 2}}}},
       "invalid args `item` for command `update_collection_item`: missing field `id`"},
      {"update_collection_item",
       {{"item", 7}},
       "invalid args `item` for command `update_collection_item`: invalid type: integer `7`, expected struct "
       "UpdateCollectionItem"},
      {"collect_card",
       {{"scryfallId", "bolt-m10"}, {"quantity", 2.5}},
       "invalid args `quantity` for command `collect_card`: invalid type: floating point `2.5`, expected i64"},
      {"remove_collection_item",
       {{"id", "7"}},
       "invalid args `id` for command `remove_collection_item`: invalid type: string \"7\", expected i64"},
      {"add_collection_item",
       {{"item", {{"scryfall_id", "nope"}, {"quantity", 1}}}},
       "database error: FOREIGN KEY constraint failed"},
      {"add_collection_item",
       {{"item", {{"scryfall_id", "bolt-m10"}, {"quantity", 1}}}, {"joinMatching", "yes"}},
       "invalid args `joinMatching` for command `add_collection_item`: invalid type: string \"yes\", expected a "
       "boolean"},
  };
  app.refuses(cases);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 0);

  app.poison_lock();
  EXPECT_EQ(app.fails("list_collection"), "state is locked or unavailable");
}

}  // namespace
}  // namespace tcg
