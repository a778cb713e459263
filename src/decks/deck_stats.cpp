/*
 * Computes a deck's statistics in one pass over its entries, then derives the average, the
 * legality verdict and the power estimate from the totals. entry_facts supplies a parallel list
 * with the type, colours and colour identity used for classification. Magic decks count mana
 * symbols and get a power estimate; other games count inks instead.
 */
#include "decks/deck_stats.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tcg {

namespace {

// Adds q for every symbol letter of a Magic mana cost; braces, numbers, X and S add nothing.
void count_symbols(std::string_view cost, int64_t q, ColorCounts& counts) {
  // Letters are counted one by one, so a hybrid symbol adds to both colours: four copies of
  // "{1}{W/U}{W}" add 8 to w and 4 to u.
  for (char ch : cost) {
    switch (ch) {
      case 'W': counts.w += q; break;
      case 'U': counts.u += q; break;
      case 'B': counts.b += q; break;
      case 'R': counts.r += q; break;
      case 'G': counts.g += q; break;
      case 'C': counts.c += q; break;
      default: break;
    }
  }
}

size_t curve_bucket(double cmc) {
  if (!(cmc >= 0)) return 0;  // negative or not a number
  // Bucket 7 is the last slot of mana_curve and collects everything from 7 up: 2.5 goes to 2 and 9
  // to 7. Capping before the cast also keeps huge values in range.
  return static_cast<size_t>(std::min(std::floor(cmc), 7.0));
}

}  // namespace

void to_json(Json& j, const ColorCounts& c) {
  write_record(j, "w", c.w, "u", c.u, "b", c.b, "r", c.r, "g", c.g, "c", c.c);
}

void to_json(Json& j, const DeckStats& s) {
  Json inks = Json::object();
  for (const auto& [ink, n] : s.ink_distribution) inks[ink] = n;
  write_record(j, "total_cards", s.total_cards, "mainboard_cards", s.mainboard_cards, "land_count", s.land_count,
               "creature_count", s.creature_count, "noncreature_count", s.noncreature_count, "average_mana_value",
               s.average_mana_value, "mana_curve", s.mana_curve, "color_distribution", s.color_distribution,
               "ink_distribution", inks, "color_identity", s.color_identity, "estimated_value_usd",
               s.estimated_value_usd, "legality", s.legality, "power", s.power);
}

DeckStats validate_deck(const std::vector<DeckCardEntry>& entries, std::string_view format, std::string_view game) {
  const bool magic = game == "mtg";
  const auto facts = entry_facts(entries);
  DeckStats s;
  std::set<std::string> identity;
  double weighted = 0;
  int64_t nonland_main = 0;
  double value = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // Tokens add to none of the totals, but the loop still counts them in i, because facts is
    // indexed in step with entries.
    if (e.category == "token") continue;
    const EntryFacts& f = facts[i];
    const int64_t q = std::max<int64_t>(e.quantity, 0);
    const bool main = e.category == "mainboard" || e.category == "commander";
    const bool land = f.type.find("land") != std::string::npos;
    s.total_cards += q;
    if (main) s.mainboard_cards += q;
    // Land is tested first, so a card that is both land and creature counts as a land. These three
    // counts cover the sideboard and maybeboard too, unlike the curve and the average.
    if (land) s.land_count += q;
    else if (f.type.find("creature") != std::string::npos) s.creature_count += q;
    else s.noncreature_count += q;
    identity.insert(f.color_identity.begin(), f.color_identity.end());
    if (main && magic && e.card.mana_cost) count_symbols(*e.card.mana_cost, q, s.color_distribution);
    if (main && !magic)
      for (const auto& ink : f.colors) s.ink_distribution[ink] += q;
    if (main && !land) {
      s.mana_curve[curve_bucket(e.card.cmc)] += q;
      nonland_main += q;
      weighted += e.card.cmc * static_cast<double>(q);
    }
    if (e.card.usd) value += static_cast<double>(q) * *e.card.usd;
  }
  // Weighted by copies over nonland main cards: four at 2 and two at 5 give 18 / 6 = 3. The zero
  // case avoids dividing by nothing.
  s.average_mana_value = nonland_main == 0 ? 0.0 : round_money(weighted / static_cast<double>(nonland_main));
  s.estimated_value_usd = round_money(value);
  s.color_identity.assign(identity.begin(), identity.end());
  std::vector<std::string> inks;
  for (const auto& [ink, n] : s.ink_distribution) inks.push_back(ink);
  s.legality = check_deck_legality(entries, facts, format, game, inks);
  // Needs average_mana_value, so it must come after that is set; for other games power keeps its
  // default.
  if (magic) s.power = estimate_power(entries, s.average_mana_value);
  return s;
}

}  // namespace tcg
