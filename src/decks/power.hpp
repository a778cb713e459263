#pragma once
// The rough power level of a Magic deck: a bracket from 1 to 5 with its label, the score behind it and
// the signals that drove it, from high-impact cards, extra-turn spells, mass land denial and a low curve.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "decks/deck_records.hpp"

namespace tcg {

struct PowerEstimate {
  int64_t bracket = 0;  // 1 to 5; 0 in the empty estimate of decks of other games
  std::string label;
  int64_t score = 0;
  std::vector<std::string> signals;
};
void to_json(Json& j, const PowerEstimate& power);

// The high-impact card names the estimate counts, in their fixed order.
const std::vector<std::string>& game_changer_names();

// The estimate of a Magic deck from its entries and its average mana value (that of the statistics).
PowerEstimate estimate_power(const std::vector<DeckCardEntry>& entries, double average_mana_value);

}  // namespace tcg
