// Sealed products: the catalogue refresh against a loopback tcgcsv service, and the user's sealed items
// with the catalogue search.
#include "import/sources/sealed_products.hpp"

#include <gtest/gtest.h>

#include "collection/tcgcsv_docs.hpp"
#include "core/games.hpp"

namespace tcg {
namespace {

using test::sealed_product;
using test::tcgcsv_group;
using test::tcgcsv_results;

// Each test sets up documents on the loopback service, runs the job through `refresh`, then
// compares the sealed_products table, the progress lines and the request counts. The service and
// the app live in `f`, so a second `refresh` within one test meets the rows that the first one
// stored.
struct SealedRefresh : ::testing::Test {
  test::TcgcsvFixture f;

  // Runs the job in the calling thread with a clock frozen at the fixed time plus `day` whole
  // days. Two runs in one test can therefore be told apart by their updated_at: day 1 is stored
  // exactly 24 hours after day 0.
  Result<SealedRefreshSummary> refresh(const std::string& game, int day = 0) {
    return run_sealed_sync_job(f.app.state(), f.app.handle(), game, f.base(),
                               [day] { return test::fixed_now() + std::chrono::hours(24 * day); });
  }
  // "name|group_id|group_name|market_price" of one product, "none" without a row.
  std::string product(int64_t id) {
    // In SQLite a NULL operand makes the whole `||` chain NULL, so the nullable columns pass
    // through IFNULL and show up as the text NULL. A price is rendered as SQLite prints a real
    // number, which is why 300 reads "300.0" in the expectations.
    return f
        .text(
            "SELECT name || '|' || group_id || '|' || IFNULL(group_name, 'NULL') || '|' || "
            "IFNULL(market_price, 'NULL') FROM sealed_products WHERE product_id = " +
            std::to_string(id))
        .value_or("none");
  }
};

TEST_F(SealedRefresh, StoresTheSealedProductsOfTheSamplesTwice) {
  test::serve_tcgcsv_samples(f.server, "/tcgplayer");
  auto first = refresh("pokemon");
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_EQ(first->products, 15u);  // Jungle 6, Surging Sparks 9, Best of Promos none
  // The opening line carries 0/0 because the number of groups is not known until the groups
  // document has arrived.
  std::vector<std::string> expected = {"index 0/0 Contacting tcgcsv (sealed products)…"};
  // One line for each of the ten groups, failed ones included. The counter holds the groups
  // already finished while the text names the one being read, so i = 0 gives "import 0/10 …
  // (1/10)" and the last line is "import 9/10 … (10/10)".
  for (int i = 0; i < 10; ++i) {
    expected.push_back("import " + std::to_string(i) + "/10 Reading sealed products… (" + std::to_string(i + 1) +
                       "/10)");
  }
  // The closing line switches its unit from groups to stored products, hence 15/15 and not 10/10.
  expected.push_back("done 15/15 Synced 15 sealed products");
  EXPECT_EQ(f.progress(), expected);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sealed_products WHERE game = 'pokemon'"), 15);
  EXPECT_EQ(product(138128), "Jungle Booster Pack [1st Edition]|635|Jungle|360.28");
  EXPECT_EQ(product(107598), "Jungle Booster Box [1st Edition]|635|Jungle|27999.5");  // mid price
  // A product without a usable price is still stored, with NULL instead of zero.
  EXPECT_EQ(product(107599), "Jungle Booster Box [Unlimited Edition]|635|Jungle|NULL");
  EXPECT_EQ(product(565604), "Surging Sparks Booster Pack|23651|SV08: Surging Sparks|6.26");
  EXPECT_EQ(product(45120), "none");  // a card
  EXPECT_EQ(f.requests("/3/1455/prices"), 1);
  EXPECT_EQ(f.requests("/3/24325/prices"), 0);  // its products failed: no prices request

  // The second run replaces prices and times; the reply counts its own products only.
  f.serve("/3/635/prices", tcgcsv_results({test::price_row(138128, 300.0)}));
  // The clock moves on by one day, so rows written by this run differ in updated_at from those of
  // the first.
  auto second = refresh("pokemon", 1);
  ASSERT_TRUE(second.ok()) << second.error().display();
  EXPECT_EQ(second->products, 15u);
  // Rows are keyed by product id: the second run updates the 15 rows in place and does not add
  // another 15.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sealed_products"), 15);
  EXPECT_EQ(product(138128), "Jungle Booster Pack [1st Edition]|635|Jungle|300.0");
  // A prices document that was read and lacks a product clears its price. This differs from a
  // prices document that could not be read, which leaves the stored price alone.
  EXPECT_EQ(product(138129), "Jungle Booster Pack [Unlimited Edition]|635|Jungle|NULL");  // absent from the prices
  // The full 15 show that even rows whose name and price did not change get the time of the latest
  // run.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sealed_products WHERE updated_at = '2025-03-05T05:06:07.250+00:00'"), 15);
}

// Every document is read before the one short write: while the last one is on its way, the interface's
// connection writes at once.
TEST_F(SealedRefresh, TheInterfaceWritesWhileASyncDownloads) {
  test::serve_tcgcsv_samples(f.server, "/tcgplayer");
  // SQLite allows one writer at a time, so if the job held a write transaction open while waiting
  // for this reply, the interface's write would have to wait for the download too.
  auto summary = f.refresh_while_the_interface_writes("/3/635/prices", [&] { return refresh("pokemon"); });
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(summary->products, 15u);
}

TEST_F(SealedRefresh, WhatCountsAsSealed) {
  f.serve("/3/groups", tcgcsv_results({tcgcsv_group(1, "Group One"), tcgcsv_group(2, "Group Two")}));
  // An entry named exactly "Number" in the extendedData list marks a card, wherever it stands and
  // whatever the type of its value, so 10 is dropped. The lowercase "number" of 13 does not count,
  // and a missing, empty or non-list extendedData leaves a product sealed. A product needs a
  // whole, positive id within 32 bits; the last four entries fail that and are skipped.
  f.serve("/3/1/products", Json::parse(R"({"results": [
    {"productId": 10, "name": "Number last", "extendedData": [{"name": "Rarity", "value": "R"}, {"name": "Number", "value": 5}]},
    {"productId": 11, "name": "No extended data"},
    {"productId": 12, "name": "Empty extended data", "extendedData": []},
    {"productId": 13, "name": 42, "extendedData": [{"name": "number", "value": "1"}]},
    {"productId": 14, "name": "Extended data not a list", "extendedData": {"name": "Number"}},
    {"productId": -15, "name": "Negative id"},
    {"productId": 4294967312, "name": "Id beyond 32 bits"},
    {"productId": 16.5, "name": "Fractional id"},
    {"name": "No id"}]})"));
  // The price for 16 is a trap: 4294967312 is 2^32 + 16, so an id cut to 32 bits would land on 16
  // and pick up 99.0.
  f.serve("/3/1/prices", tcgcsv_results({test::price_row(11, 4.5), test::price_row(16, 99.0)}));
  f.serve("/3/2/products", tcgcsv_results({sealed_product(11, "Listed twice")}));
  f.serve("/3/2/prices", tcgcsv_results(Json::array()));
  auto summary = refresh("pokemon");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // Counts writes, not distinct products: 11, 12, 13 and 14 from group 1 plus 11 again from group
  // 2 make 5, while the table ends up with 4 rows.
  EXPECT_EQ(summary->products, 5u);
  EXPECT_EQ(product(10), "none");
  // Listed again by group 2: its second write wins, except for the group id it was first stored with.
  EXPECT_EQ(product(11), "Listed twice|1|Group Two|NULL");
  EXPECT_EQ(product(12), "Empty extended data|1|Group One|NULL");
  // A name that is not a string is stored as the empty text; the product itself is kept.
  EXPECT_EQ(product(13), "|1|Group One|NULL");
  EXPECT_EQ(product(14), "Extended data not a list|1|Group One|NULL");
  EXPECT_EQ(product(16), "none");  // 4294967312 is skipped, not truncated onto product 16
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sealed_products"), 4);
}

// The first run stores three priced products. The second renames one, adds one, loses the prices
// of group 1 and no longer lists the product of group 2, so each kind of row shows what is kept
// and what is overwritten.
TEST_F(SealedRefresh, AFailedPricesDocumentKeepsTheStoredPrices) {
  f.serve("/3/groups", tcgcsv_results({tcgcsv_group(1, "One"), tcgcsv_group(2, "Two")}));
  f.serve("/3/1/products", tcgcsv_results({sealed_product(11, "Box"), sealed_product(12, "Pack")}));
  f.serve("/3/1/prices", tcgcsv_results({test::price_row(11, 100.0), test::price_row(12, 4.0)}));
  f.serve("/3/2/products", tcgcsv_results({sealed_product(21, "Tin")}));
  f.serve("/3/2/prices", tcgcsv_results({test::price_row(21, 20.0)}));
  ASSERT_TRUE(refresh("pokemon").ok());

  f.serve("/3/1/products", tcgcsv_results({sealed_product(11, "Box (renamed)"), sealed_product(12, "Pack"),
                                           sealed_product(13, "New deck")}));
  f.fail("/3/1/prices", 404);
  // An object without "results" reads as a group with no products, not as a failure of the run.
  f.serve("/3/2/products", Json::object());  // Tin no longer listed
  auto again = refresh("pokemon", 1);
  ASSERT_TRUE(again.ok()) << again.error().display();
  // Products 11, 12 and 13 of group 1; the stored Tin is not counted, since this run did not write
  // it.
  EXPECT_EQ(again->products, 3u);
  EXPECT_EQ(product(11), "Box (renamed)|1|One|100.0");  // renamed, price kept
  EXPECT_EQ(product(12), "Pack|1|One|4.0");
  // With no earlier price to keep and none delivered, a new product starts at NULL.
  EXPECT_EQ(product(13), "New deck|1|One|NULL");
  EXPECT_EQ(product(21), "Tin|2|Two|20.0");  // gone from the service: untouched
  // Still the time of day 0, which proves that the row was not rewritten with equal values.
  EXPECT_EQ(f.text("SELECT updated_at FROM sealed_products WHERE product_id = 21"), test::kFixedNowText);
}

// One group failing does not fail the run. It fails when the groups document, all products
// requests or all prices requests fail, and then nothing is stored.
TEST_F(SealedRefresh, Failures) {
  f.serve("/3/groups", tcgcsv_results({tcgcsv_group(1, "One"), tcgcsv_group(2, "Two")}));
  f.serve("/3/1/products", tcgcsv_results({sealed_product(11, "Box")}));
  f.serve("/3/1/prices", tcgcsv_results({test::price_row(11, 100.0)}));
  f.fail("/3/2/products", 500);
  auto one_failed = refresh("pokemon");
  ASSERT_TRUE(one_failed.ok()) << one_failed.error().display();
  EXPECT_EQ(one_failed->products, 1u);
  const auto lines = f.progress();
  // Index 0 is the contact line and index 1 the line of group 1, so index 2 belongs to the failed
  // group.
  EXPECT_EQ(lines[2], "import 1/2 Reading sealed products… (2/2)");  // still reported for the failed group
  EXPECT_EQ(f.requests("/3/2/prices"), 0);

  const std::string base = f.base();
  struct Case {
    const char* what;
    // These come on top of the 500 for the products of group 2, which stays in force from above.
    // One more failing path is therefore enough to make every products request fail.
    std::vector<std::pair<std::string, int>> failing;
    std::string error;
  };
  // With all products requests failing, the error is that of the group listed first, here group 2
  // with its 500, and not the 404 of group 1. In the last case group 1 is the only one whose
  // prices are requested, so its 503 alone means that no prices could be read.
  const Case cases[] = {
      {"the groups document",
       {{"/3/groups", 502}},
       "invalid input: tcgcsv request failed: HTTP status 502 for url (" + base + "/3/groups)"},
      {"every products request",
       {{"/3/1/products", 404}},
       "invalid input: tcgcsv request failed: HTTP status 500 for url (" + base + "/3/2/products)"},
      {"every prices request",
       {{"/3/1/prices", 503}},
       "invalid input: tcgcsv request failed: HTTP status 503 for url (" + base + "/3/1/prices)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from an empty table, so that the zero count below means this run stored nothing.
    f.exec("DELETE FROM sealed_products");
    // Serving the documents again lifts the failures of the previous case, and the groups come in
    // reverse order so that the first listed is not the one with the lowest id. The failures of
    // this case must be set after these calls, or the served documents would replace them.
    f.serve("/3/groups", tcgcsv_results({tcgcsv_group(2, "Two"), tcgcsv_group(1, "One")}));
    f.serve("/3/1/products", tcgcsv_results({sealed_product(11, "Box")}));
    f.serve("/3/1/prices", tcgcsv_results({test::price_row(11, 100.0)}));
    for (const auto& [path, status] : c.failing) f.fail(path, status);
    // Reading the progress also empties it; the result is dropped so that the check below sees the
    // lines of this run alone.
    f.progress();
    auto result = refresh("pokemon");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), c.error);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM sealed_products"), 0);
    // `rfind` with position 0 tests only the start of the line: a failed run must not report
    // itself as done.
    for (const auto& line : f.progress()) EXPECT_NE(line.rfind("done", 0), 0u) << line;
  }
}

