// The price and sealed refreshes end to end: the fixture program, whose tcgcsv address lies on the
// loopback origin, run as a user runs it against the published samples.
#include <gtest/gtest.h>

#include "support/fixture_program.hpp"

namespace tcg {
namespace {

using test::progress_line;

TEST(InvokePrices, RefreshesReachTheLoopbackTcgcsv) {
  test::ProgramServices services;
  test::FixtureProgram program;
  ASSERT_EQ(program.invoke("sync_game", R"({"game": "pokemon"})").exit_code, 0);

  test::Invocation sealed = program.invoke("sync_sealed_products", R"({"game": "pokemon"})");
  ASSERT_EQ(sealed.exit_code, 0) << testing::PrintToString(sealed.err);
  EXPECT_EQ(sealed.out, R"({"products":15})");
  EXPECT_EQ(sealed.err.front(), progress_line("index", 0, 0, "Contacting tcgcsv (sealed products)…"));
  EXPECT_EQ(sealed.err.back(), progress_line("done", 15, 15, "Synced 15 sealed products"));
  EXPECT_EQ(services.server.requests(services.tcgcsv + "/3/groups"), 1);

  EXPECT_EQ(program.reply("set_active_game", R"({"game": "pokemon"})"), Json(nullptr));
  const Json hits = program.reply("search_sealed_products", R"({"query": "booster pack", "limit": 2})");
  EXPECT_EQ(hits, Json::parse(R"([
    {"product_id": 138128, "group_id": 635, "name": "Jungle Booster Pack [1st Edition]", "group_name": "Jungle",
     "market_price": 360.28},
    {"product_id": 138129, "group_id": 635, "name": "Jungle Booster Pack [Unlimited Edition]", "group_name": "Jungle",
     "market_price": 207.72}])"));

  // The five sets of the Pokémon sample. Four of them hold more than half of their numbers among
  // Jungle's 1 to 64 (only the Trainer Gallery's TG numbers do not), so they match Jungle.
  test::Invocation prices = program.invoke("refresh_prices", R"({"game": "pokemon"})");
  ASSERT_EQ(prices.exit_code, 0) << testing::PrintToString(prices.err);
  const Json summary = Json::parse(prices.out);
  EXPECT_EQ(summary["sets_total"], 5);
  EXPECT_EQ(summary["cards_total"], 220);
  EXPECT_EQ(summary["sets_matched"], 4);
  EXPECT_EQ(prices.err.back(), progress_line("fallback", 0, 1, "Updating price estimates…"));
  EXPECT_EQ(program.reply("db_status")["price_points"], summary["cards_priced"]);
  EXPECT_EQ(program.reply("price_history_for", R"({"scryfallId": "base1-1"})")[0]["usd"], 25.92);

  test::Invocation refused = program.invoke("refresh_prices", R"({"game": "lorcana"})");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, (std::vector<std::string>{"invalid input: No lorcana cards synced yet — sync the lorcana "
                                                   "database first."}));
}

}  // namespace
}  // namespace tcg
