// Price history figures, collection insights, set completion and the dashboard against the test
// catalogue with a seeded collection, wishlist, decks and price snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "base/money.hpp"
#include "catalog/catalog_test_support.hpp"
#include "catalog/pricing.hpp"
#include "collection/price_history.hpp"

namespace tcg {
namespace {

// Seeds a test catalogue through the fixtures, runs the program's own commands and compares their
// replies with figures worked out by hand or by reference queries. Copies, prices and snapshots
// are written straight into the database under its lock, and the commands are then issued with the
// lock released. The currency and game set on the app stay in force until changed, so the order of
// steps inside a test matters. The reference functions compute the same replies by joined or
// grouped SQL, and randomly filled collections are used to compare the two as printed text.
constexpr const char* kDay1 = "2025-01-01T00:00:00+00:00";
constexpr const char* kDay2 = "2025-01-02T00:00:00+00:00";
constexpr const char* kDay3 = "2025-01-03T00:00:00+00:00";

// Shared base of the fixtures: one fresh catalogue app per test, with helpers that write rows
// directly instead of going through commands.
struct Analytics : ::testing::Test {
  test::CatalogApp app;

  // Runs f with the locked connection and releases the lock on return, so f must not keep the
  // reference. The function returns void because a fatal assertion leaves by a plain return.
  template <class F>
  void with_db(F&& f) {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    f(**db);
  }
  // Adds entries to what is already owned and replaces nothing, so a second call for the same
  // printing raises its count.
  void own(const std::vector<test::OwnedCopy>& copies) {
    with_db([&](db::Connection& c) { test::add_collection(c, copies); });
  }
  // Writes the prices of one capture time. After the printing come the dollar, the foil dollar and
  // the euro price; those left out are missing prices, not zeros.
  void snapshot(const char* at, const std::vector<test::SnapshotPrice>& prices) {
    with_db([&](db::Connection& c) { test::add_price_snapshot(c, at, prices); });
  }
};

// ---- price history ----

struct PriceHistory : Analytics {
  // Owned: two Bolts, a Tarmogoyf, a lightly played foil Jace, three Helixes, a Krenko; a Pokémon card.
  void seed() {
    // The Sol Ring is owned but appears in none of the snapshots, so it must never add to a
    // history figure.
    own({{"bolt-m10", 2},
         {"goyf-fut", 1},
         {"jace-wwk", 1, "LP", true},
         {"helix-rav", 3},
         {"krenko-m13", 1},
         {"solring-c21", 1},
         {"pokemon:base1-4", 1}});
    // The first day lacks the Helix, the Krenko and the Pokémon card, so the histories of the
    // printings differ in length.
    snapshot(kDay1, {{"bolt-m10", 2.00, 9.0, 1.8}, {"goyf-fut", 20.0}, {"jace-wwk", 80.0, 300.0, 70.0}});
    snapshot(kDay2, {{"bolt-m10", 2.50, 9.0, 2.0},
                     {"goyf-fut", 20.0},
                     {"jace-wwk", 80.0, 300.0, 70.0},
                     {"helix-rav", 1.004},
                     {"krenko-m13", 1.00},
                     {"pokemon:base1-4", 300.0}});
    // Measured against the second day, the Helix rises by 0.004 and the Krenko by 0.01, one on
    // each side of the half-cent limit. Jace moves only in its foil price.
    snapshot(kDay3, {{"bolt-m10", 1.75, 8.0, 2.2},
                     {"goyf-fut", 21.2},
                     {"jace-wwk", 80.0, 310.0, 70.0},
                     {"helix-rav", 1.008},
                     {"krenko-m13", 1.01},
                     {"pokemon:base1-4", 200.0}});
  }
  // Returns the names in the order of the reply, so a test can check both the ranking and the cut.
  std::vector<std::string> mover_names(Json args = Json::object()) {
    std::vector<std::string> out;
    for (const auto& m : app.ok("top_movers", std::move(args))) out.push_back(m.at("name").get<std::string>());
    return out;
  }
};

TEST_F(PriceHistory, MoversBetweenTheTwoNewestSnapshots) {
  EXPECT_EQ(app.ok("top_movers"), Json::array());  // no history
  own({{"bolt-m10", 2}});
  snapshot(kDay1, {{"bolt-m10", 2.0}});
  EXPECT_EQ(app.ok("top_movers"), Json::array());  // one snapshot
  // Both tables are emptied because seed adds its own Bolts and its own first day; the earlier
  // rows would otherwise double them.
  app.exec("DELETE FROM price_history; DELETE FROM collection_items");

  seed();
  const Json movers = app.ok("top_movers");
  // Falls and rises together by the size of the owned change; Jace's foil price and the Helix's move
  // under half a cent do not count; the Pokémon card is of another game.
  EXPECT_EQ(movers, Json::parse(R"([
    {"name": "Lightning Bolt", "scryfall_id": "bolt-m10", "owned": 2, "prev_usd": 2.5, "latest_usd": 1.75,
     "delta_usd": -0.75, "delta_total": -1.5},
    {"name": "Tarmogoyf", "scryfall_id": "goyf-fut", "owned": 1, "prev_usd": 20.0, "latest_usd": 21.2,
     "delta_usd": 1.2, "delta_total": 1.2},
    {"name": "Krenko, Mob Boss", "scryfall_id": "krenko-m13", "owned": 1, "prev_usd": 1.0, "latest_usd": 1.01,
     "delta_usd": 0.01, "delta_total": 0.01}])"));
  // The limit keeps the head of the ranking: the Bolt's change of -1.5 outweighs the Tarmogoyf's
  // +1.2, since the size of the change counts and not its sign.
  EXPECT_EQ(mover_names({{"limit", 1}}), (std::vector<std::string>{"Lightning Bolt"}));
  EXPECT_TRUE(mover_names({{"limit", 0}}).empty());
  EXPECT_EQ(app.fails("top_movers", {{"limit", 1.5}}),
            "invalid args `limit` for command `top_movers`: invalid type: floating point `1.5`, expected u32");

  // Foil and non-foil copies count together in `owned`.
  own({{"bolt-m10", 1, "NM", true}});
  EXPECT_EQ(app.ok("top_movers")[0]["owned"], 3);
  // Three copies times -0.75. The foil copy is reckoned with the normal price as well.
  EXPECT_EQ(app.ok("top_movers")[0]["delta_total"], -2.25);

  // In euros the euro column decides: only the Bolt has euro prices.
  app.set_currency("eur");
  // The Bolt goes from 2.0 to 2.2, and three copies make 0.6. Jace stands at 70 euros on both days
  // and so does not move. The fields keep their usd names in every currency.
  EXPECT_EQ(app.ok("top_movers"), Json::parse(R"([{"name": "Lightning Bolt", "scryfall_id": "bolt-m10", "owned": 3,
    "prev_usd": 2.0, "latest_usd": 2.2, "delta_usd": 0.2, "delta_total": 0.6}])"));
  app.set_currency("usd");

