#pragma once
// The wishlist: printings the user wants, each with a wanted quantity, a foil wish, a priority, notes
// and an optional target price whose reaching raises an alert. Nothing merges rows: the same printing
// may stand on several. The list import and the move into the collection run statement by statement
// without a transaction; a failure stops them, keeps what ran and is returned.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "catalog/card_record.hpp"
#include "collection/collection_import.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The argument of add_wishlist_item: an object with these snake_case members (null is absent, other
// keys ignored) or an array of exactly the five values in this order.
struct NewWishlistItem {
  std::string scryfall_id;
  std::optional<int64_t> quantity;  // below 1 (or absent) stores 1
  std::optional<bool> foil;
  std::optional<int64_t> priority;  // 0 when absent
  std::optional<std::string> notes;
};
Status read_json(const Json& v, NewWishlistItem& out);

struct WishlistItem {
  int64_t id = 0;
  int64_t quantity = 0;
  bool foil = false;
  int64_t priority = 0;
  std::optional<std::string> notes;
  std::optional<double> target_price;
  // A target is set and the price (the foil price for a foil wish when known, else the normal price)
  // is known and at or below it.
  bool alert = false;
  std::string added_at;
  Card card;
};
void to_json(Json& j, const WishlistItem& item);

struct WishlistSummary {
  int64_t unique_cards = 0;  // distinct printings
  int64_t total_cards = 0;
  double estimated_cost_usd = 0;  // unpriced entries count 0; in the chosen currency
};
void to_json(Json& j, const WishlistSummary& s);

struct HaveMatch {
  std::string name;
  int64_t quantity = 0;
  std::optional<double> price;  // US dollars, whatever the currency
};
void to_json(Json& j, const HaveMatch& m);

// The active game's entries, highest priority first, then by printing name.
Result<std::vector<WishlistItem>> list_wishlist_items(db::Connection& conn);
Result<int64_t> insert_wishlist_item(db::Connection& conn, const NewWishlistItem& item, const std::string& now);
Status delete_wishlist_item(db::Connection& conn, int64_t id);
// A null target clears it. An unknown id changes nothing.
Status set_wishlist_target_price(db::Connection& conn, int64_t id, std::optional<double> target);
Result<WishlistSummary> summarize_wishlist(db::Connection& conn);
// Entries with a target at or above their price; an unpriced entry stands for the price 1e9.
Result<int64_t> count_wishlist_alerts(db::Connection& conn);
// Every entry of a pasted list whose name resolves in the active game becomes a new row.
Result<ListImportResult> import_wishlist_list(db::Connection& conn, std::string_view text, const std::string& now);
// The entry becomes a collection entry (NM, "en", its quantity and finish) and leaves the wishlist;
// NotFound "wishlist item {id}" for an unknown id. Returns the new collection entry's id.
Result<int64_t> move_wishlist_item_to_collection(db::Connection& conn, int64_t id, const std::string& now);
// The wishlist rows of every game whose printing name (any letter case) is named in the pasted list.
Result<std::vector<HaveMatch>> match_haves(db::Connection& conn, std::string_view list_text);

}  // namespace tcg