TEST_F(SealedRefresh, GamesAndAnEmptyCatalogue) {
  // Documents for mtg lie under /1, those for pokemon under /3. An empty list of groups is a valid
  // answer and gives a successful run with zero products.
  f.serve("/1/groups", tcgcsv_results(Json::array()));
  auto magic = refresh("mtg");
  ASSERT_TRUE(magic.ok()) << magic.error().display();
  EXPECT_EQ(magic->products, 0u);
  EXPECT_EQ(f.progress(), (std::vector<std::string>{"index 0/0 Contacting tcgcsv (sealed products)…",
                                                    "done 0/0 Synced 0 sealed products"}));
  // Game names are matched by case, so "MTG" is refused although "mtg" is supported. The request
  // count below is still the one of the run above.
  EXPECT_EQ(f.app.fails("sync_sealed_products", {{"game", "MTG"}}),
            "invalid input: Sealed pricing isn't supported for MTG.");
  EXPECT_EQ(f.requests("/1/groups"), 1);
}

// ---- sealed items ----

struct SealedItems : ::testing::Test {
  test::TestApp app;
  // The lock ends with the helper, which leaves the connection free for the next command.
  void exec(const std::string& sql) {
    auto db = app.state().db.lock();
    ASSERT_TRUE((*db)->exec(sql).ok()) << sql;
  }
  void set_game(const std::string& game) {
    auto db = app.state().db.lock();
    ASSERT_TRUE(store_active_game(**db, game).ok());
  }
  // Returns the id of the new row, which the command gives as its reply.
  int64_t add(Json item) { return app.ok("add_sealed_item", {{"item", std::move(item)}}).get<int64_t>(); }
  std::vector<std::string> names(const Json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.at("name").get<std::string>());
    return out;
  }
};