  // A newer snapshot that priced none of the owned printings leaves nothing to compare.
  snapshot("2025-01-04T00:00:00+00:00", {{"lorcana:tfc-42", 12.5}});
  // The newest time is taken over the whole price history, whatever the game. The Lorcana card's
  // snapshot therefore becomes the latest, and no owned Magic printing has a price in it.
  EXPECT_EQ(app.ok("top_movers"), Json::array());
}

// Fifteen printings rise by different amounts, so the ranking has no ties and the default cut of
// ten is visible.
TEST_F(PriceHistory, TenMoversUnlessALimitSaysOtherwise) {
  std::vector<std::string> ids;
  with_db([&](db::Connection& c) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= 15; ++i) numbers.push_back(std::to_string(i));
    ids = test::add_test_set(c, "mtg", "MOV", "Movers", numbers);
  });
  std::vector<test::OwnedCopy> copies;
  std::vector<test::SnapshotPrice> before, after;
  for (size_t i = 0; i < ids.size(); ++i) {
    copies.push_back({ids[i], 1});
    before.push_back({ids[i], 1.0});
    // The rise grows with the position: the first printing gains 0.1 and the fifteenth 1.5, which
    // puts "Movers 15" at the top.
    after.push_back({ids[i], 1.0 + 0.1 * static_cast<double>(i + 1)});
  }
  own(copies);
  snapshot(kDay1, before);
  snapshot(kDay2, after);
  EXPECT_EQ(mover_names().size(), 10u);
  EXPECT_EQ(mover_names()[0], "Movers 15");
  // A limit above the number of movers returns all fifteen instead of failing.
  EXPECT_EQ(mover_names({{"limit", 100}}).size(), 15u);
}

// The movers as the joined statement gave them (the form the walk beside the entries replaces): the
// entries grouped per printing with its owned row and its pair, all the movers sorted stably by the size
// of their change, their names read for those kept.
Json joined_movers(db::Connection& c, const std::string& column, uint32_t limit) {
  // MAX over no rows still yields one row holding NULL, so the step must succeed and an empty
  // result shows as an absent time.
  const auto newest = [&](const std::string& where) {
    auto st = c.prepare("SELECT MAX(captured_at) FROM price_history" + where).value();
    EXPECT_TRUE(st.step().value());
    return st.get_opt_text(0);
  };
  const auto latest = newest("");
  if (!latest) return Json::array();
  // The strict comparison skips further rows of the latest time, so a capture time written twice
  // still counts as one snapshot.
  const auto previous = newest(" WHERE captured_at < '" + *latest + "'");
  if (!previous) return Json::array();
  // The pair of prices must come from exactly the two newest times. A printing missing from either
  // snapshot drops out here instead of being compared with an older price.
  auto st = c.prepare("SELECT ci.scryfall_id, SUM(ci.quantity), pp.prev_" + column + ", pp.latest_" + column +
                      " FROM collection_items ci CROSS JOIN owned_printings o ON o.scryfall_id = ci.scryfall_id "
                      "JOIN printing_latest_prices pp ON pp.scryfall_id = ci.scryfall_id "
                      "AND pp.latest_at = ?2 AND pp.prev_at = ?1 WHERE o.game = 'mtg' GROUP BY ci.scryfall_id")
                .value();
  st.bind_all(*previous, *latest);
  std::vector<TopMover> movers;
  while (st.step().value()) {
    // A printing can be in both snapshots and still lack a price in the chosen currency; without
    // both numbers there is no change to report.
    if (st.is_null(2) || st.is_null(3)) continue;
    const double prev = st.get_double(2), last = st.get_double(3);
    // The limit applies to the exact difference, before rounding: 1.004 to 1.008 is dropped, 1.00
    // to 1.01 is kept.
    if (std::abs(last - prev) < 0.005) continue;
    TopMover m;
    m.scryfall_id = st.get_text(0);
    m.owned = st.get_int(1);
    m.prev_usd = round_money(prev);
    m.latest_usd = round_money(last);
    m.delta_usd = round_money(last - prev);
    // The total comes from the exact difference, not from the rounded one above. Four copies
    // rising by 0.006 give 0.024 and so 0.02, where four times the rounded 0.01 would give 0.04.
    m.delta_total = round_money(static_cast<double>(m.owned) * (last - prev));
    movers.push_back(std::move(m));
  }
  // Sorting compares the rounded totals by size, and the stable sort leaves ties in the order the
  // statement returned them. A plain sort could swap equal movers and break the comparison of
  // texts.
  std::stable_sort(movers.begin(), movers.end(), [](const TopMover& a, const TopMover& b) {
    return std::abs(a.delta_total) > std::abs(b.delta_total);
  });
  // The cut comes after the sort, so the largest changes are kept; a limit of 0 empties the list.
  movers.resize(std::min<size_t>(movers.size(), limit));
  auto name = c.prepare("SELECT name FROM card_printings WHERE scryfall_id = ?1").value();
  for (TopMover& m : movers) {
    // The prepared statement is reused for the names, and SQLite accepts a new binding only after
    // a reset.
    name.reset();
    name.bind(1, m.scryfall_id);
    EXPECT_TRUE(name.step().value());
    m.name = name.get_text(0);
  }
  return movers;
}

