// The cart and checkout through the real command table: caps, totals, stock, and rollbacks.
#include <gtest/gtest.h>

#include <limits>

#include "market/market_app.hpp"

namespace tcg {
namespace {

using test::keys_of;
using test::MarketApp;

// Added to a held quantity of 1 this exceeds int64_t, so the cases that use it pass only if the
// cap is applied without first forming the plain sum.
constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

// Each case lists one printing with the given stock, replays its adds in order, then reads the
// result twice: through get_cart and straight from the cart_items table.
TEST(MarketCart, QuantitiesStayWithinTheStock) {
  struct Case {
    const char* what;
    int64_t stock;
    std::vector<int64_t> adds;
    // The quantity expected after all the adds. With one line in the cart it is also the expected
    // item_count.
    int64_t held;
  };
  // A request below 1 counts as one copy, and the sum stops at the stock. "2 then 2 of 3" asks for
  // 4 and holds 3; "1 then 0" holds 1 + 1 = 2.
  const Case cases[] = {
      {"2 then 2 of 3", 3, {2, 2}, 3},
      {"0 adds one", 3, {0}, 1},
      {"negative adds one", 3, {-4}, 1},
      {"1 then 0", 3, {1, 0}, 2},
      {"more than the stock", 4, {9}, 4},
      {"a huge request after one", 5, {1, kHuge}, 5},
      {"two huge requests", 5, {kHuge, kHuge}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new app for each case, so no line or stock carries over from the case before.
    MarketApp app;
    const int64_t id = app.listing("bolt-m10", 2.5, c.stock);
    for (int64_t q : c.adds) app.add(id, q);
    Json cart = app.cart();
    // An assertion rather than an expectation, because the checks below index the first line.
    ASSERT_EQ(cart["lines"].size(), 1u);
    EXPECT_EQ(cart["lines"][0]["quantity"], c.held);
    EXPECT_EQ(cart["item_count"], c.held);
    // Repeated adds of one listing must grow its row. A second row would let the two together
    // exceed the stock.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM cart_items"), 1);
  }
}

// Covers what add_to_cart refuses, then how update_cart_item sets, caps and removes a line. The
// steps share one app and build on each other, so their order matters.
TEST(MarketCart, RefusalsAndStepperEdits) {
  MarketApp app;
  const int64_t draft = app.listing("opt-xln", 0.1, 2, false);
  // Created with one copy and then drained by SQL, because create_listing turns a quantity of 0
  // into 1 and so cannot make an empty listing.
  const int64_t empty = app.listing("helix-rav", 1.25, 1);
  app.sell_out(empty);
  const int64_t bolt = app.listing("bolt-m10", 2.5, 4);
  struct Refusal {
    int64_t listing;
    const char* error;
  };
  // A draft and an id that no listing has get the same answer; only a published listing without
  // stock is reported as out of stock.
  for (const Refusal& r : {Refusal{draft, "invalid input: listing is not available"},
                           Refusal{999, "invalid input: listing is not available"},
                           Refusal{empty, "invalid input: listing is out of stock"}}) {
    EXPECT_EQ(app.fails("add_to_cart", Json{{"listingId", r.listing}, {"quantity", 1}}), r.error);
  }
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM cart_items"), 0);

  app.add(bolt, 1);
  // The edit and remove commands take the id of the cart line, not the id of the listing.
  const int64_t line = app.cart()["lines"][0]["id"].get<int64_t>();
  struct Step {
    int64_t quantity;
    int64_t held;  // -1: the line is gone
  };
  // The number replaces the held quantity instead of adding to it: with a stock of 4, asking for
  // 10 holds 4, then asking for 2 holds 2, and the huge request goes back up to 4.
  for (const Step& s : {Step{10, 4}, Step{2, 2}, Step{kHuge, 4}}) {
    app.ok("update_cart_item", Json{{"id", line}, {"quantity", s.quantity}});
    EXPECT_EQ(app.cart()["lines"][0]["quantity"], s.held) << s.quantity;
  }
  // A stock that dropped to nothing counts as 1; a line whose listing is gone takes the number as given.
  app.sell_out(bolt);
  // The stock is 0 here, yet the line is neither refused nor removed: the 3 asked for is stored as
  // 1.
  app.ok("update_cart_item", Json{{"id", line}, {"quantity", 3}});
  EXPECT_EQ(app.count("SELECT quantity FROM cart_items"), 1);
  // No cart line has id 999. Both the edit and the removal succeed without touching the real line,
  // which the next step then removes by setting it to 0.
  app.ok("update_cart_item", Json{{"id", 999}, {"quantity", 3}});
  app.ok("remove_cart_item", Json{{"id", 999}});
  app.ok("update_cart_item", Json{{"id", line}, {"quantity", 0}});
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM cart_items"), 0);

  // The stock has to come back first, since adding a listing that has none is refused.
  app.exec("UPDATE marketplace_listings SET quantity = 4 WHERE id = " + std::to_string(bolt));
  app.add(bolt, 1);
  // A negative quantity removes the line, as 0 does. This differs from add_to_cart, where both
  // mean one copy.
  app.ok("update_cart_item", Json{{"id", app.cart()["lines"][0]["id"]}, {"quantity", -2}});
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM cart_items"), 0);
}

// The cart is read together with the current listings, so changes made to a listing after it was
// added show in the next get_cart.
TEST(MarketCart, LinesFollowTheirListings) {
  MarketApp app;
  const int64_t bolt = app.listing("bolt-m10", 1.25, 3);
  const int64_t opt = app.listing("opt-xln", 0.125, 1);
  app.add(bolt, 2);
  app.add(opt, 1);
  Json cart = app.cart();
  // The vectors compare in order, so a member that is added, dropped or moved fails the test.
  EXPECT_EQ(keys_of(cart), (std::vector<std::string>{"lines", "total", "item_count"}));
  EXPECT_EQ(keys_of(cart["lines"][0]),
            (std::vector<std::string>{"id", "listing_id", "card_name", "image_small", "condition", "foil", "unit_price",
                                      "quantity", "available"}));
  EXPECT_EQ(cart["lines"][0]["card_name"], "Lightning Bolt");
  EXPECT_EQ(cart["lines"][0]["available"], 3);
  EXPECT_EQ(cart["lines"][1]["listing_id"], opt);
  // 2 × 1.25 + 0.125 = 2.625, and the half cent rounds up to 2.63.
  EXPECT_EQ(cart["total"], 2.63);
  EXPECT_EQ(cart["item_count"], 3);

  // Unpublished: still in the cart. Deleted: out of the cart's lines and total, the row kept.
  app.ok("publish_listing", Json{{"id", bolt}, {"active", false}});
  EXPECT_EQ(app.cart()["lines"].size(), 2u);
  app.ok("delete_listing", Json{{"id", opt}});
  cart = app.cart();
  EXPECT_EQ(cart["lines"].size(), 1u);
  // Only the two copies at 1.25 are left, and being unpublished does not take them out of the sum.
  EXPECT_EQ(cart["total"], 2.5);
  EXPECT_EQ(cart["item_count"], 2);
  // Both rows are still stored although get_cart shows one line, so the row count and the number
  // of lines may differ.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM cart_items"), 2);
  app.ok("clear_cart");
  // An empty cart keeps all three members, with an empty array rather than null.
  EXPECT_EQ(app.cart(), (Json{{"lines", Json::array()}, {"total", 0.0}, {"item_count", 0}}));
}

// A lookup that fails is the command's database error; it never reads as "no line yet" and makes a
// second line for the listing. The cart's rows stand behind a view that cannot be read.
TEST(MarketCart, AFailedLineLookupAddsNothing) {
  MarketApp app;
  // The line is added while cart_items is still a plain table, so there is a row for the later
  // lookup to find.
  const int64_t bolt = app.listing("bolt-m10", 2.5, 3);
  app.add(bolt, 1);
  // Reading quantity through the view evaluates json('broken'), which raises the error. The
  // trigger still lets inserts through to the renamed table, so an add that ignored the failed
  // lookup would succeed and leave a second row.
  app.exec(R"sql(
    ALTER TABLE cart_items RENAME TO cart_rows;
    CREATE VIEW cart_items AS SELECT id, user_id, listing_id, quantity + json('broken') AS quantity, added_at FROM cart_rows;
    CREATE TRIGGER cart_items_insert INSTEAD OF INSERT ON cart_items BEGIN
      INSERT INTO cart_rows (user_id, listing_id, quantity, added_at) VALUES (NEW.user_id, NEW.listing_id, NEW.quantity, NEW.added_at);
    END;
  )sql");
  EXPECT_EQ(app.fails("add_to_cart", Json{{"listingId", bolt}, {"quantity", 1}}), "database error: malformed JSON");
  // Counted in the renamed table, where an insert through the trigger would land.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM cart_rows"), 1);
}

// Listings priced beyond the bound (stored before it existed, or by hand) are never bought: no cart, line,
// order or sale holds an amount that is not finite, however many copies are asked for.
TEST(MarketCheckout, TotalsStayFiniteAmounts) {
  MarketApp app;
  // The highest price create_listing accepts, so this listing stays buyable while the other two
  // are pushed past the bound.
  const int64_t top = app.listing("bolt-m10", 1000000, 5);
  const int64_t huge = app.listing("opt-xln", 1, 3);
  const int64_t endless = app.listing("helix-rav", 1, 3);
  // All three lines are added while their prices are still within the bound, since add_to_cart
  // refuses these listings afterwards. The huge request is capped at the stock of 5.
  app.add(top, kHuge);
  app.add(huge, 2);
  app.add(endless, 1);
  app.exec("UPDATE marketplace_listings SET price = 1e308 WHERE id = " + std::to_string(huge));
  // 9e999 is too large for a double, and SQLite reads it as infinity.
  app.exec("UPDATE marketplace_listings SET price = 9e999 WHERE id = " + std::to_string(endless));
  Json cart = app.cart();
  ASSERT_EQ(cart["lines"].size(), 1u);
  EXPECT_EQ(cart["lines"][0]["listing_id"], top);
  // 5 × 1,000,000; the lines at 1e308 and infinity are left out of the lines, the total and the
  // count.
  EXPECT_EQ(cart["total"], 5000000.0);
  EXPECT_EQ(cart["item_count"], 5);
  for (int64_t id : {huge, endless})
    EXPECT_EQ(app.fails("add_to_cart", Json{{"listingId", id}, {"quantity", 1}}),
              "invalid input: listing is not available");

  Json order = app.ok("checkout");
  EXPECT_EQ(order["total"], 5000000.0);
  EXPECT_EQ(order["item_count"], 5);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM order_items"), 1);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM orders WHERE total = 5000000"), 1);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM transactions WHERE amount = 5000000"), 1);
  // The two listings left out keep their 3 + 3 copies.
  EXPECT_EQ(app.count("SELECT SUM(quantity) FROM marketplace_listings WHERE id <> " + std::to_string(top)), 6);

