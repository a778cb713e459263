#pragma once
// The catalogue commands: search, card detail, sets, rarities, random card, related parts, rulings
// and scanned-name matching, all over the active game's catalogue unless looked up by id.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/card_detail.hpp"
#include "catalog/card_record.hpp"
#include "catalog/card_search.hpp"
#include "catalog/rulings.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

void to_json(Json& j, const CardSearchPage& page);
void to_json(Json& j, const RelatedCard& card);

Result<CardSearchPage> search_cards(AppState& state, CardSearchQuery query);
Result<Card> get_card(AppState& state, std::string scryfall_id);
Result<std::vector<Card>> get_printings(AppState& state, std::string oracle_id);
// The Card, or null when nothing matches or the lookup fails.
Result<Json> find_by_set_number(AppState& state, std::string set_code, std::string number);
Result<std::vector<CardSet>> list_sets(AppState& state);
Result<std::vector<std::string>> list_rarities(AppState& state);
Result<Card> random_card(AppState& state);
Result<std::vector<RelatedCard>> related_cards(AppState& state, std::string oracle_id);
Result<std::vector<Ruling>> card_rulings(AppState& state, std::string scryfall_id);
Result<std::vector<Card>> scan_match(AppState& state, std::string text, std::optional<int64_t> limit);

void register_cards_commands(CommandTable& table);

}  // namespace tcg
