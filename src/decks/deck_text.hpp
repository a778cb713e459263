#pragma once
// The text deck list writer: one deck as the plain list that deck-building sites and the digital client
// import (list mode), or as the commented form the program exports by default. The list mode's text
// reads back through parse_card_list (sections, quantities, set code and number).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tcg {

// What the writer reads of a deck.
struct DeckTextDeck {
  std::string name;
  std::string format;
  std::optional<std::string> description;
};

// What the writer reads of one deck card row and its card.
struct DeckTextEntry {
  std::string category;  // the row's standard category ("mainboard", "sideboard", ... or another name)
  int64_t quantity = 0;
  std::string name;
  std::optional<std::string> set_code;
  std::optional<std::string> collector_number;
};

// The order of deck categories: commander 0, companion 1, mainboard 2, extra 3, sideboard 4,
// maybeboard 5, token 6 (exact, case-sensitive), and every other name the largest value, after them.
uint64_t deck_category_rank(std::string_view category);

// The export names one of the list-mode formats: "mtga", "moxfield" or "arena" in any letter case.
bool is_list_mode_format(std::string_view format);

// The deck as text, lines ended by "\n". Sections come in category order (equal ranks by byte order),
// entries within a section in the given order, never merged. List mode leaves out tokens and writes
// headers ("Deck", "Sideboard", ...) and set suffixes; comment mode writes the name, format and
// description as comments and a "// CATEGORY" comment per section. Cannot fail.
std::string format_deck_text(const DeckTextDeck& deck, const std::vector<DeckTextEntry>& entries, bool list_mode);

}  // namespace tcg