TEST_F(PriceHistory, MoversAreWhatTheJoinedStatementGave) {
  // Printings priced at some of four snapshots (a few twice at one time, some prices missing), owned in
  // one or several entries, foil or not, with changes that tie; printings owned without a catalogue row
  // (left out), owned printings of another game, priced printings nobody owns.
  std::vector<std::string> ids;
  with_db([&](db::Connection& c) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= 150; ++i) numbers.push_back(std::to_string(i));
    ids = test::add_test_set(c, "mtg", "MOV", "Movers", numbers);
    // The Pokémon ids join the same list, so they are priced and owned like the others and only
    // the game filter can keep them out.
    for (const std::string& id : test::add_test_set(c, "pokemon", "PKM", "Pokemon", {"1", "2", "3"})) ids.push_back(id);
  });
  // With a fixed seed the generator gives the same sequence on each run, so a mismatch can be
  // reproduced.
  std::mt19937 rng(23);
  // The few distinct prices make ties likely. A missing price stands beside a real 0.0, and 1.0
  // beside 1.004, which differ by less than half a cent.
  const std::optional<double> prices[] = {std::nullopt, 0.0, 0.5, 1.0, 1.004, 2.25, 2.5, 10.0, 99.99, 1234.5};
  const auto price = [&]() { return prices[rng() % 10]; };
  const char* days[] = {kDay1, kDay2, kDay3, "2025-01-04T00:00:00+00:00"};
  for (const char* day : days) {
    std::vector<test::SnapshotPrice> rows, again;
    for (const std::string& id : ids) {
      if (rng() % 6 == 0) continue;  // not priced that day
      rows.push_back({id, price(), price(), price(), price()});
      // About one priced printing in fifteen gets a second row for the same day with newly drawn
      // prices, which both ways of reading the history have to resolve alike.
      if (rng() % 15 == 0) again.push_back({id, price(), price(), price(), price()});
    }
    snapshot(day, rows);
    snapshot(day, again);  // a later row of the same time
  }
  std::vector<test::OwnedCopy> copies;
  for (int i = 0; i < 400; ++i)
    copies.push_back({ids[rng() % ids.size()], static_cast<int64_t>(1 + rng() % 4), "NM", rng() % 3 == 0});
  own(copies);
  own({{"bolt-m10", 2}, {"goyf-fut", 1}});  // owned, never in a snapshot
  app.exec(
      "PRAGMA foreign_keys = OFF; DELETE FROM card_printings WHERE scryfall_id IN ('MOV-7', 'MOV-70'); "
      "PRAGMA foreign_keys = ON");
  for (const char* currency : {"usd", "eur", "tix"}) {
    app.set_currency(currency);
    for (const uint32_t limit : {10u, 0u, 3u, 1000u}) {
      // For 10 the argument is left out, which checks the default limit against the same
      // reference.
      const Json got = limit == 10 ? app.ok("top_movers") : app.ok("top_movers", {{"limit", limit}});
      Json want;
      with_db([&](db::Connection& c) { want = joined_movers(c, currency, limit); });
      // Guards against two empty lists agreeing: the data must yield at least three movers in each
      // currency, except where the limit is 0.
      if (limit > 0) {
        EXPECT_GT(want.size(), 2u) << currency;
      }
      // Comparing the printed text also covers the order of the movers and of their fields and the
      // way numbers are written, and it shows both replies on failure.
      EXPECT_EQ(got.dump(), want.dump()) << currency << ", limit " << limit;
    }
  }
}

TEST_F(PriceHistory, PortfolioAtEverySnapshotAndOnePrintingsHistory) {
  EXPECT_EQ(app.ok("portfolio_value_history"), Json::array());
  seed();
  // Jace is a lightly played foil: 0.85 of its foil price. The Sol Ring was never in a snapshot.
  EXPECT_EQ(app.ok("portfolio_value_history"), Json::parse(R"([
    {"captured_at": "2025-01-01T00:00:00+00:00", "value": 279.0},
    {"captured_at": "2025-01-02T00:00:00+00:00", "value": 284.01},
    {"captured_at": "2025-01-03T00:00:00+00:00", "value": 292.23}])"));
  // The history has no foil euro price: a foil copy is valued at the euro price.
  app.set_currency("eur");
  // Only the Bolts and Jace have a euro price that day.
  EXPECT_EQ(app.ok("portfolio_value_history")[0], Json::parse(R"({"captured_at": "2025-01-01T00:00:00+00:00",
    "value": 63.1})"));  // 2 × 1.8 + 0.85 × 70

  // The card's own history is in US dollars whatever the currency, oldest first.
  EXPECT_EQ(app.ok("price_history_for", {{"scryfallId", "bolt-m10"}}), Json::parse(R"([
    {"captured_at": "2025-01-01T00:00:00+00:00", "usd": 2.0, "usd_foil": 9.0},
    {"captured_at": "2025-01-02T00:00:00+00:00", "usd": 2.5, "usd_foil": 9.0},
    {"captured_at": "2025-01-03T00:00:00+00:00", "usd": 1.75, "usd_foil": 8.0}])"));
  EXPECT_EQ(app.ok("price_history_for", {{"scryfallId", "goyf-fut"}})[0]["usd_foil"], nullptr);
  // An unknown printing has an empty history; it is not an error.
  EXPECT_EQ(app.ok("price_history_for", {{"scryfallId", "no-such-card"}}), Json::array());
  EXPECT_EQ(app.ok("price_history_for", {{"scryfallId", "pokemon:base1-4"}}).size(), 2u);  // any game

  // Another game's portfolio.
  app.set_game("pokemon");
  // The euro setting from above would still apply, and the Pokémon prices were seeded in dollars
  // only.
  app.set_currency("usd");
  // The first day is absent because it priced no owned card of this game; such a snapshot gives no
  // point, not a zero.
  EXPECT_EQ(app.ok("portfolio_value_history"), Json::parse(R"([
    {"captured_at": "2025-01-02T00:00:00+00:00", "value": 300.0},
    {"captured_at": "2025-01-03T00:00:00+00:00", "value": 200.0}])"));
}

// ---- insights and set completion ----

