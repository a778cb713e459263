#pragma once
// The rule step of deck validation: whether a deck is legal for its format under its game's rules, and
// the short findings shown beside it. Pure: reads nothing but its inputs and never fails; absent fields
// and unreadable JSON texts count as absent data.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "decks/deck_records.hpp"

namespace tcg {

struct DeckLegality {
  std::string format;  // the format text, lower-cased
  bool is_legal = true;
  std::vector<std::string> messages;    // never empty
  std::vector<std::string> over_limit;  // names over the copy limit, ascending
  std::vector<std::string> off_color;   // Magic commander decks: mainboard names outside the identity
};
void to_json(Json& j, const DeckLegality& legality);

// What the rules and the statistics read of an entry's card, worked out once per validation.
struct EntryFacts {
  std::string type;                         // the type line, lower-cased ("" when absent)
  std::vector<std::string> colors;          // the `colors` list (empty when absent or unreadable)
  std::vector<std::string> color_identity;  // the `color_identity` list, likewise
};
std::vector<EntryFacts> entry_facts(const std::vector<DeckCardEntry>& entries);

// A JSON text of a list of texts; absent text, unreadable JSON or anything but such a list is empty.
std::vector<std::string> read_text_list(const std::optional<std::string>& text);

// The items joined with ", "; past `limit` items, the first `limit` and "…and {n} more".
std::string join_limited(const std::vector<std::string>& items, size_t limit);

// The entries of category "commander", in order.
std::vector<const DeckCardEntry*> commander_entries(const std::vector<DeckCardEntry>& entries);

// The verdict by the rules of the game: "mtg", "pokemon", "yugioh", and the Lorcana rules for
// "lorcana" and any other id.
DeckLegality check_deck_legality(const std::vector<DeckCardEntry>& entries, std::string_view format,
                                 std::string_view game);
// The same with facts already worked out (one per entry) and the deck's inks (the distinct values of
// the main entries' colour lists, ascending).
DeckLegality check_deck_legality(const std::vector<DeckCardEntry>& entries, const std::vector<EntryFacts>& facts,
                                 std::string_view format, std::string_view game, const std::vector<std::string>& inks);

// The Lorcana rules (also those of an unknown game).
DeckLegality validate_lorcana_deck(const std::vector<DeckCardEntry>& entries, std::string_view format,
                                   const std::vector<std::string>& inks);

}  // namespace tcg
