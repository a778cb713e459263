// The text deck list writer in both modes, and its read-back through the card-list parser.
#include "decks/deck_text.hpp"

#include <gtest/gtest.h>

#include "collection/card_list.hpp"

namespace tcg {
namespace {

// A null set or number leaves the field unset, whereas "" sets it to an empty string. The suffix
// test needs both forms, so the two must not be treated alike here.
DeckTextEntry entry(const char* category, int64_t quantity, const char* name, const char* set = nullptr,
                    const char* number = nullptr) {
  DeckTextEntry e{category, quantity, name, {}, {}};
  if (set) e.set_code = set;
  if (number) e.collector_number = number;
  return e;
}

const DeckTextDeck kDeck{"Goblins", "commander", std::nullopt};

// Deliberately out of section order: the writer orders sections, never the entries within one.
const std::vector<DeckTextEntry> kEntries = {
    entry("sideboard", 2, "Counterspell", "mh2", "267"),
    entry("mainboard", 30, "Mountain"),
    entry("token", 1, "Goblin", "tm13", "7"),
    entry("commander", 1, "Krenko, Mob Boss", "m13", "139"),
    entry("mainboard", 30, "Lightning Bolt", "m11", "146"),
};

// The set code is written in capitals, and Mountain, which has no set, gets no suffix. Mountain
// also stays ahead of Lightning Bolt, as in the input. The token is left out.
TEST(DeckText, ListMode) {
  EXPECT_EQ(format_deck_text(kDeck, kEntries, true),
            "Commander\n1 Krenko, Mob Boss (M13) 139\n"
            "\nDeck\n30 Mountain\n30 Lightning Bolt (M11) 146\n"
            "\nSideboard\n2 Counterspell (MH2) 267\n");
}

// This form drops sets and numbers but does write the token section, after all the others in this
// deck.
TEST(DeckText, CommentMode) {
  DeckTextDeck deck = kDeck;
  deck.description = "Go wide.\nThen wider.";
  EXPECT_EQ(format_deck_text(deck, kEntries, false),
            "// Goblins (commander)\n// Go wide.\nThen wider.\n"
            "\n// COMMANDER\n1 Krenko, Mob Boss\n"
            "\n// MAINBOARD\n30 Mountain\n30 Lightning Bolt\n"
            "\n// SIDEBOARD\n2 Counterspell\n"
            "\n// TOKEN\n1 Goblin\n");
}

// Covers a number that is unset, a set that is empty and a number that is empty. In each case the
// whole suffix is dropped, never half of it.
TEST(DeckText, SuffixNeedsBothSetAndNumber) {
  const std::vector<DeckTextEntry> entries = {
      entry("mainboard", 1, "Lightning Bolt", "m11", "146"),
      entry("mainboard", 1, "Opt", "xln", nullptr),
      entry("mainboard", 1, "Shock", "", "5"),
      entry("mainboard", 1, "Island", "m11", ""),
  };
  EXPECT_EQ(format_deck_text(kDeck, entries, true), "Deck\n1 Lightning Bolt (M11) 146\n1 Opt\n1 Shock\n1 Island\n");
}

TEST(DeckText, OtherCategoriesComeLastInByteOrder) {
  // "Mainboard" with a capital is not the known category. It sorts with the custom ones, before
  // "alpha", because capitals have lower byte values. The literal with the sharp s is split in
  // two, as the "e" after \x9F would otherwise be read as another hex digit.
  const std::vector<DeckTextEntry> entries = {
      entry("zeta", 1, "Opt"),
      entry("token", 1, "Goblin"),
      entry("alpha", 2, "Shock"),
      entry("Mainboard", 3, "Island"),
      entry("maybeboard", 1, "Ornithopter"),
      entry("stra\xC3\x9F"
            "e",
            1, "Forest"),
  };
  // List mode has no heading for custom categories, so each one gets a "Deck" section of its own
  // and they are not joined.
  EXPECT_EQ(format_deck_text(kDeck, entries, true),
            "Maybeboard\n1 Ornithopter\n\nDeck\n3 Island\n\nDeck\n2 Shock\n\nDeck\n1 Forest\n\nDeck\n1 Opt\n");
  // The comment heading is the category in capitals, with Unicode rules applied: the sharp s
  // becomes "SS".
  EXPECT_EQ(format_deck_text(kDeck, entries, false),
            "// Goblins (commander)\n\n// MAYBEBOARD\n1 Ornithopter\n\n// TOKEN\n1 Goblin\n\n// MAINBOARD\n3 Island\n"
            "\n// ALPHA\n2 Shock\n\n// STRASSE\n1 Forest\n\n// ZETA\n1 Opt\n");
}

// An empty description is treated like none, so no bare "// " line is written. A deck of tokens
// alone gives an empty list, without a stray heading.
TEST(DeckText, EmptyDeck) {
  EXPECT_EQ(format_deck_text(kDeck, {}, true), "");
  EXPECT_EQ(format_deck_text(kDeck, {}, false), "// Goblins (commander)\n");
  DeckTextDeck described = kDeck;
  described.description = "";
  EXPECT_EQ(format_deck_text(described, {}, false), "// Goblins (commander)\n");
  EXPECT_EQ(format_deck_text(kDeck, {entry("token", 1, "Goblin")}, true), "");
}

// The parser must strip the set and number from the names again and take the category from each
// heading. Four of the five entries return, since list mode does not write the token.
TEST(DeckText, ListModeReadsBackThroughTheParser) {
  auto parsed = parse_card_list(format_deck_text(kDeck, kEntries, true));
  const std::vector<ParsedCardLine> want = {
      {"Krenko, Mob Boss", "commander", 1},
      {"Mountain", "mainboard", 30},
      {"Lightning Bolt", "mainboard", 30},
      {"Counterspell", "sideboard", 2},
  };
  EXPECT_EQ(parsed, want);
}

TEST(DeckText, RanksAndListFormats) {
  // Ranks need an exact match, so a capital or a leading space already makes a category unknown.
  // Unknown ones share the largest value, which places them after every known section.
  const std::pair<const char*, uint64_t> ranks[] = {
      {"commander", 0},       {"companion", 1},  {"mainboard", 2},       {"extra", 3},
      {"sideboard", 4},       {"maybeboard", 5}, {"token", 6},           {"Token", UINT64_MAX},
      {" token", UINT64_MAX}, {"", UINT64_MAX},  {"custom", UINT64_MAX},
  };
  for (const auto& [name, rank] : ranks) EXPECT_EQ(deck_category_rank(name), rank) << name;
  // Format names, unlike categories, ignore case; but they are not trimmed either, as "arena "
  // shows.
  for (const char* f : {"mtga", "MTGA", "Moxfield", "arena"}) EXPECT_TRUE(is_list_mode_format(f)) << f;
  for (const char* f : {"", "text", "arena ", "mtgo"}) EXPECT_FALSE(is_list_mode_format(f)) << f;
}

}  // namespace
}  // namespace tcg
