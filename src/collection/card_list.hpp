#pragma once
// The reader of pasted card lists: the plain text that deck-building sites and players exchange
// ("4 Lightning Bolt", "1x Sol Ring (C21) 263 *F*", section headers such as "Sideboard", comments after
// "//" or "#"). Used by the collection and wishlist imports, the haves matching and the deck import.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tcg {

struct ParsedCardLine {
  std::string name;      // never empty; the set code, collector number and foil marker are cut off
  std::string category;  // "mainboard", "commander", "companion", "extra", "sideboard" or "maybeboard"
  int64_t quantity = 1;  // at least 1
  bool operator==(const ParsedCardLine&) const = default;
};

// One entry per card line, in input order; lines naming the same card are not merged. Never fails: a
// text without card lines gives an empty list, and the caller says what that means.
std::vector<ParsedCardLine> parse_card_list(std::string_view text);

}  // namespace tcg
