#pragma once
// Card suggestions for a deck from the local catalogue: cards of the deck's game not in the deck yet,
// inside its colour identity and legal in its format, best first, grouped by the role they would play.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "catalog/card_record.hpp"
#include "db/sqlite.hpp"

namespace tcg {

inline constexpr uint32_t kDefaultSuggestionsPerRole = 8;

struct SuggestionGroup {
  std::string role;
  std::vector<Card> cards;  // best first
};
void to_json(Json& j, const SuggestionGroup& g);

struct DeckSuggestions {
  std::vector<std::string> color_identity;  // the deck's stored identity; empty when NULL or unreadable
  std::vector<SuggestionGroup> groups;      // the game's roles in their order, empty ones left out
};
void to_json(Json& j, const DeckSuggestions& s);

// The role groups of a game, in the order they are shown.
std::vector<std::string> suggestion_roles(std::string_view game);

// The role of a card of `game` from its type line and rules text (either may be empty).
std::string suggestion_role(std::string_view game, std::string_view type_line, std::string_view oracle_text);

// The Pokémon role of a type line: "trainers", "energy", "pokémon" or "other".
std::string classify_suggestion_role(std::string_view type_line);

// At most `per_role` cards for each role. NotFound "deck {id}" for a missing deck, Database for any failed
// read; a deck whose format is NULL counts as casual (no legality filter).
Result<DeckSuggestions> suggest_cards(db::Connection& conn, int64_t deck_id, uint32_t per_role);

}  // namespace tcg
