/*
 * Checks the deck legality rules for several card games, mostly through one table of cases. A case
 * builds its deck in memory, names a format and a game, and states the verdict, the exact messages
 * in order, and the names over the copy limit or outside the commander's colours. The decks are
 * sized so that rules other than the one under test stay silent, so changing a count in a shared
 * builder shifts the results of many cases. Separate tests cover the format key, the shortened
 * name list and the reading of colour lists.
 */
#include <gtest/gtest.h>

#include <functional>

#include "decks/deck_entries.hpp"
#include "decks/format_rules.hpp"

namespace tcg {
namespace {

using test::add_distinct;
using test::CardSpec;
using test::entry;

// Legality is a JSON object keyed by format, and a check looks up the key of the format it was
// asked for.
constexpr const char* kCommanderLegal = R"({"commander":"legal","modern":"legal","vintage":"legal"})";
constexpr const char* kPass = "Deck passes all checked rules for this format.";
constexpr const char* kOtherPass = "Deck is legal for this format.";
constexpr const char* kCasual = "Casual format — no legality constraints enforced.";
constexpr const char* kNoLands = "Warning: deck contains no lands.";

using Deck = std::vector<DeckCardEntry>;

// A commander deck of one red commander, 30 basic Mountains and `singles` red single cards.
Deck commander_deck(int singles, bool with_commander = true) {
  // With the commander the size is 1 + 30 + singles, so 69 singles make exactly 100. Without it
  // the same call gives 99.
  Deck d;
  if (with_commander)
    d.push_back(entry({.name = "Krenko, Mob Boss",
                       .category = "commander",
                       .type = "Legendary Creature — Goblin",
                       .identity = R"(["R"])",
                       .legalities = kCommanderLegal}));
  d.push_back(entry({.name = "Mountain",
                     .quantity = 30,
                     .type = "Basic Land — Mountain",
                     .identity = R"(["R"])",
                     .legalities = kCommanderLegal}));
  add_distinct(d, singles,
               {.name = "Goblin", .type = "Creature — Goblin", .identity = R"(["R"])", .legalities = kCommanderLegal});
  return d;
}

// 60 mainboard cards: 24 lands and 36 distinct spells, legal in every listed format.
Deck sixty(const char* legal = kCommanderLegal) {
  // The 24 Islands keep the land warning away, and the distinct spells keep the copy limit quiet.
  Deck d;
  d.push_back(entry({.name = "Island", .quantity = 24, .type = "Basic Land — Island", .legalities = legal}));
  add_distinct(d, 36, {.name = "Spell", .legalities = legal});
  return d;
}

// The last two members default to empty, so cases without over-limit or off-colour cards can leave
// them out. The deck is a function, so it is built when its case runs.
struct RuleCase {
  const char* what;
  std::function<Deck()> deck;
  std::string format;
  std::string game;
  bool legal;
  std::vector<std::string> messages;
  std::vector<std::string> over_limit = {};
  std::vector<std::string> off_color = {};
};

TEST(FormatRules, VerdictsAndMessagesPerGame) {
  // In the first three cases 69 singles reach 100 cards, 68 leave 99, and 69 without a commander
  // leave 99 as well, which yields the size message first and the missing commander second.
  const RuleCase cases[] = {
      {"capital Commander follows the commander rules",
       [] { return commander_deck(69); },
       "Commander",
       "mtg",
       true,
       {kPass}},
      {"98 mainboard cards",
       [] { return commander_deck(68); },
       "commander",
       "mtg",
       false,
       {"Commander decks must be exactly 100 cards (currently 99)."}},
      {"no commander entry",
       [] { return commander_deck(69, false); },
       "commander",
       "mtg",
       false,
       {"Commander decks must be exactly 100 cards (currently 99).", "No commander assigned."}},
      {"two printings of one card break the singleton rule",
       [] {
         // 67 singles leave room for two more cards at exactly 100. The two Shock rows hold one
         // copy each and share an oracle id, so their quantities add up to 2, while 30 Mountains
         // are exempt.
         Deck d = commander_deck(67);
         d.push_back(entry({.name = "Shock", .legalities = kCommanderLegal, .oracle_id = "o-shock"}));
         d.push_back(entry({.name = "Shock", .legalities = kCommanderLegal, .oracle_id = "o-shock"}));
         return d;
       },
       "commander",
       "mtg",
       false,
       {"1 card(s) exceed the singleton rule: Shock ×2 (max 1)"},
       {"Shock"}},
      {"off-colour mainboard cards",
       [] {
         // Opt is added before Helix but reported after it, so the names come out sorted. Helix is
         // off-colour because one colour outside the commander's identity, here W, is enough.
         Deck d = commander_deck(67);
         d.push_back(entry({.name = "Opt", .identity = R"(["U"])", .legalities = kCommanderLegal}));
         d.push_back(entry({.name = "Helix", .identity = R"(["R","W"])", .legalities = kCommanderLegal}));
         return d;
       },
       "commander",
       "mtg",
       false,
       {"2 card(s) fall outside the commander's color identity (R): Helix, Opt"},
       {},
       {"Helix", "Opt"}},
      {"a colourless commander makes every coloured card off-colour",
       [] {
         // 1 + 98 + 1 = 100 cards. An empty identity is a real restriction and not a missing one,
         // and the message spells it "colorless".
         Deck d;
         d.push_back(entry(
             {.name = "Golem", .category = "commander", .type = "Legendary Artifact Creature", .identity = "[]"}));
         d.push_back(entry({.name = "Wastes", .quantity = 98, .type = "Basic Land", .identity = "[]"}));
         d.push_back(entry({.name = "Opt", .identity = R"(["U"])"}));
         return d;
       },
       "commander",
       "mtg",
       false,
       {"1 card(s) fall outside the commander's color identity (colorless): Opt"},
       {},
       {"Opt"}},
      {"any-number cards and basics are never over the limit",
       [] {
         // Nine Relentless Rats pass and five of the made-up card do not, so the exemption does
         // not extend to every name with a rat in it. The deck holds 74 cards, which is fine, as
         // 60 is a minimum here.
         Deck d = sixty();
         d.push_back(entry({.name = "Relentless Rats", .quantity = 9}));
         d.push_back(entry({.name = "Rat Colony Extra", .quantity = 5}));
         return d;
       },
       "modern",
       "mtg",
       false,
       {"1 card(s) exceed the 4-copy limit: Rat Colony Extra ×5 (max 4)"},
       {"Rat Colony Extra"}},
      {"card legality: missing key silent, not_legal plain, banned marked, listed once",
       [] {
         // Unknown has no "modern" key and Unread has no valid JSON; neither is reported. Ring
         // appears in two categories but is named once, so the count is 2.
         Deck d = sixty(R"({"modern":"legal"})");
         d.push_back(entry({.name = "Unknown", .legalities = R"({"vintage":"legal"})"}));
         d.push_back(entry({.name = "Bad", .legalities = R"({"modern":"not_legal"})"}));
         d.push_back(entry({.name = "Ring", .legalities = R"({"modern":"banned"})"}));
         d.push_back(entry({.name = "Ring", .category = "sideboard", .legalities = R"({"modern":"banned"})"}));
         d.push_back(entry({.name = "Unread", .legalities = "{not json"}));
         return d;
       },
       "modern",
       "mtg",
       false,
       {"2 card(s) not legal in modern: Bad, Ring (banned)"}},
      {"vintage limits a restricted card to one copy and adds no note",
       [] {
         // The limit drops to 1 for this card, yet the message keeps its "4-copy" wording and
         // shows the real limit in brackets.
         Deck d = sixty(R"({"vintage":"legal"})");
         d.push_back(entry({.name = "Sol Ring", .quantity = 2, .legalities = R"({"vintage":"restricted"})"}));
         return d;
       },
       "vintage",
       "mtg",
       false,
       {"1 card(s) exceed the 4-copy limit: Sol Ring ×2 (max 1)"},
       {"Sol Ring"}},
      {"a restricted card elsewhere only adds the note",
       [] {
         // The note takes the place of the usual pass message, and the deck remains legal.
         Deck d = sixty(R"({"legacy":"legal"})");
         d.push_back(entry({.name = "Sol Ring", .legalities = R"({"legacy":"restricted"})"}));
         return d;
       },
       "legacy",
       "mtg",
       true,
       {"Note: 1 restricted card(s) present."}},
      {"60 cards without lands stay legal with the warning",
       [] {
         // A missing land is a warning and not a violation, but it also replaces the pass message.
         // The next case shows that the format is not trimmed, so its space ends up in the message
         // text.
         Deck d;
         add_distinct(d, 60, {.name = "Spell"});
         return d;
       },
       "modern",
       "mtg",
       true,
       {kNoLands}},
      {"\"casual \" with a space is held to the 60-card rule",
       [] { return Deck{entry({.name = "Opt"})}; },
       "casual ",
       "mtg",
       false,
       {"casual  decks require at least 60 mainboard cards (currently 1).", kNoLands}},
      {"sideboard over 15",
       [] {
         // The 16 copies break two rules, since the sideboard counts towards the copy limit as
         // well as its own size. The mainboard still holds exactly 60. In the two casual cases
         // that follow, neither size is checked, and the land warning belongs to Magic alone.
         Deck d = sixty();
         d.push_back(entry({.name = "Side", .category = "sideboard", .quantity = 16}));
         return d;
       },
       "modern",
       "mtg",
       false,
       {"Sideboard may contain at most 15 cards (currently 16).",
        "1 card(s) exceed the 4-copy limit: Side ×16 (max 4)"},
       {"Side"}},
      {"empty format is casual; Magic warns about lands",
       [] { return Deck{entry({.name = "Opt"})}; },
       "",
       "mtg",
       true,
       {kNoLands, kCasual}},
      {"casual Pokémon of any size",
       [] { return Deck{entry({.name = "Pikachu", .quantity = 3})}; },
       "casual",
       "pokemon",
       true,
       {kCasual}},
      {"Pokémon: 61 cards, basic energy free, five copies too many",
       [] {
         // 10 + 5 + 46 = 61 cards. Ten basic Energy cards raise no copy message, while the fifth
         // Charizard does.
         Deck d;
         d.push_back(entry({.name = "Fire Energy", .quantity = 10, .type = "Basic Energy — Fire"}));
         d.push_back(entry({.name = "Charizard", .quantity = 5, .type = "Pokémon — Stage 2"}));
         add_distinct(d, 46, {.name = "Trainer", .type = "Trainer"});
         return d;
       },
       "standard",
       "pokemon",
       false,
       {"Pokémon decks may have at most 60 cards (currently 61).", "Too many copies of “Charizard” (5/4)."},
       {"Charizard"}},
      {"Pokémon: exactly 60",
       [] {
         // 60 is both reached and not exceeded, so this pins the upper bound as inclusive.
         Deck d;
         add_distinct(d, 60, {.name = "Trainer", .type = "Trainer"});
         return d;
       },
       "standard",
       "pokemon",
       true,
       {kOtherPass}},
      {"Yu-Gi-Oh!: 40 main cards pass",
       [] {
         // The lower bound of 40 is inclusive.
         Deck d;
         add_distinct(d, 40, {.name = "Monster", .type = "Effect Monster"});
         return d;
       },
       "advanced",
       "yugioh",
       true,
       {kOtherPass}},
      {"Yu-Gi-Oh!: 39 main, a fusion in the main deck, four copies over main and side",
       [] {
         // 36 + 1 + 2 = 39 main cards: the misplaced Fusion Beast still counts there, and the two
         // sideboard Pots do not. The copy limit of three does add both categories, giving 4.
         Deck d;
         add_distinct(d, 36, {.name = "Monster", .type = "Effect Monster"});
         d.push_back(entry({.name = "Fusion Beast", .type = "Fusion Monster"}));
         d.push_back(entry({.name = "Pot", .quantity = 2, .type = "Spell Card"}));
         d.push_back(entry({.name = "Pot", .category = "sideboard", .quantity = 2, .type = "Spell Card"}));
         return d;
       },
       "advanced",
       "yugioh",
       false,
       {"The Main Deck must be 40–60 cards (currently 39).",
        "“Fusion Beast” is an Extra Deck card but is in the Main Deck.", "Too many copies of “Pot” (4/3)."},
       {"Pot"}},
      {"Yu-Gi-Oh!: 61 main, 16 extra, 16 side",
       [] {
         // Every section is one card over its limit, so all three size messages appear, in the
         // order main, extra, side.
         Deck d;
         add_distinct(d, 61, {.name = "Monster", .type = "Effect Monster"});
         add_distinct(d, 16, {.name = "Xyz", .category = "extra", .type = "XYZ Monster"});
         add_distinct(d, 16, {.name = "Side", .category = "sideboard", .type = "Trap Card"});
         return d;
       },
       "advanced",
       "yugioh",
       false,
       {"The Main Deck must be 40–60 cards (currently 61).", "The Extra Deck may have at most 15 cards (currently 16).",
        "The Side Deck may have at most 15 cards (currently 16)."}},
      {"Lorcana: three inks",
       [] {
         // The inks are added as Amber, Steel, Ruby and reported alphabetically. 60 cards keep the
         // size rule out of the way.
         Deck d;
         add_distinct(d, 20, {.name = "Amber", .type = "Character", .colors = R"(["Amber"])"});
         add_distinct(d, 20, {.name = "Steel", .type = "Character", .colors = R"(["Steel"])"});
         add_distinct(d, 20, {.name = "Ruby", .type = "Character", .colors = R"(["Ruby"])"});
         return d;
       },
       "core",
       "lorcana",
       false,
       {"A Lorcana deck may use at most two inks (found 3: Amber, Ruby, Steel)."}},
      {"Lorcana: two inks, too few cards and five copies",
       [] {
         // 50 + 5 = 55 cards in two inks, so the ink rule is satisfied and size and copies are
         // reported.
         Deck d;
         add_distinct(d, 50, {.name = "Amber", .type = "Character", .colors = R"(["Amber"])"});
         d.push_back(entry({.name = "Stitch", .quantity = 5, .type = "Character", .colors = R"(["Steel"])"}));
         return d;
       },
       "core",
       "lorcana",
       false,
       {"Lorcana decks need at least 60 cards (currently 55).", "Too many copies of “Stitch” (5/4)."},
       {"Stitch"}},
      {"an unknown game follows the Lorcana rules",
       [] {
         Deck d;
         add_distinct(d, 60, {.name = "Card", .colors = R"(["Amber"])"});
         return d;
       },
       "core",
       "other",
       true,
       {kOtherPass}},
  };
  // Messages and name lists are compared whole, so an extra entry or a different order fails the
  // case. The trace names the case that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeckLegality v = check_deck_legality(c.deck(), c.format, c.game);
    EXPECT_EQ(v.is_legal, c.legal);
    EXPECT_EQ(v.messages, c.messages);
    EXPECT_EQ(v.over_limit, c.over_limit);
    EXPECT_EQ(v.off_color, c.off_color);
  }
}

TEST(FormatRules, FormatKeyIsLowerCased) {
  EXPECT_EQ(check_deck_legality({}, "Commander", "mtg").format, "commander");
  // Accented letters must be lowered too, which a byte-wise ASCII conversion would leave as they
  // are.
  EXPECT_EQ(check_deck_legality({}, "ÉTÉ", "pokemon").format, "été");
}

TEST(FormatRules, JoinLimitedCutsAfterTheLimit) {
  const std::vector<std::string> nine = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  // Eight names are shown and the ninth becomes the tail. With exactly eight there is no tail.
  EXPECT_EQ(join_limited(nine, 8), "a, b, c, d, e, f, g, h, …and 1 more");
  EXPECT_EQ(join_limited({nine.begin(), nine.end() - 1}, 8), "a, b, c, d, e, f, g, h");
  EXPECT_EQ(join_limited({}, 4), "");
}

TEST(FormatRules, UnreadableColourListsCountAsEmpty) {
  EXPECT_EQ(read_text_list(std::string(R"(["W","U"])")), (std::vector<std::string>{"W", "U"}));
  // In turn: elements that are not strings, an object, a truncated array and a bare string. Each
  // has to give an empty list and not an exception.
  for (const char* bad : {"[1,2]", "{\"a\":1}", "[\"W\",", "\"W\""})
    EXPECT_TRUE(read_text_list(std::string(bad)).empty()) << bad;
  EXPECT_TRUE(read_text_list(std::nullopt).empty());
}

}  // namespace
}  // namespace tcg
