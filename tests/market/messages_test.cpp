// Messages with canned seller replies, conversations and unread counts, and the demo seller.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "market/market_app.hpp"
#include "market/messages.hpp"

namespace tcg {
namespace {

using test::keys_of;
using test::MarketApp;

// The count helper hands back the query's integer, here an id instead of a count. Seed the demo
// marketplace first, since that creates this user.
int64_t demo_seller(MarketApp& app) {
  return app.count("SELECT id FROM marketplace_users WHERE username = 'demo_seller'");
}
// Takes the newest listing on the storefront, so it yields a demo listing only if the seeding ran
// after any listing the test published itself.
int64_t demo_listing(MarketApp& app) { return app.ok("storefront_listings")[0]["id"].get<int64_t>(); }

// The reply may be any of the canned texts, so tests check that it belongs to the list and do not
// expect a particular one.
bool is_canned(const Json& body) {
  return std::find(kCannedSellerReplies.begin(), kCannedSellerReplies.end(), body.get<std::string>()) !=
         kCannedSellerReplies.end();
}

// The order of the calls matters: the unread count and the conversation are read before
// get_thread, because opening the thread marks the reply as read.
TEST(MarketMessages, ASellerAnswersAtOnceAndTheThreadMarksItRead) {
  MarketApp app;
  app.ok("seed_demo_marketplace");
  const int64_t seller = demo_seller(app);
  // The command returns the user id of the seller, which is the id get_thread takes. The spaces
  // and line break around the body are gone from the stored message.
  EXPECT_EQ(app.ok("message_seller", Json{{"listingId", demo_listing(app)}, {"body", "  hello \n "}}), seller);

  // Only the reply counts; the user's own message is never unread to the user.
  EXPECT_EQ(app.ok("unread_message_count"), 1);
  Json conversations = app.ok("list_conversations");
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(keys_of(conversations[0]),
            (std::vector<std::string>{"other_user_id", "other_name", "last_body", "last_at", "unread"}));
  EXPECT_EQ(conversations[0]["other_user_id"], seller);
  EXPECT_EQ(conversations[0]["other_name"], "Demo Seller");
  EXPECT_TRUE(is_canned(conversations[0]["last_body"]));
  EXPECT_EQ(conversations[0]["unread"], 1);

  Json thread = app.ok("get_thread", Json{{"otherUserId", seller}});
  ASSERT_EQ(thread.size(), 2u);
  EXPECT_EQ(keys_of(thread[0]), (std::vector<std::string>{"id", "from_me", "body", "read", "created_at"}));
  EXPECT_EQ(thread[0]["body"], "hello");
  EXPECT_EQ(thread[0]["from_me"], true);
  EXPECT_EQ(thread[0]["read"], true);
  EXPECT_EQ(thread[1]["from_me"], false);
  EXPECT_EQ(thread[1]["read"], false);  // as it was before this call marked it
  EXPECT_TRUE(is_canned(thread[1]["body"]));
  // The reply's time is the user's text and "1": it sorts right after it and is no time of its own.
  EXPECT_EQ(thread[1]["created_at"], thread[0]["created_at"].get<std::string>() + "1");
  EXPECT_EQ(conversations[0]["last_at"], thread[1]["created_at"]);

  // Opening the thread above cleared the count, and reading it again now shows the reply as read.
  EXPECT_EQ(app.ok("unread_message_count"), 0);
  EXPECT_EQ(app.ok("get_thread", Json{{"otherUserId", seller}})[1]["read"], true);
  EXPECT_EQ(app.ok("list_conversations")[0]["unread"], 0);
  // COUNT(order_id) skips nulls, so this says that there are two messages and neither is tied to
  // an order.
  EXPECT_EQ(app.text("SELECT COUNT(*) || ' ' || COUNT(order_id) FROM messages"), "2 0");
}

// First the messages that are refused and store nothing, then those to recipients who have no
// seller to answer for them.
TEST(MarketMessages, RefusalsAndPartiesWithoutReplies) {
  MarketApp app;
  // The user's own listing has no seller. It is made before the seeding so that demo_listing still
  // finds a demo listing at the front.
  const int64_t own = app.listing("bolt-m10", 2.5);
  app.ok("seed_demo_marketplace");
  const std::string no_seller = "invalid input: this listing has no seller to message (it may be your own)";
  // A body of nothing but whitespace is empty, and that includes the wide space U+3000. Where both
  // arguments have the wrong type, the error names recipientId, which is decoded before the body.
  const test::Refusal cases[] = {
      {"message_seller", {{"listingId", own}, {"body", "hi"}}, no_seller},
      {"message_seller", {{"listingId", own}, {"body", "  "}}, no_seller},  // the seller is checked first
      {"message_seller", {{"listingId", 999}, {"body", "hi"}}, no_seller},
      {"message_seller",
       {{"listingId", demo_listing(app)}, {"body", " \n\t\u3000"}},
       "invalid input: message body is empty"},
      {"send_message",
       {{"recipientId", 5}, {"body", "\n  \n"}, {"orderId", nullptr}},
       "invalid input: message body is empty"},
      {"send_message",
       {{"recipientId", "5"}, {"body", 7}},
       "invalid args `recipientId` for command `send_message`: invalid type: string \"5\", expected i64"},
      {"send_message",
       {{"recipientId", 5}, {"body", 7}},
       "invalid args `body` for command `send_message`: invalid type: integer `7`, expected a string"},
  };
  app.refuses(cases);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM messages"), 0);

  // A user without a seller profile, and an id that is nobody's: stored, never answered.
  app.exec("INSERT INTO marketplace_users (username, created_at) VALUES ('quiet', 'x')");
  // The user was inserted without a display name, which the check on the conversation's name
  // relies on.
  const int64_t quiet = app.count("SELECT id FROM marketplace_users WHERE username = 'quiet'");
  // This test makes no order, so the order id 4 refers to nothing and is still stored as given.
  app.ok("send_message", Json{{"recipientId", quiet}, {"body", "anyone?"}, {"orderId", 4}});
  app.ok("send_message", Json{{"recipientId", 4242}, {"body", "hello?"}});
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM messages"), 2);
  EXPECT_EQ(app.count("SELECT order_id FROM messages WHERE recipient_id = " + std::to_string(quiet)), 4);
  Json conversations = app.ok("list_conversations");
  ASSERT_EQ(conversations.size(), 2u);
  // The later message puts its conversation first. An id without a user is listed under the name
  // Unknown instead of being dropped.
  EXPECT_EQ(conversations[0]["other_user_id"], 4242);
  EXPECT_EQ(conversations[0]["other_name"], "Unknown");
  EXPECT_EQ(conversations[0]["last_body"], "hello?");
  EXPECT_EQ(conversations[1]["other_name"], "quiet");  // no display name: the user name
  // Neither recipient answered, so nothing is waiting to be read.
  EXPECT_EQ(app.ok("unread_message_count"), 0);
}

// The conversation with 77 starts first and stays silent, while the seller answers each message,
// which puts the seller's conversation on top with two unread replies.
TEST(MarketMessages, ConversationsAreNewestFirstWithTheirLastMessage) {
  MarketApp app;
  app.ok("seed_demo_marketplace");
  const int64_t seller = demo_seller(app);
  app.ok("send_message", Json{{"recipientId", 77}, {"body", "first"}});
  app.ok("send_message", Json{{"recipientId", seller}, {"body", "one"}});
  app.ok("send_message", Json{{"recipientId", seller}, {"body", "two"}});
  Json conversations = app.ok("list_conversations");
  ASSERT_EQ(conversations.size(), 2u);
  EXPECT_EQ(conversations[0]["other_user_id"], seller);
  EXPECT_EQ(conversations[0]["unread"], 2);
  EXPECT_EQ(app.ok("unread_message_count"), 2);
  Json thread = app.ok("get_thread", Json{{"otherUserId", seller}});
  // Two messages with a reply after each: the user's are at 0 and 2, the replies at 1 and 3, and
  // the reply at 3 is the conversation's last body.
  ASSERT_EQ(thread.size(), 4u);
  EXPECT_EQ(thread[0]["body"], "one");
  EXPECT_EQ(thread[2]["body"], "two");
  EXPECT_EQ(conversations[0]["last_body"], thread[3]["body"]);
  EXPECT_EQ(app.ok("get_thread", Json{{"otherUserId", 77}}).size(), 1u);
}

// Seeds, sells one demo listing, puts another in the cart and seeds again. The listings must all
// be new, while the store, the seller and the user's own listing stay.
TEST(MarketDemo, SeedingTwiceKeepsOneStoreAndReplacesTheListings) {
  MarketApp app;
  const int64_t own = app.listing("bolt-m10", 2.5);
  // There must be more than 12 candidates above 1, otherwise the 12 listings seeded below would
  // not show that the number is capped.
  const int64_t priced = app.count("SELECT COUNT(*) FROM effective_prices WHERE usd > 1");
  ASSERT_GT(priced, 12);

  // All listings except the user's own, taken from list_listings so that sold ones are included.
  const auto demo_ids = [&] {
    std::set<int64_t> ids;
    for (const Json& l : app.ok("list_listings"))
      if (l["id"] != own) ids.insert(l["id"].get<int64_t>());
    return ids;
  };
  EXPECT_EQ(app.ok("seed_demo_marketplace"), 12);
  const std::set<int64_t> first = demo_ids();
  // A demo listing sold out before the next run goes like the others; its cart line leaves the cart.
  const int64_t sold = *first.begin();
  // Demo listings hold 1 to 3 copies, so asking for 5 is capped at the stock and the checkout
  // sells the listing out.
  app.add(sold, 5);
  app.ok("checkout");
  app.add(*std::next(first.begin()), 1);
  EXPECT_EQ(app.ok("seed_demo_marketplace"), 12);
  const std::set<int64_t> second = demo_ids();
  EXPECT_EQ(second.size(), 12u);
  // No id may return; a reused one would connect old cart lines to a new listing.
  for (int64_t id : first) EXPECT_EQ(second.count(id), 0u);
  EXPECT_EQ(app.cart()["lines"].size(), 0u);

  Json overview = app.ok("marketplace_overview");
  EXPECT_EQ(overview["sellers"], 1);
  EXPECT_EQ(overview["stores"], 1);
  // The demo seller, who is not made a second time, and the local user, created by the first use
  // of the cart.
  EXPECT_EQ(overview["users"], 2);
  EXPECT_EQ(
      app.text("SELECT username || ' ' || display_name || ' ' || business_name || ' ' || rating || ' ' || verified || "
               "' ' || "
               "name || ' ' || slug || ' ' || description FROM marketplace_users u JOIN seller_profiles sp ON "
               "sp.user_id = u.id "
               "JOIN stores s ON s.seller_id = sp.id"),
      "demo_seller Demo Seller The Kilnworth Emporium 4.8 1 The Kilnworth Emporium kilnworth-emporium Demo storefront");
  // Counts the seeded listings that break a rule on price, stock, status, condition, foil,
  // language or store, so 0 means that none does. IS NOT is used for the price because it also
  // catches a null, where <> would yield null and hide it.
  EXPECT_EQ(
      app.count(
          "SELECT COUNT(*) FROM marketplace_listings l JOIN effective_prices ep ON ep.scryfall_id = l.scryfall_id "
          "WHERE l.seller_id IS NOT NULL AND (l.price <= 1 OR l.price IS NOT ep.usd OR l.quantity NOT BETWEEN 1 AND 3 "
          "OR l.status <> 'active' OR l.condition <> 'NM' OR l.foil <> 0 OR l.language <> 'en' "
          "OR l.store_id <> (SELECT id FROM stores))"),
      0);
  // All listings of one run share a single creation time.
  EXPECT_EQ(app.count("SELECT COUNT(DISTINCT created_at) FROM marketplace_listings WHERE seller_id IS NOT NULL"), 1);
  for (const Json& l : app.ok("storefront_listings"))
    if (l["id"] != own) {
      EXPECT_EQ(l["seller"], "The Kilnworth Emporium");
    }
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM marketplace_listings WHERE id = " + std::to_string(own)), 1);
}

// Sets the prices by hand so that the selection is known, then makes a run fail, and last runs
// with nothing to list.
TEST(MarketDemo, OnlyPricesAboveOneAndAFailedRunKeepsTheLastListings) {
  MarketApp app;
  // Three printings above 1 (one at exactly 1 stays out), everything else at most 1.
  app.exec(
      "UPDATE prices SET usd = 0.5; UPDATE oracle_price_fallback SET usd = 0.5;"
      "UPDATE prices SET usd = 1 WHERE scryfall_id = 'opt-xln';"
      "UPDATE prices SET usd = 1.01 WHERE scryfall_id IN ('bolt-lea', 'goyf-fut', 'pokemon:base1-4')");
  // The three printings at 1.01 are listed; the one at exactly 1 is not, so the comparison is
  // strict.
  EXPECT_EQ(app.ok("seed_demo_marketplace"), 3);
  EXPECT_EQ(app.text("SELECT group_concat(scryfall_id, ' ') FROM (SELECT scryfall_id FROM marketplace_listings ORDER "
                     "BY scryfall_id)"),
            "bolt-lea goyf-fut pokemon:base1-4");

  // Rejects the first listing the next run tries to insert.
  app.exec(
      "CREATE TRIGGER fail_demo BEFORE INSERT ON marketplace_listings BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_EQ(app.fails("seed_demo_marketplace"), "database error: disk full");
  // The listings of the earlier run survive, so a run that fails does not leave the storefront
  // emptied or half replaced.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM marketplace_listings"), 3);
  // The trigger has to go first, or the next run could not show the plain case of no price above
  // 1.
  app.exec("DROP TRIGGER fail_demo; UPDATE prices SET usd = 0.5; UPDATE oracle_price_fallback SET usd = NULL");
  // Finding nothing to list is a success that returns 0. The three old listings are still removed,
  // and the store remains.
  EXPECT_EQ(app.ok("seed_demo_marketplace"), 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM marketplace_listings"), 0);
  EXPECT_EQ(app.ok("marketplace_overview")["stores"], 1);
}

}  // namespace
}  // namespace tcg