struct Insights : Analytics {
  void seed() {
    // This block has to end before own is called below, since own takes the database lock itself.
    with_db([](db::Connection& c) {
      const auto forest = test::add_test_set(c, "mtg", "LND", "Lands", {"1"});
      // The card is given a colour as well as the land type, to show that it is counted under
      // Lands and not under Green.
      ASSERT_TRUE(c.exec("UPDATE cards SET type_line = 'Basic Land — Forest', colors = '[\"G\"]' "
                         "WHERE oracle_id = 'o-LND-1'")
                      .ok());
      ASSERT_TRUE(c.exec("INSERT INTO prices (scryfall_id, usd, eur) VALUES ('LND-1', 0.1, 0.08)").ok());
    });
    own({{"bolt-m10", 3},              // Red instant, common: 3 × 2.5
         {"bolt-m10", 1, "LP", true},  // its foil price 10 × 0.85
         {"helix-rav", 2},             // two colours, instant, uncommon: 2 × 1.25
         {"goyf-fut", 1, "DMG"},       // Green creature, rare: 20 × 0.35
         {"solring-c21", 1},           // colours [], artifact, uncommon: 1.5
         {"thopter-atq", 2},           // no colours, artifact creature, no price, rarity ""
         {"jace-wwk", 1, "NM", true},  // Blue planeswalker, mythic: 300
         {"LND-1", 4},                 // a land, whatever its colour: 4 × 0.1
         {"pokemon:base1-4", 1}});     // another game
  }
  // Keys the buckets by label for checking counts and values; the map loses their order, which
  // labels covers.
  std::map<std::string, std::pair<int64_t, double>> buckets(const Json& list) {
    std::map<std::string, std::pair<int64_t, double>> out;
    for (const auto& b : list) out[b.at("label").get<std::string>()] = {b.at("count"), b.at("value")};
    return out;
  }
  std::vector<std::string> labels(const Json& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(b.at("label").get<std::string>());
    return out;
  }
};

// Counts are copies, not entries: Red holds 3 + 1 Bolts worth 7.5 + 8.5 = 16, and Instants add the
// two Helixes for 6 copies worth 18.5. Buckets run from the highest value down.
TEST_F(Insights, BucketsAndTheMostValuableEntries) {
  EXPECT_EQ(app.ok("collection_insights"), Json::parse(R"({"by_color": [], "by_rarity": [], "by_type": [],
                                                           "top_cards": []})"));
  seed();
  const Json insights = app.ok("collection_insights");
  EXPECT_EQ(labels(insights["by_color"]),
            (std::vector<std::string>{"Blue", "Red", "Green", "Multicolor", "Colorless", "Lands"}));
  using B = std::map<std::string, std::pair<int64_t, double>>;
  EXPECT_EQ(buckets(insights["by_color"]), (B{{"Blue", {1, 300.0}},
                                              {"Red", {4, 16.0}},
                                              {"Green", {1, 7.0}},
                                              {"Multicolor", {2, 2.5}},
                                              {"Colorless", {3, 1.5}},
                                              {"Lands", {4, 0.4}}}));
  EXPECT_EQ(labels(insights["by_type"]),
            (std::vector<std::string>{"Planeswalkers", "Instants", "Creatures", "Artifacts", "Lands"}));
  // An artifact creature counts once, as a creature: the two Ornithopters raise Creatures to 3
  // copies and leave Artifacts with the Sol Ring alone.
  EXPECT_EQ(buckets(insights["by_type"]), (B{{"Planeswalkers", {1, 300.0}},
                                             {"Instants", {6, 18.5}},
                                             {"Creatures", {3, 7.0}},
                                             {"Artifacts", {1, 1.5}},
                                             {"Lands", {4, 0.4}}}));
  // An empty rarity keeps its own bucket and is not merged into "unknown". It comes last because
  // its only copies have no price.
  EXPECT_EQ(labels(insights["by_rarity"]),
            (std::vector<std::string>{"mythic", "common", "rare", "uncommon", "unknown", ""}));
  EXPECT_EQ(buckets(insights["by_rarity"])["uncommon"], (std::pair<int64_t, double>{3, 4.0}));

  const Json& top = insights["top_cards"];
  ASSERT_EQ(top.size(), 7u);  // the unpriced Ornithopters are left out
  EXPECT_EQ(top[0], Json::parse(R"({"scryfall_id": "jace-wwk", "name": "Jace, the Mind Sculptor", "set_code": "WWK",
    "image_small": "https://img.example/small/jace-wwk.jpg", "quantity": 1, "unit_usd": 300.0, "total_usd": 300.0,
    "foil": true})"));
  std::vector<double> totals;
  for (const auto& c : top) totals.push_back(c.at("total_usd"));
  // The list ranks entries, not printings: the single foil Bolt at 8.5 and the three normal ones
  // at 7.5 stand apart, ordered by the total of the entry and not by its unit price.
  EXPECT_EQ(totals, (std::vector<double>{300.0, 8.5, 7.5, 7.0, 2.5, 1.5, 0.4}));
  EXPECT_EQ(top[2]["unit_usd"], 2.5);
  EXPECT_EQ(app.ok("collection_insights", {{"top", 2}})["top_cards"].size(), 2u);
  EXPECT_TRUE(app.ok("collection_insights", {{"top", 0}})["top_cards"].empty());

  // Euros: foil copies take the foil euro price. Tickets: foil copies the same ticket price.
  app.set_currency("eur");
  // Three normal copies at 2.0 and one lightly played foil at 8.0 × 0.85 make 6.0 + 6.8.
  EXPECT_EQ(buckets(app.ok("collection_insights")["by_color"])["Red"], (std::pair<int64_t, double>{4, 12.8}));
  app.set_currency("tix");
  EXPECT_EQ(buckets(app.ok("collection_insights")["by_color"])["Blue"], (std::pair<int64_t, double>{1, 12.0}));
}

// Uses colour texts no real card has and a price with a third decimal, to pin down how labels are
// matched and where rounding happens.
TEST_F(Insights, ColourTextsAndRounding) {
  with_db([](db::Connection& c) {
    test::add_test_set(c, "mtg", "ODD", "Odd", {"1", "2", "3"});
    ASSERT_TRUE(c.exec(R"(UPDATE cards SET colors = '["Fire"]', type_line = 'Creature' WHERE oracle_id = 'o-ODD-1';
                         UPDATE cards SET colors = '["Amber"]' WHERE oracle_id = 'o-ODD-2';
                         UPDATE cards SET type_line = 'Enchantment Artifact' WHERE oracle_id = 'o-ODD-3';
                         INSERT INTO prices (scryfall_id, usd) VALUES ('ODD-1', 0.333), ('ODD-2', 1), ('ODD-3', 2))")
                    .ok());
  });
  own({{"ODD-1", 3}, {"ODD-2", 1}, {"ODD-3", 1}});
  const Json insights = app.ok("collection_insights");
  // Colours are looked for as letters anywhere in the stored text.
  EXPECT_EQ(labels(insights["by_color"]), (std::vector<std::string>{"Colorless", "Black", "Red"}));
  // A type line naming both an enchantment and an artifact goes to Artifacts, and the card whose
  // type was not set here goes to Other. Creatures comes last because its exact 0.999 is below 1,
  // although both would print as 1.0.
  EXPECT_EQ(labels(insights["by_type"]), (std::vector<std::string>{"Artifacts", "Other", "Creatures"}));
  const Json& odd = insights["top_cards"][2];
  EXPECT_EQ(odd["scryfall_id"], "ODD-1");
  EXPECT_EQ(odd["unit_usd"], 0.33);
  // 3 × 0.333 = 0.999 is rounded once, at the end. Multiplying the rounded unit price would give
  // 0.99.
  EXPECT_EQ(odd["total_usd"], 1.0);
}

