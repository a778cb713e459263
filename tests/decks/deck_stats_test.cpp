/*
 * Checks the figures that validate_deck works out from a list of deck entries, a format and a
 * game: card counts, mana curve, colour symbols, identity, value and power. The entries are built
 * in memory by shared helpers, and the result is read directly from the returned struct, so no
 * database takes part. Larger decks are used where totals matter, and a table of small decks
 * isolates one counting rule at a time. The last test turns the result into JSON and fixes the
 * order of its keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "decks/deck_entries.hpp"
#include "decks/deck_stats.hpp"

namespace tcg {
namespace {

using test::add_distinct;
using test::entry;
using Curve = std::array<int64_t, 8>;

// The token has a quantity, an identity and a price, so each zero below shows that the category
// was skipped and not that there was nothing to count.
TEST(DeckStats, TokensCountForNothing) {
  std::vector<DeckCardEntry> d = {entry({.name = "Goblin",
                                         .category = "token",
                                         .quantity = 4,
                                         .type = "Token Creature",
                                         .identity = R"(["R"])",
                                         .usd = 1.0})};
  DeckStats s = validate_deck(d, "casual", "mtg");
  EXPECT_EQ(s.total_cards, 0);
  EXPECT_EQ(s.mainboard_cards, 0);
  EXPECT_EQ(s.average_mana_value, 0);
  EXPECT_EQ(s.mana_curve, Curve{});
  EXPECT_TRUE(s.color_identity.empty());
  EXPECT_EQ(s.estimated_value_usd, 0);
}

// The figures cover different parts of the deck. The total is 24 + 20 + 16 + 15 = 75. The
// noncreature count takes in the sideboard, 16 + 15 = 31, while the curve and the colour symbols
// leave it out.
TEST(DeckStats, SixtyCardMagicDeckWithSideboard) {
  std::vector<DeckCardEntry> d;
  add_distinct(d, 24, {.name = "Land", .type = "Land", .cmc = 0});
  add_distinct(d, 20, {.name = "Bear", .type = "Creature — Bear", .cmc = 2, .cost = "{1}{G}"});
  add_distinct(d, 16, {.name = "Bolt", .type = "Instant", .cmc = 3, .cost = "{2}{R}"});
  add_distinct(d, 15, {.name = "Side", .category = "sideboard", .type = "Instant", .cmc = 1, .cost = "{U}"});
  DeckStats s = validate_deck(d, "modern", "mtg");
  EXPECT_EQ(s.total_cards, 75);
  EXPECT_EQ(s.mainboard_cards, 60);
  EXPECT_EQ(s.land_count, 24);
  EXPECT_EQ(s.creature_count, 20);
  EXPECT_EQ(s.noncreature_count, 31);
  EXPECT_EQ(s.mana_curve, (Curve{0, 0, 20, 16, 0, 0, 0, 0}));
  // Lands are left out of the average: (20 x 2 + 16 x 3) / 36 = 88 / 36, which is 2.444 and is
  // rounded to two decimals.
  EXPECT_DOUBLE_EQ(s.average_mana_value, 2.44);
  // One {G} on each of 20 cards gives 20; the generic {1} adds to no colour.
  EXPECT_EQ(s.color_distribution.g, 20);
  EXPECT_EQ(s.color_distribution.r, 16);
  EXPECT_EQ(s.color_distribution.u, 0);  // sideboard symbols are not counted
}

// One row of the rule table: a small deck together with the checks that its figures must pass, and
// a description that is printed when they fail.
struct Case {
  const char* what;
  std::vector<DeckCardEntry> deck;
  std::string game;
  std::function<void(const DeckStats&)> check;
};

// Each deck is kept so small that the expected number can be worked out by hand. In the value
// case, 3 x 0.333 + 1.00 = 1.999 is rounded to 2.00; the unpriced card adds nothing, and the
// token's 9.00 is left out.
TEST(DeckStats, CountingRules) {
  const Case cases[] = {
      {"a creature land is a land and stays out of the curve",
       {entry({.name = "Mutavault", .type = "Land Creature", .cmc = 0})},
       "mtg",
       [](const DeckStats& s) {
         EXPECT_EQ(s.land_count, 1);
         EXPECT_EQ(s.creature_count, 0);
         EXPECT_EQ(s.mana_curve, Curve{});
       }},
      {"mana value 9 goes to the last bucket, 2.5 to bucket 2 with its exact weight",
       {entry({.name = "Big", .cmc = 9}), entry({.name = "Half", .cmc = 2.5})},
       "mtg",
       [](const DeckStats& s) {
         // The last of the eight buckets, index 7, collects every higher value, and fractions are
         // cut down for the bucket only. The average still uses the true values: (9 + 2.5) / 2 =
         // 5.75.
         EXPECT_EQ(s.mana_curve, (Curve{0, 0, 1, 0, 0, 0, 0, 1}));
         EXPECT_DOUBLE_EQ(s.average_mana_value, 5.75);
       }},
      {"the same card as commander and in the mainboard counts twice",
       {entry({.name = "Krenko", .category = "commander", .cmc = 4, .cost = "{2}{R}{R}"}),
        entry({.name = "Krenko", .cmc = 4, .cost = "{2}{R}{R}"})},
       "mtg",
       [](const DeckStats& s) {
         // The commander is part of the mainboard figures. Two cards with two {R} each give 4 red
         // symbols.
         EXPECT_EQ(s.mainboard_cards, 2);
         EXPECT_EQ(s.mana_curve[4], 2);
         EXPECT_EQ(s.color_distribution.r, 4);
       }},
      {"hybrid symbols count for both colours; a land without cost adds nothing",
       {entry({.name = "Hybrid", .quantity = 2, .cost = "{1}{W/U}{W/U}"}),
        entry({.name = "Plains", .type = "Basic Land — Plains", .cmc = 0})},
       "mtg",
       [](const DeckStats& s) {
         // Two copies with two {W/U} each give 4 for white and 4 for blue. The generic {1} is not
         // counted as colourless.
         EXPECT_EQ(s.color_distribution.w, 4);
         EXPECT_EQ(s.color_distribution.u, 4);
         EXPECT_EQ(s.color_distribution.c, 0);
       }},
      {"phyrexian, two-generic hybrid, colourless; X and snow add nothing",
       {entry({.name = "Mix", .cost = "{2/W}{W/P}{C}{X}{S}"})},
       "mtg",
       [](const DeckStats& s) {
         // {2/W} and {W/P} each count once for white, and only an explicit {C} counts as
         // colourless.
         EXPECT_EQ(s.color_distribution.w, 2);
         EXPECT_EQ(s.color_distribution.c, 1);
       }},
      {"a sideboard card's identity is part of the deck's",
       {entry({.name = "Opt", .identity = R"(["U"])"}),
        entry({.name = "Bolt", .category = "sideboard", .identity = R"(["R"])"})},
       "mtg",
       [](const DeckStats& s) {
         // The result is sorted and not in order of appearance, as the blue card comes first in
         // the deck.
         EXPECT_EQ(s.color_identity, (std::vector<std::string>{"R", "U"}));
       }},
      {"a negative quantity counts as zero",
       {entry({.name = "Odd", .quantity = -3, .cmc = 2, .cost = "{R}", .usd = 5.0})},
       "mtg",
       [](const DeckStats& s) {
         // The quantity is raised to zero before it is used, so the price and the symbol cannot
         // turn the sums negative.
         EXPECT_EQ(s.total_cards, 0);
         EXPECT_EQ(s.mana_curve, Curve{});
         EXPECT_EQ(s.color_distribution.r, 0);
         EXPECT_EQ(s.estimated_value_usd, 0);
       }},
      {"value: every category but tokens, unpriced cards add nothing, two decimals",
       {entry({.name = "A", .quantity = 3, .usd = 0.333}), entry({.name = "B", .category = "maybeboard", .usd = 1.0}),
        entry({.name = "C"}), entry({.name = "T", .category = "token", .usd = 9.0})},
       "mtg",
       [](const DeckStats& s) { EXPECT_DOUBLE_EQ(s.estimated_value_usd, 2.0); }},
  };
  for (const auto& c : cases) {
    // Puts the row's description into any failure message, since the checks inside the lambdas do
    // not say which row they belong to.
    SCOPED_TRACE(c.what);
    c.check(validate_deck(c.deck, "casual", c.game));
  }
}

// Inks come from the card's colours and are counted per copy, because the cost is a plain number
// without symbols. The Magic figures stay at zero, and the power estimate keeps its empty state:
// bracket 0, no label and no signals.
TEST(DeckStats, LorcanaInksAndNoPowerEstimate) {
  std::vector<DeckCardEntry> d;
  add_distinct(d, 30, {.name = "Amber", .type = "Character", .cost = "5", .colors = R"(["Amber"])"});
  add_distinct(d, 30, {.name = "Steel", .type = "Character", .cost = "5", .colors = R"(["Steel"])"});
  DeckStats s = validate_deck(d, "core", "lorcana");
  EXPECT_EQ(s.ink_distribution, (std::map<std::string, int64_t>{{"Amber", 30}, {"Steel", 30}}));
  EXPECT_EQ(s.color_distribution.w + s.color_distribution.u + s.color_distribution.c, 0);
  EXPECT_EQ(s.power.bracket, 0);
  EXPECT_EQ(s.power.label, "");
  EXPECT_TRUE(s.power.signals.empty());
  EXPECT_TRUE(s.legality.is_legal);
}

// Walks the object in its stored order, so moving a field in to_json makes this fail even when the
// content is the same.
TEST(DeckStats, ReplyKeysInOrder) {
  Json j;
  to_json(j, validate_deck({entry({.name = "Opt"})}, "casual", "mtg"));
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"total_cards", "mainboard_cards", "land_count", "creature_count",
                                            "noncreature_count", "average_mana_value", "mana_curve",
                                            "color_distribution", "ink_distribution", "color_identity",
                                            "estimated_value_usd", "legality", "power"}));
  // All six symbol counts are written even when they are zero, so a reader of the reply need not
  // handle absent keys.
  EXPECT_EQ(j["color_distribution"].dump(), R"({"w":0,"u":0,"b":0,"r":0,"g":0,"c":0})");
  EXPECT_EQ(j["power"]["bracket"], 2);  // average 1.0: the low-curve bonus
}

}  // namespace
}  // namespace tcg
