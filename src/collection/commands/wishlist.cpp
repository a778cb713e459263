/*
 * Runs the wishlist commands as thin steps over the shared connection: lock, call one wishlist
 * function, return its result or error. The guard lives until the handler returns, so reading a
 * pasted list and storing its entries happen under one lock. Adding, importing and moving also
 * pass on the current time from the state's clock.
 */
#include "collection/commands/wishlist.hpp"

#include "base/clock.hpp"

namespace tcg {

Result<std::vector<WishlistItem>> list_wishlist(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return list_wishlist_items(*db);
}

Result<int64_t> add_wishlist_item(AppState& state, NewWishlistItem item) {
  TCG_ASSIGN(auto db, state.db.lock());
  return insert_wishlist_item(*db, item, rfc3339_utc(state.clock()));
}

Status remove_wishlist_item(AppState& state, int64_t id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return delete_wishlist_item(*db, id);
}

// An absent `target` is accepted and handed on as nullopt, distinct from a target of 0.
Status set_wishlist_target(AppState& state, int64_t id, std::optional<double> target) {
  TCG_ASSIGN(auto db, state.db.lock());
  return set_wishlist_target_price(*db, id, target);
}

Result<WishlistSummary> wishlist_summary(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return summarize_wishlist(*db);
}

Result<int64_t> wishlist_alert_count(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return count_wishlist_alerts(*db);
}

Result<ListImportResult> import_wishlist(AppState& state, std::string text) {
  TCG_ASSIGN(auto db, state.db.lock());
  return import_wishlist_list(*db, text, rfc3339_utc(state.clock()));
}

// The whole move is one call under one lock, so no other command using this connection can run
// between its steps.
Result<int64_t> move_wishlist_to_collection(AppState& state, int64_t id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return move_wishlist_item_to_collection(*db, id, rfc3339_utc(state.clock()));
}

Result<std::vector<HaveMatch>> match_wishlist_haves(AppState& state, std::string list_text) {
  TCG_ASSIGN(auto db, state.db.lock());
  return match_haves(*db, list_text);
}

void register_wishlist_commands(CommandTable& table) {
  table.read_lane("list_wishlist", &list_wishlist);
  table.sync("add_wishlist_item", &add_wishlist_item, arg<NewWishlistItem>("item"));
  table.sync("remove_wishlist_item", &remove_wishlist_item, arg<int64_t>("id"));
  table.sync("set_wishlist_target", &set_wishlist_target, arg<int64_t>("id"), arg<std::optional<double>>("target"));
  table.read_lane("wishlist_summary", &wishlist_summary);
  table.read_lane("wishlist_alert_count", &wishlist_alert_count);
  table.sync("import_wishlist", &import_wishlist, arg<std::string>("text"));
  table.sync("move_wishlist_to_collection", &move_wishlist_to_collection, arg<int64_t>("id"));
  // Takes a list as import_wishlist does, but only returns the matches, hence stores_nothing.
  table.sync("match_wishlist_haves", &match_wishlist_haves, arg<std::string>("listText")).stores_nothing();
}

}  // namespace tcg
