#pragma once
// The sealed products a user owns, per game (`sealed_items`, a synced table), shown with the current
// market price of their catalogue product, and the name search of the sealed-product catalogue.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The argument of add_sealed_item: an object by these keys, or an array of the seven values in order.
struct NewSealedItem {
  std::optional<int64_t> product_id;
  std::string name;
  std::optional<std::string> set_name;
  int64_t quantity = 1;
  std::optional<double> purchase_price;
  std::optional<std::string> acquired_at;
  std::optional<std::string> notes;
};
Status read_json(const Json& v, NewSealedItem& out);

struct SealedItem {
  int64_t id = 0;
  std::optional<int64_t> product_id;
  std::string name;
  std::optional<std::string> set_name;
  int64_t quantity = 1;
  std::optional<double> purchase_price;
  std::optional<double> market_price;  // of the catalogue product with the item's id, US dollars
  std::optional<std::string> acquired_at;
  std::optional<std::string> notes;
};
void to_json(Json& j, const SealedItem& item);

struct SealedProductHit {
  int64_t product_id = 0;
  int64_t group_id = 0;
  std::string name;
  std::optional<std::string> group_name;
  std::optional<double> market_price;
};
void to_json(Json& j, const SealedProductHit& hit);

// Stores an item for the active game (quantity below 1 stored as 1) and returns its id.
Result<int64_t> insert_sealed_item(db::Connection& conn, const NewSealedItem& item, const std::string& created_at);
// The active game's items, newest first.
Result<std::vector<SealedItem>> read_sealed_items(db::Connection& conn);
// Removes the item with that id, of any game; an unknown id is no error.
Status remove_sealed_item(db::Connection& conn, int64_t id);
// The active game's catalogue products whose name contains the trimmed query (ASCII case ignored; "%"
// and "_" act as wildcards), priced ones first, then by name; at most `limit` (50 when absent, at most
// 200).
Result<std::vector<SealedProductHit>> find_sealed_products(db::Connection& conn, const std::string& query,
                                                           std::optional<uint32_t> limit);

}  // namespace tcg
