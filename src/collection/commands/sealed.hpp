#pragma once
// The sealed-product commands: the catalogue refresh (asynchronous, on a connection of its own), the
// user's sealed items and the catalogue search.
#include <optional>
#include <string>
#include <vector>

#include "collection/sealed_items.hpp"
#include "collection/sealed_products.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

Result<SealedRefreshSummary> sync_sealed_products(AppState& state, AppHandle& app, std::string game);
Result<int64_t> add_sealed_item(AppState& state, NewSealedItem item);
Result<std::vector<SealedItem>> list_sealed_items(AppState& state);
Status delete_sealed_item(AppState& state, int64_t id);
Result<std::vector<SealedProductHit>> search_sealed_products(AppState& state, std::string query,
                                                             std::optional<uint32_t> limit);

void register_sealed_commands(CommandTable& table);

}  // namespace tcg
