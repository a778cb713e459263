/*
 * Scores a Magic deck on a few signals and maps the score to a bracket with a label.
 * estimate_power walks the entries once, sorts distinct card names into signal groups, adds
 * weighted counts and a bonus for a cheap curve, then looks the sum up in kBrackets. The signal
 * texts are built from the same groups as the score, so a new group needs both.
 */
#include "decks/power.hpp"

#include <cstdio>
#include <unordered_set>

#include "base/text.hpp"
#include "decks/format_rules.hpp"

namespace tcg {

namespace {

const char* const kMassLandDenial[] = {"Armageddon", "Static Orb",  "Winter Orb",     "Jokulhaups",
                                       "Obliterate", "Catastrophe", "Ravages of War", "Decree of Annihilation"};

template <class List>
bool in_list(const List& list, std::string_view name) {
  // Linear search that ignores case for ASCII letters only.
  for (const auto& n : list)
    if (equal_ignoring_ascii_case(n, name)) return true;
  return false;
}

bool is_main(const DeckCardEntry& e) { return e.category == "mainboard" || e.category == "commander"; }

struct Bracket {
  int64_t min_score;
  int64_t bracket;
  const char* label;
};
// Rows must stay in falling order of min_score, because the first row reached wins. The last row
// starts at 0 and catches the rest, as no part of the score is negative.
constexpr Bracket kBrackets[] = {{17, 5, "cEDH / Competitive"},
                                 {9, 4, "Optimized"},
                                 {4, 3, "Upgraded"},
                                 {2, 2, "Core"},
                                 {0, 1, "Exhibition / Casual"}};

}  // namespace

void to_json(Json& j, const PowerEstimate& p) {
  write_record(j, "bracket", p.bracket, "label", p.label, "score", p.score, "signals", p.signals);
}

const std::vector<std::string>& game_changer_names() {
  static const std::vector<std::string> names = {
      "Sol Ring",         "Mana Crypt",    "Mana Vault",           "Chrome Mox",
      "Mox Diamond",      "Jeweled Lotus", "Grim Monolith",        "Demonic Tutor",
      "Vampiric Tutor",   "Imperial Seal", "Grim Tutor",           "Enlightened Tutor",
      "Mystical Tutor",   "Worldly Tutor", "Demonic Consultation", "Tainted Pact",
      "Thassa's Oracle",  "Cyclonic Rift", "Rhystic Study",        "Mystic Remora",
      "Smothering Tithe", "The One Ring",  "Fierce Guardianship",  "Deflecting Swat",
      "Force of Will",    "Ad Nauseam",    "Necropotence",         "Bolas's Citadel",
      "Gaea's Cradle",    "Ancient Tomb",  "Drannith Magistrate",  "Grand Arbiter Augustin IV"};
  return names;
}

PowerEstimate estimate_power(const std::vector<DeckCardEntry>& entries, double average) {
  std::vector<std::string> high_impact;
  std::vector<std::string> land_denial;
  int64_t extra_turns = 0;
  std::unordered_set<std::string> seen;
  for (const auto& e : entries) {
    // is_main is tested first, so a sideboard copy does not use up the name. Quantities play no
    // part.
    if (!is_main(e) || !seen.insert(e.card.name).second) continue;
    if (in_list(game_changer_names(), e.card.name)) high_impact.push_back(e.card.name);
    if (in_list(kMassLandDenial, e.card.name)) land_denial.push_back(e.card.name);
    // The three tests are independent, so one card can count in several groups. The search also
    // matches "extra turns".
    if (e.card.oracle_text && lower_text(*e.card.oracle_text).find("extra turn") != std::string::npos) ++extra_turns;
  }
  const bool low_curve = average > 0 && average < 2.2;
  // An average of 0 earns nothing; 2.1 earns 2, 2.2 earns 1 and 2.8 earns 0.
  const int64_t curve_bonus = low_curve ? 2 : (average >= 2.2 && average < 2.8 ? 1 : 0);
  PowerEstimate p;
  // Two high-impact cards, one extra-turn card and an average of 2.5 give 6 + 2 + 1 = 9, which is
  // bracket 4.
  p.score = 3 * static_cast<int64_t>(high_impact.size()) +
            2 * (extra_turns + static_cast<int64_t>(land_denial.size())) + curve_bonus;
  for (const auto& b : kBrackets) {
    if (p.score >= b.min_score) {
      p.bracket = b.bracket;
      p.label = b.label;
      break;
    }
  }
  if (!high_impact.empty())
    p.signals.push_back(std::to_string(high_impact.size()) + " high-impact card(s): " + join_limited(high_impact, 6));
  if (extra_turns > 0) p.signals.push_back(std::to_string(extra_turns) + " extra-turn spell(s)");
  if (!land_denial.empty()) p.signals.push_back("mass land denial: " + join_limited(land_denial, 4));
  if (low_curve) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "low mana curve (avg MV %.2f)", average);
    p.signals.push_back(buf);
  }
  // The 1-point curve bonus adds no signal, so this text can accompany a score of 1.
  if (p.signals.empty()) p.signals.push_back("No strong power signals detected.");
  return p;
}

}  // namespace tcg