// A text column of a row, or null.
Json text_or_null(const db::Statement& row, int col) {
  return row.is_null(col) ? Json(nullptr) : Json(row.get_text(col));
}

// The insights as one statement grouped and ordered them in SQL (the form they replace), read the
// same way: the reply must not change by a byte.
Json grouped_insights(db::Connection& c, const std::string& currency, int64_t top) {
  // The price expression already allows for finish and condition, so the sums only multiply it by
  // the quantity.
  const std::string value = price_expr_for_currency(currency, "pr");
  // One result set carries four lists, told apart by the first column: colour, rarity and type
  // buckets, then the cards. The cards have their own subquery so that the limit cuts them alone
  // and not the buckets. Printings without a colour label are left out of all four.
  auto st =
      c.prepare(
           "WITH e AS MATERIALIZED (SELECT ci.scryfall_id AS id, ci.quantity AS q, ci.foil AS foil, "
           "pr.color_label AS color, pr.rarity AS rarity, pr.type_label AS type, " +
           value + " AS unit, ci.quantity * " + value +
           " AS total FROM collection_items ci CROSS JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id "
           "WHERE pr.game = 'mtg' AND pr.color_label IS NOT NULL) "
           "SELECT 0, color, SUM(q), SUM(total), NULL, NULL FROM e GROUP BY color "
           "UNION ALL SELECT 1, COALESCE(rarity, 'unknown'), SUM(q), SUM(total), NULL, NULL FROM e GROUP BY rarity "
           "UNION ALL SELECT 2, type, SUM(q), SUM(total), NULL, NULL FROM e GROUP BY type "
           "UNION ALL SELECT 3, id, q, total, unit, foil FROM (SELECT * FROM e WHERE unit > 0 ORDER BY total DESC "
           "LIMIT ?1)")
          .value();
  st.bind(1, top);
  // Holds the exact sum beside each finished bucket, because the ordering must not use the rounded
  // value that is printed.
  std::vector<std::pair<double, Json>> lists[3];
  Json cards = Json::array();
  auto name = c.prepare("SELECT name, set_code, image_small FROM card_printings WHERE scryfall_id = ?1").value();
  while (st.step().value()) {
    const int64_t list = st.get_int(0);
    // Rows of the first three lists are buckets; the rest of the loop body handles only the cards,
    // which arrive already ordered and cut.
    if (list < 3) {
      Json bucket;
      bucket["label"] = st.get_text(1);
      bucket["count"] = st.get_int(2);
      bucket["value"] = round_money(st.get_double(3));
      lists[list].emplace_back(st.get_double(3), std::move(bucket));
      continue;
    }
    name.reset();
    name.bind(1, st.get_text(1));
    EXPECT_TRUE(name.step().value());
    Json card;
    card["scryfall_id"] = st.get_text(1);
    card["name"] = name.get_text(0);
    card["set_code"] = text_or_null(name, 1);
    card["image_small"] = text_or_null(name, 2);
    card["quantity"] = st.get_int(2);
    card["unit_usd"] = round_money(st.get_double(4));
    card["total_usd"] = round_money(st.get_double(3));
    card["foil"] = st.get_int(5) != 0;
    cards.push_back(std::move(card));
  }
  Json out;
  const char* keys[] = {"by_color", "by_rarity", "by_type"};
  for (int list = 0; list < 3; ++list) {
    // Groups of equal value stay in the order the statement gave them, which the stable sort
    // keeps. Unpriced groups rely on this.
    std::stable_sort(lists[list].begin(), lists[list].end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Creates the key even when there are no buckets, so an empty list prints as [] and not as
    // null.
    out[keys[list]] = Json::array();
    for (auto& [sum, bucket] : lists[list]) out[keys[list]].push_back(std::move(bucket));
  }
  out["top_cards"] = std::move(cards);
  return out;
}

// Set completion as one grouped statement gave it (the form it replaces), read the same way.
Json grouped_set_completion(db::Connection& c, const std::string& currency) {
  // Counting distinct printings makes several entries of one printing count once, while the value
  // adds up every entry. The game is tested inside the join to sets, so a code belonging to
  // another game keeps its row and falls back to the code as its name. INDEXED BY makes the
  // statement fail if that index is gone.
  auto st = c.prepare(
                 "SELECT owned.set_code, COALESCE(s.name, owned.set_code), s.set_type, s.released_at, "
                 "(SELECT COUNT(*) FROM card_printings p INDEXED BY idx_printings_set_game "
                 "WHERE p.set_code = owned.set_code AND p.game = 'mtg') AS total, owned.owned, owned.value FROM ("
                 " SELECT pr.set_code AS set_code, COUNT(DISTINCT ci.scryfall_id) AS owned,"
                 " COALESCE(SUM(ci.quantity * " +
                 price_expr_for_currency(currency, "pr") +
                 "), 0) AS value"
                 " FROM collection_items ci CROSS JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id"
                 " WHERE pr.set_code IS NOT NULL AND pr.game = 'mtg' GROUP BY pr.set_code ) owned"
                 " LEFT JOIN sets s ON s.code = owned.set_code AND s.game = 'mtg' ORDER BY owned.owned DESC")
                .value();
  Json out = Json::array();
  while (st.step().value()) {
    Json row;
    row["code"] = st.get_text(0);
    row["name"] = st.get_text(1);
    row["set_type"] = text_or_null(st, 2);
    row["released_at"] = text_or_null(st, 3);
    row["total"] = st.get_int(4);
    row["owned"] = st.get_int(5);
    row["value_owned"] = round_money(st.get_double(6));
    out.push_back(std::move(row));
  }
  return out;
}

TEST_F(Insights, OnePassGivesWhatTheGroupedStatementsGave) {
  // Printings of every kind of card and price, some sharing prices (equal totals), some without a card
  // row (left out), owned in every condition and finish.
  with_db([](db::Connection& c) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= 120; ++i) numbers.push_back(std::to_string(i));
    const auto ids = test::add_test_set(c, "mtg", "GEN", "Generated", numbers);
    // The lists have 9, 7, 7 and 8 values. Since 9, 7 and 8 share no factor, stepping through them
    // by position pairs types, colours and prices in changing combinations instead of repeating a
    // few.
    const char* types[] = {
        "Creature — Elf",         "Basic Land", "Instant",       "Artifact Creature", "Enchantment Artifact", "Sorcery",
        "Legendary Planeswalker", nullptr,      "Kindred Tribal"};
    const char* colors[] = {nullptr, "[]", "[\"W\"]", "[\"U\",\"B\"]", "[\"R\"]", "[\"G\"]", "[\"Fire\"]"};
    const char* rarities[] = {"common", "uncommon", "rare", "mythic", "unknown", nullptr, ""};
    const std::optional<double> prices[] = {std::nullopt, 0.0, 0.25, 1.5, 2.5, 10.333, 0.1, 7.005};
    auto card = c.prepare("UPDATE cards SET type_line = ?2, colors = ?3 WHERE oracle_id = ?1").value();
    auto rarity = c.prepare("UPDATE card_printings SET rarity = ?2 WHERE scryfall_id = ?1").value();
    auto price =
        c.prepare("INSERT INTO prices (scryfall_id, usd, usd_foil, eur, eur_foil, tix) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .value();
    for (size_t i = 0; i < ids.size(); ++i) {
      // Turns a null pointer into an absent value, so the column is stored as NULL and stays
      // distinct from the empty text.
      const auto text = [](const char* t) { return t ? std::optional<std::string>(t) : std::nullopt; };
      ASSERT_TRUE(card.execute("o-" + ids[i], text(types[i % 9]), text(colors[i * 5 % 7])).ok());
      ASSERT_TRUE(rarity.execute(ids[i], text(rarities[i * 3 % 7])).ok());
      // The five price columns take different steps through the same list, so a printing can be
      // priced in one currency and not in another.
      ASSERT_TRUE(price
                      .execute(ids[i], prices[i % 8], prices[i * 3 % 8], prices[i * 5 % 8], prices[i * 7 % 8],
                               prices[i / 3 % 8])
                      .ok());
    }
    // Two rarities of unpriced printings alone: groups of equal value, the later name seen first.
    test::add_test_set(c, "mtg", "TIE", "Ties", {"1", "2"});
    ASSERT_TRUE(c.exec("UPDATE card_printings SET rarity = 'special' WHERE scryfall_id = 'TIE-1'; "
                       "UPDATE card_printings SET rarity = 'bonus' WHERE scryfall_id = 'TIE-2'")
                    .ok());
    // Another set of two owned printings (as many as Ties: code order), without its row in `sets`.
    test::add_test_set(c, "mtg", "TWO", "Two", {"1", "2", "3"});
    ASSERT_TRUE(c.exec("DELETE FROM sets WHERE code = 'TWO'").ok());
    test::add_test_set(c, "mtg", "TFC", "Magic with a Lorcana code", {"1"});  // its `sets` row is Lorcana's
    // The printings stay in the catalogue and can be owned; only their card rows go. Enforcement
    // is off for the deletion because the printings still refer to those cards.
    ASSERT_TRUE(c.exec("PRAGMA foreign_keys = OFF; DELETE FROM cards WHERE oracle_id IN ('o-GEN-7', 'o-GEN-70'); "
                       "PRAGMA foreign_keys = ON")
                    .ok());
  });
  std::mt19937 rng(7);
  const char* conditions[] = {"NM", "LP", "MP", "HP", "DMG", "EX"};
  std::vector<test::OwnedCopy> copies;
  for (int i = 0; i < 400; ++i)
    copies.push_back({"GEN-" + std::to_string(1 + rng() % 120), static_cast<int64_t>(1 + rng() % 4),
                      conditions[rng() % 6], rng() % 3 == 0});
  // 400 entries are spread over 120 printings, so many printings have several entries with
  // different conditions and finishes.
  own(copies);
  own({{"pokemon:base1-4", 2},
       {"TIE-1", 1},
       {"TIE-2", 1},
       {"TWO-2", 1},
       {"TWO-3", 2},
       {"TWO-3", 1, "LP"},
       {"bolt-m10", 1},
       {"TFC-1", 1}});
  for (const char* currency : {"usd", "eur", "tix"}) {
    app.set_currency(currency);
    for (const int64_t top : {int64_t{12}, int64_t{0}, int64_t{5}, int64_t{1000}}) {
      // For 12 the argument is left out, which checks the default number of cards.
      const Json got = top == 12 ? app.ok("collection_insights") : app.ok("collection_insights", {{"top", top}});
      Json want;
      with_db([&](db::Connection& c) { want = grouped_insights(c, currency, top); });
      EXPECT_EQ(got.dump(), want.dump()) << currency << ", top " << top;
    }
    Json sets;
    with_db([&](db::Connection& c) { sets = grouped_set_completion(c, currency); });
    // The same data also tests set completion in each currency, including the order of sets with
    // equally many owned printings.
    EXPECT_EQ(app.ok("set_completion").dump(), sets.dump()) << currency;
  }
  // Entries of storage classes the program does not write (a fractional quantity, a text foil flag, a
  // number for a condition): set completion reckons them as the SQL does.
  app.exec(
      "UPDATE collection_items SET quantity = 2.5, foil = 'yes' WHERE id = (SELECT MIN(id) FROM collection_items); "
      "UPDATE collection_items SET condition = 3 WHERE id = (SELECT MAX(id) FROM collection_items WHERE "
      "scryfall_id LIKE 'GEN-%')");
  // Only set completion is compared on these altered entries; the insights are not asked for
  // again.
  for (const char* currency : {"usd", "eur"}) {
    app.set_currency(currency);
    Json sets;
    with_db([&](db::Connection& c) { sets = grouped_set_completion(c, currency); });
    EXPECT_EQ(app.ok("set_completion").dump(), sets.dump()) << currency;
  }
}