TEST_F(SealedItems, AddListAndDelete) {
  exec(
      "INSERT INTO sealed_products (product_id, game, group_id, name, group_name, market_price) VALUES "
      "(500, 'mtg', 1, 'Booster Box', 'Set', 129.99), (501, 'pokemon', 2, 'Tin', NULL, NULL)");
  struct Case {
    int64_t given;
    int64_t stored;
  };
  // Quantities below 1 are raised to 1 and not refused: 0 and -3 are both stored as 1, while 5
  // stays 5.
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{5, 5}}) {
    const int64_t id = add({{"name", "Q" + std::to_string(c.given)}, {"quantity", c.given}});
    auto db = app.state().db.lock();
    EXPECT_EQ(*db::query_int(**db, "SELECT quantity FROM sealed_items WHERE id = " + std::to_string(id)), c.stored);
  }
  const int64_t linked = add({{"product_id", 500},
                              {"name", "My box"},
                              {"set_name", "Set"},
                              {"quantity", 2},
                              {"purchase_price", 100},
                              {"acquired_at", "2024-12-24"},
                              {"notes", "gift"}});
  // An item may also come as an array, its fields by position: product id, name, set name,
  // quantity, purchase price, acquisition date, notes.
  const int64_t by_array = add(Json::parse(R"([501, "Tin", null, 1, 12.5, null, null])"));
  Json list = app.ok("list_sealed_items");
  // Newest first: the six items were added with rising ids, so Q0 with id 1 comes last.
  EXPECT_EQ(names(list), (std::vector<std::string>{"Tin", "My box", "Q5", "Q1", "Q-3", "Q0"}));
  // The market price is not part of the item; it is looked up in the catalogue through product_id.
  // The whole number 100 comes back as 100.0.
  EXPECT_EQ(list[1], Json::parse(R"({"id": )" + std::to_string(linked) + R"(, "product_id": 500, "name": "My box",
    "set_name": "Set", "quantity": 2, "purchase_price": 100.0, "market_price": 129.99, "acquired_at": "2024-12-24",
    "notes": "gift"})"));
  EXPECT_EQ(list[0]["market_price"], nullptr);  // the product has no price (and is of another game)
  EXPECT_EQ(list[5], Json::parse(R"({"id": 1, "product_id": null, "name": "Q0", "set_name": null, "quantity": 1,
    "purchase_price": null, "market_price": null, "acquired_at": null, "notes": null})"));
  EXPECT_EQ(app.ok("list_sealed_items")[1]["id"], linked);

  // A new catalogue price shows at the next listing.
  exec("UPDATE sealed_products SET market_price = 150 WHERE product_id = 500");
  EXPECT_EQ(app.ok("list_sealed_items")[1]["market_price"], 150.0);

  // Items belong to the game that was active; deleting works across games and for unknown ids.
  set_game("pokemon");
  // Tin is linked to a pokemon product yet missing here, because the game active when it was added
  // decides, not that of its product.
  EXPECT_TRUE(app.ok("list_sealed_items").empty());
  EXPECT_EQ(app.ok("delete_sealed_item", {{"id", by_array}}), nullptr);
  EXPECT_EQ(app.ok("delete_sealed_item", {{"id", 99999}}), nullptr);
  set_game("mtg");
  EXPECT_EQ(names(app.ok("list_sealed_items")), (std::vector<std::string>{"My box", "Q5", "Q1", "Q-3", "Q0"}));
  auto db = app.state().db.lock();
  // Only the delete that removed a row leaves a tombstone; the unknown id 99999 adds none.
  EXPECT_EQ(*db::query_int(**db, "SELECT COUNT(*) FROM sync_tombstones WHERE table_name = 'sealed_items'"), 1);
}

