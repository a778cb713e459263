#pragma once
// The reads behind the card page and the browsing panels: one printing with its full detail, every
// printing of a card, a printing by set code and collector number, the sets and rarities of the
// active game, one random printing of it, and the related parts of a card. Lookups by an id are not
// limited to the active game. Every function only reads, on a connection the caller holds for the call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalog/card_record.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct RelatedCard {
  std::string name;
  std::string component;
  std::optional<std::string> type_line;
  std::optional<std::string> scryfall_id;
  std::optional<std::string> image_small;
};

// The printing with its card's detail members (power, toughness, loyalty, game, attributes); those
// stay null when their read fails. NotFound with the id when there is no such printing.
Result<Card> read_card(db::Connection& conn, std::string_view scryfall_id);
// Every printing of the card, newest release first.
Result<std::vector<Card>> read_printings(db::Connection& conn, std::string_view oracle_id);
// The printing whose set code and collector number match ignoring case (both trimmed first); nullopt
// when nothing matches or the lookup fails.
std::optional<Card> find_printing_by_set_number_or_none(db::Connection& conn, std::string_view set_code,
                                                        std::string_view number);
// The active game's sets, newest first, each with its number of printings.
Result<std::vector<CardSet>> read_sets(db::Connection& conn);
// The active game's rarities, most printings first.
Result<std::vector<std::string>> read_rarities(db::Connection& conn);
// One printing of the active game, uniform over its printings. NotFound when it has none.
Result<Card> draw_random_card(db::Connection& conn);
// The parts named in the card's all_parts list, with the newest printing of each name when there is
// one; the card itself as a combo piece is left out. A missing card or an unreadable list is empty.
std::vector<RelatedCard> read_related_cards_or_empty(db::Connection& conn, std::string_view oracle_id);

}  // namespace tcg