TEST_F(Insights, SetCompletion) {
  EXPECT_EQ(app.ok("set_completion"), Json::array());
  with_db([](db::Connection& c) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= 100; ++i) numbers.push_back(std::to_string(i));
    test::add_test_set(c, "mtg", "BIG", "Big Set", numbers);
    // An mtg set whose code a Lorcana set already holds in `sets`.
    test::add_test_set(c, "mtg", "TFC", "Magic with a Lorcana code", {"1", "2"});
  });
  own({{"BIG-7", 1, "NM"},
       {"BIG-7", 2, "LP", true},
       {"bolt-m10", 2},
       {"bolt-lea", 1, "HP"},
       {"serra-lea", 1},
       {"helix-rav", 1},
       {"TFC-1", 1},
       {"lorcana:tfc-42", 1}});
  // Collected by code because several sets tie at one owned printing, and their order is not what
  // is tested here.
  std::map<std::string, Json> rows;
  for (const auto& r : app.ok("set_completion")) rows[r.at("code").get<std::string>()] = r;
  // BIG, LEA, RAV, TFC and the set of the owned M10 Bolt. The Lorcana card adds no sixth row.
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows["LEA"], Json::parse(R"({"code": "LEA", "name": "Limited Edition Alpha", "set_type": "core",
    "released_at": "1993-08-05", "total": 2, "owned": 2, "value_owned": 370.0})"));  // 400 × 0.55 + 150
  EXPECT_EQ(rows["BIG"]["owned"], 1);                                                // two entries of one printing
  EXPECT_EQ(rows["BIG"]["total"], 100);
  // A set without its own row in sets is still listed, with its code as its name and no type or
  // date.
  EXPECT_EQ(rows["RAV"], Json::parse(R"({"code": "RAV", "name": "RAV", "set_type": null, "released_at": null,
    "total": 1, "owned": 1, "value_owned": 1.25})"));
  // The Lorcana set of that code is not this game's set.
  EXPECT_EQ(rows["TFC"], Json::parse(R"({"code": "TFC", "name": "TFC", "set_type": null, "released_at": null,
    "total": 2, "owned": 1, "value_owned": 0.0})"));
  const Json first = app.ok("set_completion")[0];
  EXPECT_EQ(first["code"], "LEA");  // most distinct printings owned

  app.set_game("lorcana");
  // The same code now stands for the Lorcana set: its own name, its own two printings and the one
  // Lorcana card owned. The Magic printing owned under TFC does not count.
  EXPECT_EQ(app.ok("set_completion"), Json::parse(R"([{"code": "TFC", "name": "The First Chapter",
    "set_type": "expansion", "released_at": "2023-08-18", "total": 2, "owned": 1, "value_owned": 12.0}])"));
}

