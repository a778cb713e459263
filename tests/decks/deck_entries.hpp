#pragma once
// Deck entries made in memory for the tests of the pure deck modules (rules, power, statistics).
#include <optional>
#include <string>
#include <vector>

#include "decks/deck_records.hpp"

namespace tcg::test {

struct CardSpec {
  std::string name;
  std::string category = "mainboard";
  int64_t quantity = 1;
  std::string type = "Instant";
  double cmc = 1;
  std::optional<std::string> cost = std::nullopt;
  std::optional<std::string> colors = std::nullopt;
  std::optional<std::string> identity = std::nullopt;
  std::optional<std::string> legalities = std::nullopt;
  std::optional<std::string> text = std::nullopt;
  std::optional<std::string> oracle_id = std::nullopt;  // defaults to "o-" + name
  std::optional<double> usd = std::nullopt;
};

inline DeckCardEntry entry(const CardSpec& s) {
  DeckCardEntry e;
  e.category = s.category;
  e.quantity = s.quantity;
  e.card.name = s.name;
  e.card.oracle_id = s.oracle_id.value_or("o-" + s.name);
  e.card.scryfall_id = "p-" + s.name;
  e.card.type_line = s.type;
  e.card.cmc = s.cmc;
  e.card.mana_cost = s.cost;
  e.card.colors = s.colors;
  e.card.color_identity = s.identity;
  e.card.legalities = s.legalities;
  e.card.oracle_text = s.text;
  e.card.usd = s.usd;
  return e;
}

inline std::vector<DeckCardEntry> entries(std::initializer_list<CardSpec> specs) {
  std::vector<DeckCardEntry> out;
  for (const auto& s : specs) out.push_back(entry(s));
  return out;
}

// `count` distinct single cards named "{prefix} {i}", each one copy, appended to `deck`.
inline void add_distinct(std::vector<DeckCardEntry>& deck, int count, CardSpec base) {
  const std::string prefix = base.name;
  for (int i = 0; i < count; ++i) {
    base.name = prefix + " " + std::to_string(i + 1);
    deck.push_back(entry(base));
  }
}

}  // namespace tcg::test
