/*
 * Checks estimate_power, which turns a deck list and an average mana value into a score, a
 * bracket, a label and a list of signals. The average is passed in beside the deck, so a case can
 * pair any cards with any curve. One table pins whole results, a second test walks the edges
 * between brackets, and the last test pins the size and both ends of the game changer list.
 */
#include <gtest/gtest.h>

#include "decks/deck_entries.hpp"
#include "decks/power.hpp"

namespace tcg {
namespace {

using test::add_distinct;
using test::entry;

// Sets only the name and category; a card that needs rules text or another oracle_id is pushed
// separately by the test.
std::vector<DeckCardEntry> with_names(std::initializer_list<const char*> names, const char* category = "mainboard") {
  std::vector<DeckCardEntry> d;
  for (const char* n : names) d.push_back(entry({.name = n, .category = category}));
  return d;
}

struct PowerCase {
  const char* what;
  std::vector<DeckCardEntry> deck;
  double average;
  int64_t score;
  int64_t bracket;
  std::string label;
  std::vector<std::string> signals;
};

TEST(PowerEstimate, ScoresBracketsAndSignals) {
  // Three listed cards at 3 points each and 2 for the extra turn make 11; an average of 3.1 adds
  // nothing.
  auto optimized = with_names({"Sol Ring", "Mana Crypt", "Demonic Tutor"});
  optimized.push_back(entry({.name = "Time Warp", .text = "Take an extra turn after this one."}));
  auto seven = with_names(
      {"Sol Ring", "Mana Crypt", "Mana Vault", "Chrome Mox", "Mox Diamond", "Jeweled Lotus", "Grim Monolith"});
  // The three entries differ in category or oracle_id but share a name, so they must score 3 and
  // not 9.
  auto twice = with_names({"Sol Ring"});
  twice.push_back(entry({.name = "Sol Ring", .category = "commander"}));
  twice.push_back(entry({.name = "Sol Ring", .oracle_id = "other printing"}));
  auto sideboard_only = with_names({"Sol Ring", "Armageddon"}, "sideboard");
  // Five denial cards at 2 points make 10 and the average of 2.5 adds 1, giving 11. The upper-case
  // name must still match and be listed as given.
  auto denial = with_names({"ARMAGEDDON", "Winter Orb", "Static Orb", "Jokulhaups", "Obliterate"});
  const PowerCase cases[] = {
      {"three high-impact cards and an extra turn",
       optimized,
       3.1,
       11,
       4,
       "Optimized",
       {"3 high-impact card(s): Sol Ring, Mana Crypt, Demonic Tutor", "1 extra-turn spell(s)"}},
      {"only a low curve", with_names({"Opt"}), 2.15, 2, 2, "Core", {"low mana curve (avg MV 2.15)"}},
      {"an average shown with two decimals", with_names({"Opt"}), 2.1, 2, 2, "Core", {"low mana curve (avg MV 2.10)"}},
      {"an average of exactly 2.2 earns one point",
       with_names({"Opt"}),
       2.2,
       1,
       1,
       "Exhibition / Casual",
       {"No strong power signals detected."}},
      {"no non-land cards", {}, 0, 0, 1, "Exhibition / Casual", {"No strong power signals detected."}},
      {"names compared without ASCII case, listed as written",
       with_names({"sol ring"}),
       3,
       3,
       2,
       "Core",
       {"1 high-impact card(s): sol ring"}},
      {"one card counts once across printings and categories",
       twice,
       3,
       3,
       2,
       "Core",
       {"1 high-impact card(s): Sol Ring"}},
      {"sideboard cards count for nothing",
       sideboard_only,
       3,
       0,
       1,
       "Exhibition / Casual",
       {"No strong power signals detected."}},
      {"seven high-impact cards",
       seven,
       3,
       21,
       5,
       "cEDH / Competitive",
       {"7 high-impact card(s): Sol Ring, Mana Crypt, Mana Vault, Chrome Mox, Mox Diamond, Jeweled Lotus, …and 1 "
        "more"}},
      {"mass land denial lists four and the tail",
       denial,
       2.5,
       11,
       4,
       "Optimized",
       {"mass land denial: ARMAGEDDON, Winter Orb, Static Orb, Jokulhaups, …and 1 more"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PowerEstimate p = estimate_power(c.deck, c.average);
    EXPECT_EQ(p.score, c.score);
    EXPECT_EQ(p.bracket, c.bracket);
    EXPECT_EQ(p.label, c.label);
    // Vectors compare element by element, so the order of the signals and their exact wording both
    // count.
    EXPECT_EQ(p.signals, c.signals);
  }
}

TEST(PowerEstimate, BracketBoundaries) {
  // Score = 2 per mass land denial card + the curve bonus, so each score below is reachable.
  const std::pair<int64_t, int64_t> expected[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {8, 3}, {9, 4}, {16, 4}, {17, 5}};
  const char* denial[] = {"Armageddon", "Jokulhaups",  "Obliterate",     "Static Orb",
                          "Winter Orb", "Catastrophe", "Ravages of War", "Decree of Annihilation"};
  for (auto [score, bracket] : expected) {
    std::vector<DeckCardEntry> d;
    // Integer division gives the number of cards and leaves the odd point to the curve: 17 takes
    // all eight names for 16 points plus 1, while 1 takes no card at all.
    for (int i = 0; i < score / 2; ++i) d.push_back(entry({.name = denial[i]}));
    const double average = score % 2 ? 2.5 : 3.0;  // 2.5 earns the one-point bonus
    PowerEstimate p = estimate_power(d, average);
    EXPECT_EQ(p.score, score);
    EXPECT_EQ(p.bracket, bracket) << score;
  }
}

TEST(PowerEstimate, GameChangerNames) {
  const auto& names = game_changer_names();
  // Stops here on a wrong size, so front and back are not read from an empty list.
  ASSERT_EQ(names.size(), 32u);
  EXPECT_EQ(names.front(), "Sol Ring");
  EXPECT_EQ(names.back(), "Grand Arbiter Augustin IV");
}

}  // namespace
}  // namespace tcg