  // A cart of nothing but such lines sells nothing.
  app.exec("INSERT INTO cart_items (user_id, listing_id, quantity, added_at) SELECT buyer_id, " + std::to_string(huge) +
           ", 2, created_at FROM orders");
  // The row was inserted by SQL because the command would refuse it. The cart totals 0, but
  // checkout answers that nothing is in stock rather than that the cart is empty, which is its
  // answer for a line whose listing was deleted.
  EXPECT_EQ(app.cart()["total"], 0.0);
  EXPECT_EQ(app.fails("checkout"), "invalid input: items in your cart are no longer in stock");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM orders"), 1);
}

// Each case carries its total from the cart through checkout and the stored order and sale to
// list_orders, and the amounts must agree at each stage.
TEST(MarketCheckout, TotalsAreExactSumsRoundedOnce) {
  struct Line {
    double price;
    int64_t stock;
    int64_t quantity;
  };
  struct Case {
    const char* what;
    std::vector<Line> lines;
    double total;
    // Copies, not lines: three copies on one line count as 3.
    int64_t items;
  };
  // The prices are picked to expose binary sums and early rounding. Ten doubles of 0.1 add up to
  // slightly less than 1. In the negative case 2.5 - 0.335 = 2.165 rounds to 2.17, while rounding
  // the line to -0.34 first would give 2.16.
  const Case cases[] = {
      {"3 × 0.10", {{0.1, 3, 3}}, 0.3, 3},
      {"2 × 1.25 + 0.125 rounds the half cent up", {{1.25, 2, 2}, {0.125, 1, 1}}, 2.63, 3},
      {"1.005 is a half cent, not a binary 1.00499…", {{1.005, 1, 1}}, 1.01, 1},
      {"ten lines of 0.1",
       {{0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1},
        {0.1, 1, 1}},
       1.0,
       10},
      {"a refund-like negative price", {{2.5, 1, 1}, {-0.335, 1, 1}}, 2.17, 2},
      {"price 0", {{0, 2, 2}}, 0.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarketApp app;
    // Each line gets a listing of its own even for the same printing, so ten lines stay ten
    // instead of merging into one.
    for (const Line& l : c.lines) app.add(app.listing("bolt-m10", l.price, l.stock), l.quantity);
    EXPECT_EQ(app.cart()["total"], c.total);
    Json result = app.ok("checkout");
    EXPECT_EQ(keys_of(result), (std::vector<std::string>{"order_id", "total", "item_count"}));
    EXPECT_EQ(result["total"], c.total);
    EXPECT_EQ(result["item_count"], c.items);
    // The comparison runs inside SQL on the stored values and yields 1 when the order's total
    // equals the sale's amount.
    EXPECT_EQ(app.count("SELECT total = amount FROM orders JOIN transactions ON transactions.order_id = orders.id"), 1);
    EXPECT_EQ(app.ok("list_orders")[0]["total"], c.total);
  }
}

// One checkout over four kinds of line: more copies than the stock, sold out, unpublished and
// ordinary. What can be sold is sold, and the rest does not stop the order.
TEST(MarketCheckout, TakesStockMarksSoldAndEmptiesTheCart) {
  MarketApp app;
  const int64_t two = app.listing("bolt-m10", 2.5, 2);
  const int64_t gone = app.listing("helix-rav", 1.25, 1);
  const int64_t draft = app.listing("opt-xln", 0.1, 5);
  const int64_t left = app.listing("goyf-fut", 20, 4);
  app.add(two, 2);
  // The update has no WHERE, so it must run while this is the only line in the cart.
  app.exec("UPDATE cart_items SET quantity = 3");  // more than the stock, as after a stock change
  app.add(gone, 1);
  // Drained only after the add, because add_to_cart refuses a listing without stock.
  app.sell_out(gone);
  app.add(draft, 2);
  app.ok("publish_listing", Json{{"id", draft}, {"active", false}});
  app.add(left, 1);

  Json result = app.ok("checkout");
  EXPECT_EQ(result["item_count"], 5);
  // 2 × 2.5 + 2 × 0.1 + 1 × 20 = 25.2. The first line is cut from 3 to its stock of 2, and the
  // sold-out line adds nothing.
  EXPECT_EQ(result["total"], 25.2);
  // Only the listing that this checkout emptied becomes sold. The one drained beforehand stays
  // active at 0, and the draft goes from 5 to 3 and remains a draft.
  EXPECT_EQ(app.text("SELECT group_concat(id || ' ' || quantity || ' ' || status, ', ') FROM marketplace_listings"),
            std::to_string(two) + " 0 sold, " + std::to_string(gone) + " 0 active, " + std::to_string(draft) +
                " 3 draft, " + std::to_string(left) + " 3 active");
  // The line that could not be sold is removed too.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM cart_items"), 0);
  // The listings are the user's own and have no seller, so seller_id is null and prints as a dash.
  EXPECT_EQ(app.text("SELECT buyer_id || ' ' || COALESCE(seller_id, '-') || ' ' || status FROM orders"), "1 - paid");
  // The final 1 is the result of comparing the two times: the sale carries the same created_at as
  // its order.
  EXPECT_EQ(
      app.text(
          "SELECT kind || ' ' || status || ' ' || (created_at = (SELECT created_at FROM orders)) FROM transactions"),
      "sale recorded 1");

  Json orders = app.ok("list_orders");
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(keys_of(orders[0]),
            (std::vector<std::string>{"id", "status", "total", "created_at", "item_count", "lines"}));
  EXPECT_EQ(orders[0]["item_count"], 5);
  EXPECT_EQ(orders[0]["lines"], (Json{{{"card_name", "Lightning Bolt"}, {"quantity", 2}, {"unit_price", 2.5}},
                                      {{"card_name", "Opt"}, {"quantity", 2}, {"unit_price", 0.1}},
                                      {{"card_name", "Tarmogoyf"}, {"quantity", 1}, {"unit_price", 20.0}}}));

  // A second order is listed first; a line whose printing left the catalogue shows the printing's id.
  app.add(left, 1);
  // The first order left 3 copies of this listing, so a second one can go through.
  const int64_t second = app.ok("checkout")["order_id"].get<int64_t>();
  // Foreign keys are off for the update because no printing has the id 'lost'; with them on,
  // SQLite would reject the change.
  app.exec("PRAGMA foreign_keys = OFF; UPDATE order_items SET scryfall_id = 'lost' WHERE order_id = " +
           std::to_string(second) + "; PRAGMA foreign_keys = ON;");
  orders = app.ok("list_orders");
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0]["id"], second);
  EXPECT_EQ(orders[0]["lines"][0]["card_name"], "lost");
}

