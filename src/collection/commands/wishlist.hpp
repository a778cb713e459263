/*
 * Declares the wishlist handlers, which take the application state and decoded arguments and
 * answer with a Result or Status, and the function that enters them in a CommandTable under their
 * command names.
 */
#pragma once
// The wishlist commands, on the shared connection, which each holds for its run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collection/wishlist.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

Result<std::vector<WishlistItem>> list_wishlist(AppState& state);
Result<int64_t> add_wishlist_item(AppState& state, NewWishlistItem item);
Status remove_wishlist_item(AppState& state, int64_t id);
// `target` may be empty, which is passed on as such and not read as 0.
Status set_wishlist_target(AppState& state, int64_t id, std::optional<double> target);
Result<WishlistSummary> wishlist_summary(AppState& state);
Result<int64_t> wishlist_alert_count(AppState& state);
Result<ListImportResult> import_wishlist(AppState& state, std::string text);
Result<int64_t> move_wishlist_to_collection(AppState& state, int64_t id);
Result<std::vector<HaveMatch>> match_wishlist_haves(AppState& state, std::string list_text);

void register_wishlist_commands(CommandTable& table);

}  // namespace tcg