// ---- dashboard ----

TEST_F(Analytics, DashboardFiguresInEachCurrency) {
  const Json empty = app.ok("dashboard_summary");
  std::vector<std::string> keys;
  for (const auto& [k, v] : empty.items()) keys.push_back(k);
  // Pins the order of the fields in the reply as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"collection_value_usd", "cards_owned", "unique_cards_owned", "deck_count",
                                            "wishlist_count", "wishlist_value_usd", "card_db_count", "last_sync_at",
                                            "recent_decks"}));
  EXPECT_EQ(empty["cards_owned"], 0);
  // The amount has to be a floating number even for an empty collection: 0 and 0.0 compare equal
  // in the next check but print differently.
  EXPECT_TRUE(empty["collection_value_usd"].is_number_float());
  EXPECT_EQ(empty["collection_value_usd"], 0.0);
  EXPECT_EQ(empty["wishlist_value_usd"], 0.0);
  EXPECT_EQ(empty["last_sync_at"], nullptr);
  EXPECT_EQ(empty["recent_decks"], Json::array());

  own({{"bolt-m10", 2}, {"bolt-m10", 3, "MP"}, {"krenko-m13", 1, "LP", true}, {"bolt-2x2", 1}, {"pokemon:base1-4", 4}});
  with_db([](db::Connection& c) {
    test::add_wishlist(c,
                       {{"krenko-m13", 2, true}, {"solring-c21", 1, true}, {"thopter-atq", 1}, {"pokemon:base1-4", 9}});
    for (int i = 0; i < 7; ++i)
      test::add_deck(c, "Deck " + std::to_string(i), "mtg", "2025-01-0" + std::to_string(i + 1));
    test::add_deck(c, "Pokémon deck", "pokemon", "2025-02-01");
    // A sync time is stored for both games, so a reply that took the wrong one would show.
    ASSERT_TRUE(c.exec("INSERT INTO app_settings (key, value) VALUES ('last_sync_at', '2025-01-09T10:00:00+00:00'), "
                       "('last_sync_at_pokemon', '2025-02-09T10:00:00+00:00')")
                    .ok());
  });
  // Counted from the catalogue instead of written as a number, so added test cards do not break
  // the check. The lambda releases the lock before the next command.
  const int64_t printings = [&] {
    auto db = app.state().db.lock();
    return *db::query_int(**db, "SELECT COUNT(*) FROM card_printings WHERE game = 'mtg'");
  }();
  Json usd = app.ok("dashboard_summary");
  // The five most recently changed of the game's seven decks.
  std::vector<std::string> recent;
  for (const auto& d : usd["recent_decks"]) recent.push_back(d.at("name").get<std::string>());
  EXPECT_EQ(recent, (std::vector<std::string>{"Deck 6", "Deck 5", "Deck 4", "Deck 3", "Deck 2"}));
  EXPECT_EQ(usd["recent_decks"][0].size(), 9u);
  // The decks and the two amounts are checked apart and then removed, so the comparison below
  // covers exactly the fields that remain.
  usd.erase("recent_decks");
  // 2 × 2.5 + 3 × 2.5 × 0.7 + 20 × 0.85 + the 2X2 Bolt's estimate 2.5; the wishlist: 2 × 20, the Sol Ring's
  // normal price for its foil, nothing for the unpriced Ornithopter.
  EXPECT_DOUBLE_EQ(usd["collection_value_usd"].get<double>(), 29.75);
  EXPECT_DOUBLE_EQ(usd["wishlist_value_usd"].get<double>(), 41.5);
  usd.erase("collection_value_usd");
  usd.erase("wishlist_value_usd");
  // The cards are 2 + 3 + 1 + 1 copies of three printings, and the wishlist adds up quantities: 2
  // + 1 + 1. The Pokémon rows are in neither figure.
  EXPECT_EQ(usd, Json({{"cards_owned", 7},
                       {"unique_cards_owned", 3},
                       {"deck_count", 7},
                       {"wishlist_count", 4},
                       {"card_db_count", printings},
                       {"last_sync_at", "2025-01-09T10:00:00+00:00"}}));
  app.set_currency("eur");
  const Json eur = app.ok("dashboard_summary");
  EXPECT_DOUBLE_EQ(eur["collection_value_usd"].get<double>(), 4.0 + 4.2 + 12.75 + 2.0);
  // Two foil Krenkos at 15 and the Sol Ring at 1.2; the Ornithopter has no euro price either.
  EXPECT_DOUBLE_EQ(eur["wishlist_value_usd"].get<double>(), 30.0 + 1.2);
  app.set_currency("tix");
  const Json tix = app.ok("dashboard_summary");
  EXPECT_DOUBLE_EQ(tix["collection_value_usd"].get<double>(), 1.0 + 1.05 + 0.425);  // the 2X2 Bolt has no ticket price
  // The two Krenkos at 0.5; the other two wishes have no ticket price and add nothing.
  EXPECT_DOUBLE_EQ(tix["wishlist_value_usd"].get<double>(), 1.0);

  app.set_game("pokemon");
  const Json pokemon = app.ok("dashboard_summary");
  EXPECT_EQ(pokemon["cards_owned"], 4);
  EXPECT_EQ(pokemon["deck_count"], 1);
  EXPECT_EQ(pokemon["wishlist_count"], 9);
  EXPECT_EQ(pokemon["card_db_count"], 3);
  EXPECT_EQ(pokemon["last_sync_at"], "2025-01-09T10:00:00+00:00");  // the Magic sync's time, whatever the game
  EXPECT_EQ(pokemon["recent_decks"].size(), 1u);
}