// Each case prepares a cart that checkout must refuse or fail on, then checks that stock,
// statuses, cart rows and the order, order line and sale counts are the same as before.
TEST(MarketCheckout, RefusalsAndFailuresLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    std::function<void(MarketApp&)> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"no lines", [](MarketApp&) {}, "invalid input: your cart is empty"},
      {"only a line of a deleted listing",
       [](MarketApp& app) {
         const int64_t id = app.listing("bolt-m10", 2.5, 2);
         app.add(id, 1);
         // The cart row outlives its listing, yet the answer is the same as for a cart with no
         // rows.
         app.ok("delete_listing", Json{{"id", id}});
       },
       "invalid input: your cart is empty"},
      {"nothing left in stock",
       [](MarketApp& app) {
         app.add(app.listing("bolt-m10", 2.5, 2), 1);
         app.add(app.listing("opt-xln", 0.1, 2), 2);
         // Without a WHERE this drains both listings, so no line is left to sell.
         app.exec("UPDATE marketplace_listings SET quantity = 0");
       },
       "invalid input: items in your cart are no longer in stock"},
      {"a failure after the first line has taken its copies",
       [](MarketApp& app) {
         app.add(app.listing("bolt-m10", 2.5, 2), 2);
         app.add(app.listing("opt-xln", 0.1, 3), 1);
         // The trigger fires once the order already has one line, so the first insert passes and
         // the second fails. RAISE(ABORT) undoes only the failing statement; the copies already
         // taken come back only if checkout rolls back its whole transaction.
         app.exec(
             "CREATE TRIGGER fail_second_line BEFORE INSERT ON order_items "
             "WHEN (SELECT COUNT(*) FROM order_items WHERE order_id = NEW.order_id) = 1 "
             "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
       },
       "database error: disk full"},
      {"a failure at the sale record",
       [](MarketApp& app) {
         app.add(app.listing("bolt-m10", 2.5, 1), 1);
         app.exec("CREATE TRIGGER fail_sale BEFORE INSERT ON transactions BEGIN SELECT RAISE(ABORT, 'disk full'); END");
       },
       "database error: disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarketApp app;
    c.arrange(app);
    // Taken after the arrangement, so the triggers and drained stock that it set up count as the
    // starting point.
    const std::string before = app.market_state();
    const Json cart = app.cart();
    EXPECT_EQ(app.fails("checkout"), c.error);
    EXPECT_EQ(app.market_state(), before);
    EXPECT_EQ(app.cart(), cart);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM orders"), 0);
    // A transaction left open would take in whatever the connection runs next. The lock is
    // declared after the app and is therefore released before the app is destroyed.
    auto db = app.state().db.lock();
    EXPECT_FALSE((*db)->in_transaction());
  }
}

}  // namespace
}  // namespace tcg
