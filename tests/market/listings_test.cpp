// Listings and the storefront through the real command table.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "market/market_app.hpp"

namespace tcg {
namespace {

using test::keys_of;
using test::MarketApp;

// Creates a listing from each set of members and compares the whole stored row as one text, so a
// wrong default in one column shows up beside the others.
TEST(MarketListings, DraftsTakeTheirDefaults) {
  struct Case {
    const char* what;
    Json listing;
    std::string stored;  // condition foil price quantity status language seller store
  };
  // A member given as null counts as absent, and a quantity below 1 is stored as 1. The condition
  // is kept as given, an unknown member is ignored, and prices of 0 or below are accepted.
  const Case cases[] = {
      {"only the required members", {{"scryfall_id", "bolt-m10"}, {"price", 2.5}}, "NM 0 2.5 1 draft en - -"},
      {"quantity 0", {{"scryfall_id", "bolt-m10"}, {"price", 1}, {"quantity", 0}}, "NM 0 1.0 1 draft en - -"},
      {"negative quantity", {{"scryfall_id", "bolt-m10"}, {"price", 1}, {"quantity", -3}}, "NM 0 1.0 1 draft en - -"},
      {"quantity 5", {{"scryfall_id", "bolt-m10"}, {"price", 1}, {"quantity", 5}}, "NM 0 1.0 5 draft en - -"},
      {"null members",
       {{"scryfall_id", "bolt-m10"}, {"price", 1}, {"condition", nullptr}, {"foil", nullptr}, {"quantity", nullptr}},
       "NM 0 1.0 1 draft en - -"},
      {"any condition text, foil",
       {{"scryfall_id", "bolt-m10"}, {"price", 1}, {"condition", "XYZ"}, {"foil", true}},
       "XYZ 1 1.0 1 draft en - -"},
      {"price 0, unknown member",
       {{"scryfall_id", "bolt-m10"}, {"price", 0}, {"colour", "red"}},
       "NM 0 0.0 1 draft en - -"},
      {"negative price", {{"scryfall_id", "bolt-m10"}, {"price", -0.5}}, "NM 0 -0.5 1 draft en - -"},
      {"the largest price", {{"scryfall_id", "bolt-m10"}, {"price", 1000000}}, "NM 0 1000000.0 1 draft en - -"},
  };
  // One app serves all the cases; each row is looked up by the id its own create_listing returned.
  MarketApp app;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t id = app.ok("create_listing", Json{{"listing", c.listing}}).get<int64_t>();
    // COALESCE is needed because joining a null with || makes the whole text null in SQLite. The
    // price goes through printf, so 1 reads as 1.0.
    EXPECT_EQ(
        app.text(
            "SELECT condition || ' ' || foil || ' ' || printf('%.1f', price) || ' ' || quantity || ' ' || status || ' "
            "' || "
            "language || ' ' || COALESCE(seller_id, '-') || ' ' || COALESCE(store_id, '-') FROM marketplace_listings "
            "WHERE id = " +
            std::to_string(id)),
        c.stored);
  }
}

// Refusals come from three places: decoding the arguments, the bounds on the price, and the
// database's foreign key. All of them must leave the table empty.
TEST(MarketListings, RefusalsStoreNothing) {
  struct Case {
    const char* what;
    // The arguments of the whole command rather than just the listing, so that a case can leave
    // the listing out.
    Json args;
    std::string error;
  };
  // The shared start of the errors raised while decoding; the price bounds and the database report
  // under prefixes of their own.
  const std::string bad = "invalid args `listing` for command `create_listing`: ";
  // The bound is tight: 1,000,000 itself is stored by the test above, and 1,000,000.01 is refused
  // here. Infinity has its own message, different from that of a finite price that is too large.
  const Case cases[] = {
      {"no price", {{"listing", {{"scryfall_id", "bolt-m10"}}}}, bad + "missing field `price`"},
      {"no printing", {{"listing", {{"price", 1}}}}, bad + "missing field `scryfall_id`"},
      {"null price",
       {{"listing", {{"scryfall_id", "bolt-m10"}, {"price", nullptr}}}},
       bad + "invalid type: null, expected f64"},
      {"fractional quantity",
       {{"listing", {{"scryfall_id", "bolt-m10"}, {"price", 1}, {"quantity", 1.5}}}},
       bad + "invalid type: floating point `1.5`, expected i64"},
      {"price as text",
       {{"listing", {{"scryfall_id", "bolt-m10"}, {"price", "1"}}}},
       bad + "invalid type: string \"1\", expected f64"},
      {"not an object",
       {{"listing", Json::array({"bolt-m10", 1})}},
       bad + "invalid type: sequence, expected struct NewListing"},
      {"no listing", Json::object(), bad + "command create_listing missing required key listing"},
      {"infinite price",
       {{"listing", {{"scryfall_id", "bolt-m10"}, {"price", INFINITY}}}},
       "invalid input: listing price must be a finite number"},
      {"price 1e308",
       {{"listing", {{"scryfall_id", "bolt-m10"}, {"price", 1e308}}}},
       "invalid input: listing price must be at most 1,000,000"},
      {"a cent above the bound",
       {{"listing", {{"scryfall_id", "bolt-m10"}, {"price", 1000000.01}}}},
       "invalid input: listing price must be at most 1,000,000"},
      {"price -1e308",
       {{"listing", {{"scryfall_id", "bolt-m10"}, {"price", -1e308}}}},
       "invalid input: listing price must be at least -1,000,000"},
      {"printing not in the catalogue",
       {{"listing", {{"scryfall_id", "nope"}, {"price", 1}}}},
       "database error: FOREIGN KEY constraint failed"},
  };
  MarketApp app;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(app.fails("create_listing", c.args), c.error);
  }
  // Checked once after the loop, since a row stored by one of the refused cases would still be
  // there.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM marketplace_listings"), 0);
  // A number does not stand in for a boolean. No listing has id 1, but the argument error comes
  // before that could matter.
  EXPECT_EQ(app.fails("publish_listing", Json{{"id", 1}, {"active", 1}}),
            "invalid args `active` for command `publish_listing`: invalid type: integer `1`, expected a boolean");
}