// The collection's figures of the dashboard as the one statement over the entries gave them, with the
// distinct printings counted among the entries (the form the owned printings' count replaces).
TEST_F(Analytics, DashboardCollectionFiguresAreWhatTheEntriesGave) {
  std::vector<std::string> ids;
  with_db([&](db::Connection& c) {
    std::vector<std::string> numbers;
    for (int i = 1; i <= 80; ++i) numbers.push_back(std::to_string(i));
    ids = test::add_test_set(c, "mtg", "DSH", "Dashboard", numbers);
    for (const std::string& id : test::add_test_set(c, "pokemon", "PKD", "Pokemon", {"1", "2", "3"})) ids.push_back(id);
    // Missing and zero prices stand among the others, and 10.333 and 7.005 have a third decimal,
    // so a sum rounded on the way would differ from the reference.
    const std::optional<double> prices[] = {std::nullopt, 0.0, 0.25, 1.5, 2.5, 10.333, 0.1, 7.005};
    auto price =
        c.prepare("INSERT INTO prices (scryfall_id, usd, usd_foil, eur, eur_foil, tix) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .value();
    for (size_t i = 0; i < ids.size(); ++i)
      ASSERT_TRUE(price
                      .execute(ids[i], prices[i % 8], prices[i * 3 % 8], prices[i * 5 % 8], prices[i * 7 % 8],
                               prices[i / 3 % 8])
                      .ok());
  });
  std::mt19937 rng(31);
  const char* conditions[] = {"NM", "LP", "MP", "HP", "DMG", "EX"};
  std::vector<test::OwnedCopy> copies;
  for (int i = 0; i < 300; ++i)
    copies.push_back(
        {ids[rng() % ids.size()], static_cast<int64_t>(1 + rng() % 4), conditions[rng() % 6], rng() % 3 == 0});
  own(copies);
  own({{"bolt-m10", 2}, {"bolt-2x2", 1, "LP", true}});
  // The entries of these two printings remain in the collection without a catalogue row, so the
  // command and the reference have to treat such leftovers alike.
  app.exec(
      "PRAGMA foreign_keys = OFF; DELETE FROM card_printings WHERE scryfall_id IN ('DSH-4', 'DSH-40'); "
      "PRAGMA foreign_keys = ON");
  for (int round = 0; round < 2; ++round) {
    // The second time with entries of storage classes the program does not write (a text foil flag, a
    // number for a condition), which the SQL reckons as it always did.
    if (round == 1)
      app.exec(
          "UPDATE collection_items SET foil = 'yes' WHERE id = (SELECT MIN(id) FROM collection_items); "
          "UPDATE collection_items SET condition = 3 WHERE id = (SELECT MAX(id) FROM collection_items WHERE "
          "scryfall_id LIKE 'DSH-%')");
    // No Lorcana card is owned here, which makes that game the case of a collection without
    // entries.
    for (const char* game : {"mtg", "pokemon", "lorcana"}) {
      app.set_game(game);
      for (const char* currency : {"usd", "eur", "tix"}) {
        app.set_currency(currency);
        const Json got = app.ok("dashboard_summary");
        Json want;
        with_db([&](db::Connection& c) {
          // One pass gives copies, distinct printings and value. COALESCE turns the NULL sum of a
          // game with no entries into 0.
          auto st = c.prepare(
                         "SELECT COALESCE(SUM(ci.quantity), 0), COUNT(DISTINCT ci.scryfall_id), "
                         "COALESCE(SUM(ci.quantity * " +
                         price_expr_for_currency(currency, "pr") +
                         "), 0) FROM collection_items ci CROSS JOIN owned_printings pr ON pr.scryfall_id = "
                         "ci.scryfall_id WHERE pr.game = ?1")
                        .value();
          st.bind(1, std::string(game));
          ASSERT_TRUE(st.step().value());
          // The value is taken as it comes from the sum, without rounding, so the dashboard has to
          // return the exact figure and not one in cents.
          want = {{"collection_value_usd", st.get_double(2)},
                  {"cards_owned", st.get_int(0)},
                  {"unique_cards_owned", st.get_int(1)}};
        });
        // For Lorcana a count of 0 is right, so the bound is -1; the other two games must own
        // something, or the comparison would prove nothing.
        EXPECT_GT(want["unique_cards_owned"].get<int64_t>(), std::string(game) == "lorcana" ? -1 : 0);
        // Only the three collection figures are compared; the rest of the dashboard does not come
        // from this statement.
        for (const char* key : {"collection_value_usd", "cards_owned", "unique_cards_owned"})
          EXPECT_EQ(got[key].dump(), want[key].dump()) << game << ", " << currency << ", " << key << ", " << round;
      }
    }
  }
}

}  // namespace
}  // namespace tcg
