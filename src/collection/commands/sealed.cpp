/*
 * Passes the sealed-product commands to their database functions, each under the shared
 * connection's lock for the whole call. Adding an item also stamps it with the state's clock, read
 * after the lock is held.
 */
#include "collection/commands/sealed.hpp"

namespace tcg {

Result<int64_t> add_sealed_item(AppState& state, NewSealedItem item) {
  TCG_ASSIGN(auto db, state.db.lock());
  return insert_sealed_item(*db, item, rfc3339_utc(state.clock()));
}

Result<std::vector<SealedItem>> list_sealed_items(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_sealed_items(*db);
}

Status delete_sealed_item(AppState& state, int64_t id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return remove_sealed_item(*db, id);
}

Result<std::vector<SealedProductHit>> search_sealed_products(AppState& state, std::string query,
                                                             std::optional<uint32_t> limit) {
  TCG_ASSIGN(auto db, state.db.lock());
  return find_sealed_products(*db, query, limit);
}

void register_sealed_commands(CommandTable& table) {
  table.sync("add_sealed_item", &add_sealed_item, arg<NewSealedItem>("item"));
  // This listing and the product search below are registered with sync, not read_lane, so
  // stores_nothing is what tells them apart from the two commands that change items.
  table.sync("list_sealed_items", &list_sealed_items).stores_nothing();
  table.sync("delete_sealed_item", &delete_sealed_item, arg<int64_t>("id"));
  table
      .sync("search_sealed_products", &search_sealed_products, arg<std::string>("query"),
            arg<std::optional<uint32_t>>("limit"))
      .stores_nothing();
}

}  // namespace tcg