// Builds one listing for each reason to be shown or hidden, then compares the storefront, which
// filters, with list_listings, which does not.
TEST(MarketListings, StorefrontShowsActiveListingsWithStockNewestFirst) {
  MarketApp app;
  const int64_t draft = app.listing("opt-xln", 0.1, 1, false);
  // Created after the draft but backdated by the next statement, so it must come last in both
  // lists. Sorting by id would put the draft there instead.
  const int64_t bolt = app.listing("bolt-m10", 2.5, 2);
  app.exec("UPDATE marketplace_listings SET created_at = '2025-01-01T00:00:00+00:00' WHERE id = " +
           std::to_string(bolt));
  const int64_t empty = app.listing("helix-rav", 1.25, 1);
  app.sell_out(empty);
  const int64_t helix = app.listing("helix-rav", 1.25, 3);
  // A printing that left the catalogue still lists, without its card columns.
  app.exec("INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('gone', 'o-opt', 'Gone');");
  // The listing can only be created while its printing exists, because of the foreign key, so the
  // printing is inserted first and deleted afterwards.
  const int64_t gone = app.listing("gone", 4, 1);
  // With foreign keys on, the delete would be refused or would reach the listing that refers to
  // the printing.
  app.exec(
      "PRAGMA foreign_keys = OFF; DELETE FROM card_printings WHERE scryfall_id = 'gone'; PRAGMA foreign_keys = ON;");
  // Seeded last, so that the demo listings are newer than all the others.
  app.ok("seed_demo_marketplace");

  Json front = app.ok("storefront_listings");
  std::vector<int64_t> ids;
  std::map<int64_t, Json> by_id;
  for (const Json& l : front) {
    ids.push_back(l["id"].get<int64_t>());
    by_id[l["id"].get<int64_t>()] = l;
  }
  // The demo listings are the newest; then the user's in reverse order of creation.
  ASSERT_GE(ids.size(), 4u);
  // The size assertion above makes stepping back three from the end valid, and asking for four
  // also proves that at least one demo listing is present.
  const std::vector<int64_t> own(ids.end() - 3, ids.end());
  EXPECT_EQ(own, (std::vector<int64_t>{gone, helix, bolt}));
  // Neither the draft nor the listing without stock appears.
  EXPECT_EQ(by_id.count(draft) + by_id.count(empty), 0u);
  for (const Json& l : front) EXPECT_GE(l["quantity"].get<int64_t>(), 1);
  // A listing without a seller profile shows this fixed name; a demo listing shows the business
  // name of its seller.
  EXPECT_EQ(by_id[bolt]["seller"], "Local Seller");
  EXPECT_EQ(front[0]["seller"], "The Kilnworth Emporium");
  EXPECT_EQ(keys_of(front[0]), (std::vector<std::string>{"id", "scryfall_id", "card_name", "image_small", "set_code",
                                                         "condition", "foil", "price", "quantity", "seller"}));
  EXPECT_EQ(by_id[helix]["card_name"], "Lightning Helix");
  EXPECT_EQ(by_id[helix]["image_small"], "https://img.example/small/helix-rav.jpg");
  EXPECT_EQ(by_id[helix]["set_code"], "RAV");
  // The card columns are null rather than missing, and the listing itself is not dropped.
  EXPECT_TRUE(by_id[gone]["card_name"].is_null() && by_id[gone]["image_small"].is_null() &&
              by_id[gone]["set_code"].is_null());

  // Every listing, drafts and demo listings too, newest first.
  Json all = app.ok("list_listings");
  // The two extra entries are the draft and the sold-out listing that the storefront leaves out.
  EXPECT_EQ(all.size(), ids.size() + 2);
  EXPECT_EQ(all.back()["id"], bolt);
  EXPECT_EQ(keys_of(all[0]), (std::vector<std::string>{"id", "scryfall_id", "card_name", "condition", "foil",
                                                       "language", "price", "quantity", "status", "created_at"}));
  EXPECT_EQ(app.ok("marketplace_overview")["listings"], all.size());
}

