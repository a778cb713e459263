// The TCGplayer price refresh: set matching, the refresh per game against a loopback tcgcsv service (the
// published Pokémon samples and small documents of the other games), its failures, and a write of the
// interface while it runs.
#include "import/sources/tcgcsv_prices.hpp"

#include <gtest/gtest.h>

#include "collection/tcgcsv_docs.hpp"

namespace tcg {
namespace {

using test::card_product;
using test::price_row;
using test::tcgcsv_group;
using test::tcgcsv_results;

// Each printing's id is the set name plus its key, so a repeated key gives two printings with the
// same id. Keys are stored as given, so cases must pass them already reduced: "2", not "2/64".
LocalSet local_set(const std::string& name, const std::vector<std::string>& keys) {
  LocalSet set{name, {}};
  for (const std::string& k : keys) set.printings.push_back({name + "#" + k, k});
  return set;
}

// Product ids count up from 1 in key order. emplace leaves an existing key alone, so a repeated
// key keeps the product it got first and uses up no number.
TcgcsvGroupProducts group(uint32_t id, const std::string& name, const std::vector<std::string>& keys) {
  TcgcsvGroupProducts g{id, name, {}};
  for (const std::string& k : keys) g.numbers.emplace(k, static_cast<uint32_t>(g.numbers.size() + 1));
  return g;
}

// Feeds match_sets one local set per case and expects at most one pair. The rules checked are a
// minimum number of printings, then the share of the set's distinct keys found in a group, then
// the likeness of the names, and last the order of the groups.
TEST(SetMatching, SizeShareAndTieBreaks) {
  struct Case {
    const char* what;
    LocalSet set;
    std::vector<TcgcsvGroupProducts> groups;
    // Unset means no match. It is an index into groups, not the group's own id, so 0 is a real
    // match and has to be told apart from an unset value.
    std::optional<size_t> group;  // the matched group's index
  };
  // The minimum counts printings and the share counts distinct keys: "1", "2", "3", "3" passes
  // with four printings, and two of its three keys are found. At four keys, 2/4 is enough and 1/4
  // is not. Likeness is more than containment: "Base Set" goes to "Base", although the longer name
  // holds all of "Base Set".
  const Case cases[] = {
      {"three printings are too few", local_set("Jungle", {"1", "2", "3"}), {group(1, "Jungle", {"1", "2", "3"})}, {}},
      {"repeated keys count once in the share",
       local_set("Jungle", {"1", "2", "3", "3"}),
       {group(1, "Jungle", {"1", "2"})},
       0},
      {"exactly half qualifies", local_set("Jungle", {"1", "2", "3", "4"}), {group(1, "Fossil", {"1", "2", "9"})}, 0},
      {"a quarter does not", local_set("Jungle", {"1", "2", "3", "4"}), {group(1, "Jungle", {"1"})}, {}},
      {"the larger share wins over the name",
       local_set("Jungle", {"1", "2", "3", "4"}),
       {group(1, "Jungle", {"1", "2", "3"}), group(2, "Fossil", {"1", "2", "3", "4"})},
       1},
      {"equal shares: the more similar name",
       local_set("Base Set", {"1", "2", "3", "4"}),
       {group(1, "SV01: Scarlet & Violet Base Set", {"1", "2", "3", "4"}), group(2, "Base", {"1", "2", "3", "4"})},
       1},
      {"equal shares and names: the first group",
       local_set("Jungle", {"1", "2", "3", "4"}),
       {group(1, "Jungle", {"1", "2", "3", "4"}), group(2, "Jungle", {"1", "2", "3", "4"})},
       0},
      {"only empty keys never match", local_set("Blank", {"", "", "", ""}), {group(1, "Blank", {"1"})}, {}},
      {"no groups", local_set("Jungle", {"1", "2", "3", "4"}), {}, {}},
  };
  for (const Case& c : cases) {
    const auto matches = match_sets({c.set}, c.groups);
    // Tests whether an index is present, not its value, so a match with group 0 takes this branch.
    // The leading 0 in the expected pair is the position of the only set passed in.
    if (c.group) {
      EXPECT_EQ(matches, (std::vector<SetMatch>{{0, *c.group}})) << c.what;
    } else {
      EXPECT_TRUE(matches.empty()) << c.what;
    }
  }
  // Several sets may take the same group; each set takes one.
  const auto both = match_sets({local_set("A", {"1", "2", "3", "4"}), local_set("B", {"1", "2", "3", "4"})},
                               {group(7, "A B", {"1", "2", "3", "4"})});
  // Pairs are (set index, group index), ordered by set. The second number is 0, the group's
  // position, and not its id 7.
  EXPECT_EQ(both, (std::vector<SetMatch>{{0, 0}, {1, 0}}));
}

// Each test gets a fresh fixture holding the app with its database and a loopback server. Paths
// given to f.serve and f.requests are relative to f.base(), and the first path segment is the
// category of the game: 1 for mtg, 2 for yugioh, 3 for pokemon, 71 for lorcana.
struct PriceRefresh : ::testing::Test {
  test::TcgcsvFixture f;

