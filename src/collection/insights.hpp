#pragma once
// The active game's collection broken down by colour, rarity and card type, its most valuable entries,
// and how much of each set it holds. Values use the valued price over effective_prices in the currency
// of the setting, rounded to cents.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct InsightBucket {
  std::string label;
  int64_t count = 0;  // copies
  double value = 0;
};
void to_json(Json& j, const InsightBucket& b);

// One collection entry (not a printing) among the most valuable.
struct InsightCard {
  std::string scryfall_id;
  std::string name;
  std::optional<std::string> set_code;
  std::optional<std::string> image_small;
  int64_t quantity = 0;
  double unit_usd = 0;
  double total_usd = 0;
  bool foil = false;
};
void to_json(Json& j, const InsightCard& c);

struct CollectionInsights {
  std::vector<InsightBucket> by_color;
  std::vector<InsightBucket> by_rarity;
  std::vector<InsightBucket> by_type;
  std::vector<InsightCard> top_cards;
};
void to_json(Json& j, const CollectionInsights& i);

struct SetCompletionRow {
  std::string code;
  std::string name;  // the set's name in this game, else its code
  std::optional<std::string> set_type;
  std::optional<std::string> released_at;
  int64_t total = 0;  // printings of the active game with this set code
  int64_t owned = 0;  // distinct printings owned
  double value_owned = 0;
};
void to_json(Json& j, const SetCompletionRow& r);

// The three breakdowns, highest value first (lands before colours; two or more colours are Multicolor),
// and at most `top` (12 when absent) entries whose valued price is above 0, by total value.
Result<CollectionInsights> read_collection_insights(db::Connection& conn, std::optional<uint32_t> top);
// Every set of the active game of which a printing is owned, most distinct printings owned first. Set
// names come from the `sets` row of the same code and game only.
Result<std::vector<SetCompletionRow>> read_set_completion(db::Connection& conn);

}  // namespace tcg
