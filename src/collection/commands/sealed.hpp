#pragma once
// The sealed-product commands: the user's sealed items and the catalogue search (the catalogue's refresh
// is import's, commands/tcgcsv).
#include <optional>
#include <string>
#include <vector>

#include "collection/sealed_items.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

Result<int64_t> add_sealed_item(AppState& state, NewSealedItem item);
Result<std::vector<SealedItem>> list_sealed_items(AppState& state);
Status delete_sealed_item(AppState& state, int64_t id);
Result<std::vector<SealedProductHit>> search_sealed_products(AppState& state, std::string query,
                                                             std::optional<uint32_t> limit);

void register_sealed_commands(CommandTable& table);

}  // namespace tcg