  // Calls the job directly rather than through the command, so the test gets the summary or the
  // error itself. The fixture's clock is fixed, which makes captured_at predictable.
  Result<PriceRefreshSummary> refresh(const std::string& game) {
    return run_price_refresh_job(f.app.state(), f.app.handle(), game, f.base(), f.clock());
  }
  // "usd|usd_foil|eur" of a printing's prices row, "none" without one.
  std::string prices(const std::string& id) {
    // In SQL, joining text with NULL gives NULL, so each column is wrapped first. Without that, a
    // row with one missing price could not be told from a printing that has no row.
    return f
        .text(
            "SELECT IFNULL(usd, 'NULL') || '|' || IFNULL(usd_foil, 'NULL') || '|' || IFNULL(eur, 'NULL') "
            "FROM prices WHERE scryfall_id = '" +
            id + "'")
        .value_or("none");
  }
  // The condition is pasted into the statement as SQL. The default "1" is true for every row, so a
  // plain call counts all rows the refresh wrote.
  int64_t history(const std::string& where = "1") {
    return f.count("SELECT COUNT(*) FROM price_history WHERE source = 'tcgcsv' AND " + where);
  }

  // The Pokémon samples with three local sets: Jungle (5 of its cards and one it lacks), Surging Sparks
  // (4 cards) and a set of 3 printings, too few to match.
  void pokemon_sets() {
    // Jungle's numbers are spelled in different ways on purpose ("2/64", "003"), so pricing them
    // shows that local and remote numbers are reduced to the same key. The three sets hold 6 + 4 +
    // 3 = 13 printings, the total the summaries report.
    test::serve_tcgcsv_samples(f.server, "/tcgplayer");
    f.add_set("pokemon", "base2", "Jungle", {"1", "2/64", "003", "4", "64", "99"});
    f.add_set("pokemon", "sv8", "Surging Sparks", {"122", "134", "208", "247"});
    f.add_set("pokemon", "tiny", "Tiny Promos", {"1", "2", "3"});
  }
};

TEST_F(PriceRefresh, PokemonSamplesAreMatchedAndPriced) {
  pokemon_sets();
  auto summary = refresh("pokemon");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // Sets seen, sets matched, printings seen, printings priced. The 9 are five of Jungle's six,
  // since 99 has no product, plus all four of Surging Sparks.
  EXPECT_EQ(*summary, (PriceRefreshSummary{3, 2, 13, 9}));

  std::vector<std::string> expected = {"index 0/0 Contacting tcgcsv (TCGplayer prices)…"};
  // The counter gives the groups finished so far and the text the one being read, so the first
  // line says 0/10 and (1/10), and the last 9/10 and (10/10).
  for (int i = 0; i < 10; ++i) {
    expected.push_back("download " + std::to_string(i) + "/10 Reading TCGplayer sets… (" + std::to_string(i + 1) +
                       "/10)");
  }
  expected.insert(expected.end(), {"import 0/2 Pricing sets… (1/2)", "import 1/2 Pricing sets… (2/2)",
                                   "done 9/13 Priced 9 cards across 2 sets", "fallback 0/1 Updating price estimates…"});
  EXPECT_EQ(f.progress(), expected);

  // One request per document, prices only for the two matched groups.
  EXPECT_EQ(f.requests("/3/groups"), 1);
  // Products are read for every group, since matching needs their numbers. 24325 has no document
  // here and answers 404, yet it is asked only once and the run goes on without it.
  for (const char* g : {"635", "1455", "23651", "24325"})
    EXPECT_EQ(f.requests(std::string("/3/") + g + "/products"), 1) << g;
  EXPECT_EQ(f.requests("/3/635/prices"), 1);
  EXPECT_EQ(f.requests("/3/23651/prices"), 1);
  EXPECT_EQ(f.requests("/3/1455/prices"), 0);

  struct Case {
    const char* id;
    const char* prices;
  };
  // A product can have several price rows, one per finish or edition. The preferred one is picked
  // by its name and not by its place in the document.
  const Case cases[] = {
      {"pokemon:base2-1", "25.92|NULL|NULL"},     // Unlimited Holofoil before 1st Edition Holofoil
      {"pokemon:base2-2/64", "21.92|NULL|NULL"},  // "2/64" and "02/64" share key 2
      {"pokemon:base2-003", "62.67|NULL|NULL"},
      {"pokemon:base2-64", "0.24|NULL|NULL"},  // Unlimited before 1st Edition
      {"pokemon:base2-99", "none"},            // no such product
      {"pokemon:sv8-134", "0.05|NULL|NULL"},   // Normal before the Reverse Holofoil listed first
      {"pokemon:sv8-247", "55.95|NULL|NULL"},
      {"pokemon:tiny-1", "none"},  // not matched
  };
  for (const Case& c : cases) EXPECT_EQ(prices(c.id), c.prices) << c.id;
  EXPECT_EQ(history(), 9);
  // The service's prices go into usd alone, so the foil and euro columns of the new history rows
  // stay NULL.
  EXPECT_EQ(history(std::string("captured_at = '") + test::kFixedNowText + "' AND usd_foil IS NULL AND eur IS NULL"),
            9);
  EXPECT_EQ(f.text("SELECT captured_at FROM prices WHERE scryfall_id = 'pokemon:base2-1'"), test::kFixedNowText);

  // A second run replaces the prices and adds a second snapshot.
  f.serve("/3/635/prices", tcgcsv_results({price_row(45120, 30.5)}));
  // Calls the job itself because refresh() is tied to the fixed clock. One day later the new rows
  // get a captured_at of their own and sit beside the first snapshot.
  auto again = run_price_refresh_job(f.app.state(), f.app.handle(), "pokemon", f.base(),
                                     [] { return test::fixed_now() + std::chrono::hours(24); });
  ASSERT_TRUE(again.ok()) << again.error().display();
  // The replaced document prices one Jungle card, and Surging Sparks still has its four: 1 + 4 =
  // 5. The history grows by the same number, from 9 to 14.
  EXPECT_EQ(again->cards_priced, 5u);
  EXPECT_EQ(prices("pokemon:base2-1"), "30.5|NULL|NULL");
  EXPECT_EQ(prices("pokemon:base2-2/64"), "21.92|NULL|NULL");  // no longer priced: left as it was
  EXPECT_EQ(history(), 14);
}

TEST_F(PriceRefresh, MagicOnlyFillsPrintingsWithoutScryfallPrices) {
  const auto ids = f.add_set("mtg", "TST", "Test Magic", {"1", "2", "3", "4"});
  // Covers each starting state: a dollar price, only a euro price, only a foil price, and no row
  // at all for TST-4.
  f.exec(R"(INSERT INTO prices (scryfall_id, usd, usd_foil, eur) VALUES
              ('TST-1', 1.0, NULL, NULL), ('TST-2', NULL, NULL, 0.5), ('TST-3', NULL, 3.0, NULL))");
  f.serve("/1/groups", tcgcsv_results({tcgcsv_group(501, "TST: Test Magic")}));
  f.serve("/1/501/products",
          tcgcsv_results({card_product(11, "1"), card_product(12, "2"), card_product(13, "3"), card_product(14, "4")}));
  f.serve("/1/501/prices",
          tcgcsv_results({price_row(11, 10), price_row(12, 20), price_row(13, 30), price_row(14, 40)}));
  auto summary = refresh("mtg");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // The priced count is 4 although only TST-3 and TST-4 change in the prices table. A printing
  // counts once a price was found for it, even when the stored one is kept.
  EXPECT_EQ(*summary, (PriceRefreshSummary{1, 1, 4, 4}));
  EXPECT_EQ(prices("TST-1"), "1.0|NULL|NULL");  // Scryfall's dollar price stays
  EXPECT_EQ(prices("TST-2"), "NULL|NULL|0.5");  // so does a euro price
  EXPECT_EQ(prices("TST-3"), "30.0|3.0|NULL");  // filled; the foil price stays
  EXPECT_EQ(prices("TST-4"), "40.0|NULL|NULL");
  // Every matched printing has its TCGplayer price in the history, kept or not.
  EXPECT_EQ(f.text("SELECT group_concat(usd, ',') FROM (SELECT usd FROM price_history ORDER BY scryfall_id)"),
            "10.0,20.0,30.0,40.0");
  // The estimate for the card behind TST-3 is 30.0, a price this run stored, so the fallback table
  // has to be rebuilt after the prices are written.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM oracle_price_fallback WHERE oracle_id = 'o-TST-3' AND usd = 30.0"), 1);
}

TEST_F(PriceRefresh, OtherGamesReplaceTheDollarPriceOnly) {
  f.add_set("yugioh", "LOB", "Legend of Blue Eyes White Dragon", {"LOB-001", "LOB-002", "LOB-E003", "LOB-EN004"});
  f.exec(
      "INSERT INTO prices (scryfall_id, usd, usd_foil, eur, eur_foil) VALUES ('yugioh:LOB-LOB-001', 1.0, 2.0, 0.9, "
      "1.5)");
  f.serve("/2/groups", tcgcsv_results({tcgcsv_group(7, "Legend of Blue Eyes White Dragon"), tcgcsv_group(8, "Other")}));
  // The region code is ignored on both sides: local LOB-001 meets LOB-EN001, and local LOB-EN004
  // meets LOB-004.
  f.serve("/2/7/products", tcgcsv_results({card_product(71, "LOB-EN001"), card_product(72, "LOB-EN002"),
                                           card_product(73, "LOB-EN003"), card_product(74, "LOB-004")}));
  f.serve("/2/8/products", tcgcsv_results({card_product(81, "XYZ-EN001")}));
  // Product 71 lists 1st Edition at 3.5 before Unlimited at 2.5. Unlimited wins, so the old dollar
  // price of 1.0 becomes 2.5.
  f.serve("/2/7/prices", tcgcsv_results({price_row(71, 3.5, "1st Edition"), price_row(71, 2.5, "Unlimited"),
                                         price_row(72, 0.75), price_row(73, 4.0), price_row(74, 5.0)}));
  auto summary = refresh("yugioh");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(*summary, (PriceRefreshSummary{1, 1, 4, 4}));
  EXPECT_EQ(f.text("SELECT usd || '|' || usd_foil || '|' || eur || '|' || eur_foil FROM prices "
                   "WHERE scryfall_id = 'yugioh:LOB-LOB-001'"),
            "2.5|2.0|0.9|1.5");
  EXPECT_EQ(prices("yugioh:LOB-LOB-E003"), "4.0|NULL|NULL");  // E is no region code: LOB-E003 is lob-3

  // Lorcana asks category 71.
  f.add_set("lorcana", "TFC", "The First Chapter", {"1", "2", "3", "4"});
  // An empty list of groups is a valid answer and not a failure: the run succeeds with nothing
  // matched, and still reports the one set and its four printings.
  f.serve("/71/groups", tcgcsv_results(Json::array()));
  auto lorcana = refresh("lorcana");
  ASSERT_TRUE(lorcana.ok()) << lorcana.error().display();
  EXPECT_EQ(*lorcana, (PriceRefreshSummary{1, 0, 4, 0}));
  EXPECT_EQ(f.requests("/71/groups"), 1);
}

TEST_F(PriceRefresh, RefusalsComeBeforeAnyRequest) {
  f.serve("/1/groups", tcgcsv_results(Json::array()));
  struct Case {
    const char* game;
    const char* error;
  };
  // Game names are compared exactly, so "MTG" is refused where "mtg" is known. No cards of digimon
  // are stored either, yet the error speaks of support, so that check comes before the one for
  // synced cards.
  const Case cases[] = {
      {"MTG", "invalid input: tcgcsv price refresh isn't supported for MTG."},
      {"digimon", "invalid input: tcgcsv price refresh isn't supported for digimon."},
      {"mtg", "invalid input: No mtg cards synced yet — sync the mtg database first."},
  };
  for (const Case& c : cases) {
    auto result = refresh(c.game);
    ASSERT_FALSE(result.ok()) << c.game;
    EXPECT_EQ(result.error().display(), c.error);
  }
  // Printings without a set name or a collector number do not count as synced.
  f.exec("INSERT INTO cards (oracle_id, name) VALUES ('o-x', 'X')");
  f.exec(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_name, collector_number) VALUES "
      "('x1', 'o-x', 'X', NULL, '1'), ('x2', 'o-x', 'X', 'Set', NULL)");
  EXPECT_FALSE(refresh("mtg").ok());
  // The groups document is being served, so a request would have been answered and counted. Even
  // the first progress line must not appear before the checks pass.
  EXPECT_EQ(f.requests("/1/groups"), 0);
  EXPECT_TRUE(f.progress().empty());
}

// A run tolerates the loss of single documents and fails only when the groups document, all
// products or all prices are lost. The cases share one database, so each has to leave the tables
// empty for the next.
TEST_F(PriceRefresh, FailedRequests) {
  pokemon_sets();
  const std::string jungle_prices = f.base() + "/3/635/prices";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> failing;  // path, status (0: body cut short)
    std::string error;                                 // prefix; empty: the run succeeds
    uint64_t matched = 0, priced = 0;
    bool sample_groups_only = false;  // list only the three groups that have documents
  };
  // Where all products fail, the groups without documents answer 404 as well, and the error names
  // one of those. The cut-short case lists only the three groups it breaks, so a network error is
  // the only kind that can be reported. With Jungle's prices gone its set still counts as matched,
  // but only the other four cards are priced.
  const Case cases[] = {
      {"the groups document",
       {{"/3/groups", 500}},
       "invalid input: tcgcsv request failed: HTTP status 500 for url (" + f.base() + "/3/groups)"},
      // Jungle then falls to Best of Promos, which holds four of its six numbers.
      {"one group's products: that group is left out", {{"/3/635/products", 404}}, "", 2, 8},
      {"one matched group's prices: that set stays unpriced", {{"/3/635/prices", 503}}, "", 2, 4},
      {"every products request",
       {{"/3/635/products", 500}, {"/3/1455/products", 500}, {"/3/23651/products", 500}},
       "invalid input: tcgcsv request failed: HTTP status 404 for url (" + f.base() + "/3/24325/products)"},
      {"every products request, cut short",
       {{"/3/635/products", 0}, {"/3/1455/products", 0}, {"/3/23651/products", 0}},
       "network error: ",
       0,
       0,
       true},
      {"every prices request",
       {{"/3/635/prices", 404}, {"/3/23651/prices", 0}},
       "invalid input: tcgcsv request failed: HTTP status 404 for url (" + jungle_prices + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Serving the samples again undoes the failures and the shortened groups list of the case
    // before.
    test::serve_tcgcsv_samples(f.server, "/tcgplayer");
    if (c.sample_groups_only) {
      f.serve("/3/groups", tcgcsv_results({tcgcsv_group(635, "Jungle"), tcgcsv_group(1455, "Best of Promos"),
                                           tcgcsv_group(23651, "SV08: Surging Sparks")}));
    }
    for (const auto& [path, status] : c.failing) {
      if (status == 0) {
        // The whole body would be valid JSON, as leading spaces are allowed. The failure therefore
        // comes from the transfer ending early and not from the parser.
        test::FixtureReply cut = test::FixtureReply::json(std::string(2000, ' ') + "{}");
        cut.cut_after = 10;
        f.server.serve("/tcgplayer" + path, cut);
      } else {
        f.fail(path, status);
      }
    }
    // Reading the progress also empties it. This drops the lines of earlier cases, whose "done"
    // would otherwise fail the check below.
    f.progress();
    auto result = refresh("pokemon");
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().display();
      EXPECT_EQ(result->sets_matched, c.matched);
      EXPECT_EQ(result->cards_priced, c.priced);
      EXPECT_EQ(history(), static_cast<int64_t>(c.priced));
      // Later cases expect empty tables after a failure, and history() must count the rows of one
      // run only.
      f.exec("DELETE FROM price_history; DELETE FROM prices");
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().display().rfind(c.error, 0), 0u) << result.error().display();
      EXPECT_EQ(f.count("SELECT COUNT(*) FROM prices"), 0);
      EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history"), 0);
      // A failed run must not announce an end: neither the closing count nor the rebuilding of the
      // estimates may be reported.
      for (const std::string& line : f.progress()) {
        EXPECT_NE(line.rfind("done", 0), 0u) << line;
        EXPECT_NE(line.rfind("fallback", 0), 0u) << line;
      }
    }
  }
}

