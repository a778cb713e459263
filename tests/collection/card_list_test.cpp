// The pasted card-list reader: card line forms, section headers and comments, and lines that yield
// nothing.
#include "collection/card_list.hpp"

#include <gtest/gtest.h>

namespace tcg {
namespace {

// One pasted line and the card expected from it. Where the name is null the quantity is not
// checked.
struct LineCase {
  const char* line;
  const char* name;  // nullptr: the line yields nothing
  int64_t quantity;
};

TEST(CardList, EachLineFormGivesItsNameAndQuantity) {
  // A leading count may carry a sign, x marks or a comma, and 0 and -3 both become 1. The
  // twenty-digit number does not fit in int64_t, so the whole line stays a name with quantity 1.
  // The byte-order mark is a separate literal because a hex escape would otherwise swallow the
  // digit 2 after it.
  const LineCase cases[] = {
      {"4 Lightning Bolt", "Lightning Bolt", 4},
      {"4x Lightning Bolt", "Lightning Bolt", 4},
      {"4X Lightning Bolt", "Lightning Bolt", 4},
      {"4xx Lightning Bolt", "Lightning Bolt", 4},
      {"1 Lightning Bolt (M11) 146 *F*", "Lightning Bolt", 1},
      {"1 Lightning Bolt *F*", "Lightning Bolt", 1},
      {"2 Fire // Ice", "Fire // Ice", 2},
      {"2,Counterspell", "Counterspell", 2},
      {"3 , Opt", "Opt", 3},
      {"Borrowing 100,000 Arrows", "Borrowing 100,000 Arrows", 1},
      {"1 Borrowing 100,000 Arrows", "Borrowing 100,000 Arrows", 1},
      {"0 Forest", "Forest", 1},
      {"-3 Forest", "Forest", 1},
      {"+3 Island", "Island", 3},
      {"99999999999999999999 Island", "99999999999999999999 Island", 1},
      {"x Forest", "x Forest", 1},
      {"Counterspell", "Counterspell", 1},
      {"  \t4\u00A0Lightning Bolt  ", "Lightning Bolt", 4},
      {"\xEF\xBB\xBF"
       "2 Opt",
       "Opt", 2},
      {"Sideboard :", "Sideboard :", 1},
      {"Tokens", "Tokens", 1},
      {"Token", "Token", 1},
      {"4", nullptr, 0},
      {"4,", nullptr, 0},
      {"4x   ", nullptr, 0},
      {"2 (M11) 146", "(M11) 146", 2},
      {"2 *F*", nullptr, 0},
      {"", nullptr, 0},
      {"   ", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = parse_card_list(c.line);
    if (!c.name) {
      EXPECT_TRUE(parsed.empty());
      continue;
    }
    // Stops the test before parsed[0] is read from an empty result.
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].name, c.name);
    EXPECT_EQ(parsed[0].quantity, c.quantity);
    // No header came before the line, so this is the starting category. It also shows that
    // "Sideboard :" and "Tokens" are read as cards.
    EXPECT_EQ(parsed[0].category, "mainboard");
  }
}

struct HeaderCase {
  const char* header;
  const char* category;
};

TEST(CardList, HeadersAndCommentsSwitchTheCategory) {
  // Case and trailing colons do not matter, and comment marks may be repeated or mixed. A comment
  // can switch the category with other words around the alias, as "// my main plan" does. "Extra
  // Deck" gives extra as a bare line, but mainboard in the comment with a count.
  const HeaderCase cases[] = {
      {"Deck", "mainboard"},
      {"Main:", "mainboard"},
      {"maindeck", "mainboard"},
      {"Side Deck", "sideboard"},
      {"Considering", "maybeboard"},
      {"Commanders", "commander"},
      {"Extra Deck", "extra"},
      {"SIDEBOARD:", "sideboard"},
      {"# Commander", "commander"},
      {"//Deck", "mainboard"},
      {"// Sideboard (15)", "sideboard"},
      {"// Extra Deck (15)", "mainboard"},
      {"Companion", "companion"},
      {"Maybeboard::", "maybeboard"},
      {"//// ## side", "sideboard"},
      {"// my main plan", "mainboard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // Start from another section so that a switch to the main deck shows.
    std::string text = std::string("Companion\n1 Opt\n") + c.header + "\n2 Island\n";
    auto parsed = parse_card_list(text);
    // A header mistaken for a card would make this three.
    ASSERT_EQ(parsed.size(), 2u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(parsed[1], (ParsedCardLine{"Island", c.category, 2}));
  }
}

TEST(CardList, CommentsWithoutAnAliasAndBlankLinesKeepTheCategory) {
  // The section is not the starting one, so a comment or blank line that reset the category would
  // show up as mainboard.
  auto parsed = parse_card_list("Sideboard\n# 60 cards\n\n// notes\n1 Opt\n");
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].category, "sideboard");
}

TEST(CardList, WholeTexts) {
  // CR LF endings, a byte-order mark, repeated cards kept apart, a last line without a line feed.
  auto parsed = parse_card_list(
      "\xEF\xBB\xBF"
      "Commander\r\n1 Krenko, Mob Boss\r\n\r\nDeck\r\n4 Opt\r\n4 Opt\r\nSideboard\r\n2x Counterspell");
  // The fields run name, category, quantity, unlike LineCase, where the quantity follows the name.
  const std::vector<ParsedCardLine> want = {
      {"Krenko, Mob Boss", "commander", 1},
      {"Opt", "mainboard", 4},
      {"Opt", "mainboard", 4},
      {"Counterspell", "sideboard", 2},
  };
  EXPECT_EQ(parsed, want);

  // Carriage returns alone do not end lines: the text is one line.
  parsed = parse_card_list("4 Opt\r2 Island\r");
  ASSERT_EQ(parsed.size(), 1u);
  // The inner carriage return stays in the name, while the one at the end is trimmed.
  EXPECT_EQ(parsed[0].name, "Opt\r2 Island");

  EXPECT_TRUE(parse_card_list("").empty());
  EXPECT_TRUE(parse_card_list(" \n\t\n").empty());
  // Headers and comments only set the category for later cards and give no entry themselves.
  EXPECT_TRUE(parse_card_list("// comment\nSideboard\n# header\n").empty());
}

}  // namespace
}  // namespace tcg
