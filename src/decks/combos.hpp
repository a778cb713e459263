#pragma once
// Combo lookup: which card combinations a Magic deck holds, or nearly holds, as the outside combo
// service (Commander Spellbook) reports them. The deck is read on the caller's connection; the request
// itself needs no connection, so callers release the shared one before asking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

inline constexpr int kComboTimeoutSeconds = 45;
// The near-miss list is cut to this many combos; the contained list is never cut.
inline constexpr size_t kMaxAlmostCombos = 40;

// One card sent to the service: a printing name with the copies of it in one category.
struct ComboCard {
  std::string name;
  int64_t quantity = 1;
};

// The deck as the service sees it: its commander and mainboard cards, one entry per name and category.
struct ComboDeck {
  std::vector<ComboCard> commanders;
  std::vector<ComboCard> main;
};

struct Combo {
  std::string id;
  std::vector<std::string> cards;
  std::vector<std::string> produces;
  std::string description;
  std::string mana_needed;
  std::vector<std::string> missing;  // entries of `cards` not in the deck, in order, repeats kept
};
void to_json(Json& j, const Combo& c);

struct ComboReport {
  std::vector<Combo> included;
  std::vector<Combo> almost;  // at most kMaxAlmostCombos, in the service's order
};
void to_json(Json& j, const ComboReport& r);

// The lower-cased card names of both lists: a combo card is in the deck when its lower-cased name is here.
using DeckNameSet = std::unordered_set<std::string>;

// The deck's cards to ask about, or nothing for a deck of another game than "mtg" (whose report is empty
// without asking). A deck that does not exist is a Database error, as is any failed read.
Result<std::optional<ComboDeck>> read_combo_deck(db::Connection& conn, int64_t deck_id);

// Asks the service at `api_base` + "/find-my-combos" about the deck and reads its answer. Both lists
// empty: an empty report, no request. Network for a failed exchange, InvalidInput for an error status
// or a body that is not JSON. Blocking, up to kComboTimeoutSeconds; holds no lock.
Result<ComboReport> find_combos(const ComboDeck& deck, std::string_view api_base);

// The whole lookup of one deck: reads it under the connection's lock, releases the lock, then asks the
// service, so the request (up to kComboTimeoutSeconds) keeps no other user of the connection waiting.
Result<ComboReport> lookup_deck_combos(Guarded<db::Connection>& db, int64_t deck_id, std::string_view api_base);

// Reads a parsed answer leniently: parts of another shape read as empty lists and texts.
ComboReport parse_combo_results(const Json& reply, const DeckNameSet& names);
Combo parse_combo(const Json& combo, const DeckNameSet& names);

}  // namespace tcg
