#pragma once
// The statistics of a deck: counts by category and card type, the mana curve, the colour or ink
// distribution, the colour identity, the estimated value, the format verdict and, for Magic, the power
// estimate. Pure computation over entries already loaded; never fails.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "decks/deck_records.hpp"
#include "decks/format_rules.hpp"
#include "decks/power.hpp"

namespace tcg {

// Coloured and colourless mana symbols of the main deck's mana costs.
struct ColorCounts {
  int64_t w = 0, u = 0, b = 0, r = 0, g = 0, c = 0;
};
void to_json(Json& j, const ColorCounts& counts);

struct DeckStats {
  int64_t total_cards = 0;
  int64_t mainboard_cards = 0;
  int64_t land_count = 0;
  int64_t creature_count = 0;
  int64_t noncreature_count = 0;
  double average_mana_value = 0;
  std::array<int64_t, 8> mana_curve{};
  ColorCounts color_distribution;
  std::map<std::string, int64_t> ink_distribution;  // games other than Magic, keys ascending
  std::vector<std::string> color_identity;
  double estimated_value_usd = 0;  // in the user's currency, whatever the name says
  DeckLegality legality;
  PowerEstimate power;
};
void to_json(Json& j, const DeckStats& stats);

DeckStats validate_deck(const std::vector<DeckCardEntry>& entries, std::string_view format, std::string_view game);

}  // namespace tcg