TEST_F(SealedItems, RefusedItems) {
  struct Case {
    const char* item;
    const char* error;
  };
  // Only name and quantity are required in the object form, whereas the array form needs all seven
  // elements, with null for those left out.
  const Case cases[] = {
      {R"({"quantity": 1})", "missing field `name`"},
      {R"({"name": "Box"})", "missing field `quantity`"},
      {R"({"name": "Box", "quantity": 1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"name": 7, "quantity": 1})", "invalid type: integer `7`, expected a string"},
      {R"([null, "Box", null, 1])", "invalid length 4, expected struct NewSealedItem with 7 elements"},
      {R"("Box")", "invalid type: string \"Box\", expected struct NewSealedItem"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app.fails("add_sealed_item", {{"item", Json::parse(c.item)}}),
              std::string("invalid args `item` for command `add_sealed_item`: ") + c.error)
        << c.item;
  }
  // A refused item must leave no row behind.
  auto db = app.state().db.lock();
  EXPECT_EQ(*db::query_int(**db, "SELECT COUNT(*) FROM sealed_items"), 0);
}

TEST_F(SealedItems, CatalogueSearch) {
  exec(R"(INSERT INTO sealed_products (product_id, game, group_id, name, market_price) VALUES
    (1, 'mtg', 1, 'booster box', NULL), (2, 'mtg', 1, 'Booster Box', 90), (3, 'mtg', 1, 'Zendikar Booster Pack', 4),
    (4, 'mtg', 1, 'Bundle 100% foil', 30), (5, 'mtg', 1, 'Fat Pack', NULL), (6, 'pokemon', 1, 'Booster Box', 150))");
  // With the five mtg rows above this makes 265 matches for an open search, more than both the
  // default and the largest limit.
  for (int i = 0; i < 260; ++i) {
    exec("INSERT INTO sealed_products (product_id, game, group_id, name) VALUES (" + std::to_string(1000 + i) +
         ", 'mtg', 2, 'Filler " + std::to_string(i) + "')");
  }
  auto search = [&](Json args) { return names(app.ok("search_sealed_products", std::move(args))); };
  // The query is trimmed and matched without regard to case. Priced products come before unpriced
  // ones, so the lowercase "booster box" is last, and the pokemon row is left out because mtg is
  // the active game.
  EXPECT_EQ(search({{"query", "  BOOSTER  "}}),
            (std::vector<std::string>{"Booster Box", "Zendikar Booster Pack", "booster box"}));
  // Percent signs and underscores typed by the user act as wildcards.
  EXPECT_EQ(search({{"query", "bundle%foil"}}), (std::vector<std::string>{"Bundle 100% foil"}));
  EXPECT_EQ(search({{"query", "fat_pack"}}), (std::vector<std::string>{"Fat Pack"}));
  EXPECT_EQ(search({{"query", "%"}, {"limit", 2}}), (std::vector<std::string>{"Booster Box", "Bundle 100% foil"}));
  // A null limit counts as no limit given. Fat Pack would come first by name but has no price.
  EXPECT_EQ(search({{"query", "pack"}, {"limit", nullptr}}),
            (std::vector<std::string>{"Zendikar Booster Pack", "Fat Pack"}));
  // Without a limit 50 of the 265 rows are returned; the 500 asked for below is cut to 200.
  EXPECT_EQ(search({{"query", ""}}).size(), 50u);
  EXPECT_EQ(search({{"query", " "}, {"limit", 500}}).size(), 200u);
  // Zero is taken literally and does not fall back to the default.
  EXPECT_TRUE(search({{"query", "box"}, {"limit", 0}}).empty());
  EXPECT_EQ(app.fails("search_sealed_products", {{"query", "box"}, {"limit", -1}}),
            "invalid args `limit` for command `search_sealed_products`: invalid value: integer `-1`, expected u32");
  const Json hit = app.ok("search_sealed_products", {{"query", "zendikar"}})[0];
  EXPECT_EQ(hit, Json::parse(R"({"product_id": 3, "group_id": 1, "name": "Zendikar Booster Pack", "group_name": null,
                                 "market_price": 4.0})"));
}

}  // namespace
}  // namespace tcg