TEST_F(PriceRefresh, NoMatchCommitsNothingAndStillRebuildsTheEstimates) {
  // Four printings meet the minimum size, so it is the numbers, found in too small a share or not
  // at all, that keep this set unmatched.
  f.add_set("pokemon", "base2", "Jungle", {"90", "91", "92", "93"});
  test::serve_tcgcsv_samples(f.server, "/tcgplayer");
  auto summary = refresh("pokemon");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(*summary, (PriceRefreshSummary{1, 0, 4, 0}));
  const auto lines = f.progress();
  // Stops the test before size() - 2 can wrap around on a short list.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "done 0/4 Priced 0 cards across 0 sets");
  EXPECT_EQ(lines.back(), "fallback 0/1 Updating price estimates…");
}

// The write lock is taken only after the last download: while the refresh waits for a prices document,
// a write on the shared connection succeeds without waiting for any lock.
TEST_F(PriceRefresh, TheInterfaceWritesWhileARefreshDownloads) {
  pokemon_sets();
  // 23651 belongs to the second matched set, so its prices are the last document fetched. A lock
  // taken at any point during the downloads would still be held when the interface writes.
  auto summary = f.refresh_while_the_interface_writes("/3/23651/prices", [&] { return refresh("pokemon"); });
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(summary->cards_priced, 9u);
}

TEST_F(PriceRefresh, CommandRefusesAMissingGame) {
  // Without the key, the command's argument parsing refuses the call. "chess" is a well-formed
  // argument, so it gets through to the job's own check and returns that error unchanged.
  EXPECT_EQ(f.app.fails("refresh_prices", Json::object()),
            "invalid args `game` for command `refresh_prices`: command refresh_prices missing required key game");
  EXPECT_EQ(f.app.fails("refresh_prices", {{"game", "chess"}}),
            "invalid input: tcgcsv price refresh isn't supported for chess.");
}

}  // namespace
}  // namespace tcg