// Follows one listing with a single copy from draft through sale to deletion, checking its status
// and its place on the storefront separately.
TEST(MarketListings, PublishingDeletingAndSoldListings) {
  MarketApp app;
  const int64_t id = app.listing("bolt-m10", 2.5, 1, false);
  // Asks the storefront again on each call, so it can be used after every change of status.
  const auto on_front = [&] {
    for (const Json& l : app.ok("storefront_listings"))
      if (l["id"] == id) return true;
    return false;
  };
  EXPECT_FALSE(on_front());
  app.ok("publish_listing", Json{{"id", id}, {"active", true}});
  EXPECT_TRUE(on_front());
  app.ok("publish_listing", Json{{"id", id}, {"active", false}});
  EXPECT_EQ(app.text("SELECT status FROM marketplace_listings"), "draft");
  EXPECT_FALSE(on_front());

  // Sold out by checkout, published again: active, but off the storefront while it has no stock.
  app.ok("publish_listing", Json{{"id", id}, {"active", true}});
  app.add(id, 1);
  // Buys the only copy, which takes the stock to 0 and turns the status to sold.
  app.ok("checkout");
  EXPECT_EQ(app.text("SELECT status || ' ' || quantity FROM marketplace_listings"), "sold 0");
  // Publishing sets the status without looking at the stock, so it is the storefront's own stock
  // filter that keeps the listing off.
  app.ok("publish_listing", Json{{"id", id}, {"active", true}});
  EXPECT_EQ(app.text("SELECT status FROM marketplace_listings"), "active");
  EXPECT_FALSE(on_front());

  // Unknown ids change nothing and are no error.
  app.ok("publish_listing", Json{{"id", 999}, {"active", false}});
  app.ok("delete_listing", Json{{"id", 999}});
  // Deleting works although an order was made from this listing; the check below shows that the
  // order line is kept.
  app.ok("delete_listing", Json{{"id", id}});
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM marketplace_listings"), 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM order_items"), 1);
}

// The time is compared by its shape only, since the value is that of the run.
TEST(MarketListings, TimestampsAreUtcTextWithTheOffset) {
  MarketApp app;
  app.listing("bolt-m10", 1);
  const std::string at = app.ok("list_listings")[0]["created_at"].get<std::string>();
  // The fraction is absent or has exactly 3, 6 or 9 digits, and the offset is written out:
  // 2025-01-01T00:00:00+00:00 matches, and the same time ending in Z does not.
  EXPECT_TRUE(std::regex_match(at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << at;
}

// First checks the commands that work without a user, then runs those that need one, with get_cart
// both first and last to show that the user is reused.
TEST(MarketAccounts, TheLocalUserIsMadeOnceOnFirstNeed) {
  MarketApp app;
  EXPECT_EQ(app.ok("marketplace_overview"),
            (Json{{"users", 0}, {"sellers", 0}, {"stores", 0}, {"listings", 0}, {"orders", 0}, {"messages", 0}}));
  app.listing("bolt-m10", 1);
  app.ok("storefront_listings");
  // Creating, publishing and browsing listings make no user.
  EXPECT_EQ(app.ok("marketplace_overview")["users"], 0);
  for (const char* command : {"get_cart", "clear_cart", "unread_message_count", "list_conversations", "get_cart"})
    app.ok(command);
  // No user has id 5; asking for the thread is still no error and does not create that user.
  app.ok("get_thread", Json{{"otherUserId", 5}});
  // group_concat joins all the users into one text, so a second one would show up in it.
  EXPECT_EQ(app.text("SELECT group_concat(username || '/' || display_name) FROM marketplace_users"), "local/You");
}

}  // namespace
}  // namespace tcg
