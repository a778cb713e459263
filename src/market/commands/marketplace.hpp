#pragma once
// The marketplace commands. Each holds the shared connection for its whole run, except that
// message_seller gives it up between finding the seller and sending, and send_message refuses an empty
// body before taking it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/command_table.hpp"
#include "market/accounts.hpp"
#include "market/cart.hpp"
#include "market/listings.hpp"
#include "market/messages.hpp"
#include "market/orders.hpp"

namespace tcg {

Result<MarketplaceOverview> marketplace_overview(AppState& state);
Result<int64_t> create_listing(AppState& state, NewListing listing);
Status delete_listing(AppState& state, int64_t id);
Status publish_listing(AppState& state, int64_t id, bool active);
Result<std::vector<Listing>> list_listings(AppState& state);
Result<std::vector<StorefrontListing>> storefront_listings(AppState& state);
Status add_to_cart(AppState& state, int64_t listing_id, int64_t quantity);
Result<Cart> get_cart(AppState& state);
Status update_cart_item(AppState& state, int64_t id, int64_t quantity);
Status remove_cart_item(AppState& state, int64_t id);
Status clear_cart(AppState& state);
Result<CheckoutResult> checkout(AppState& state);
Result<std::vector<Order>> list_orders(AppState& state);
Status send_message(AppState& state, int64_t recipient_id, std::string body, std::optional<int64_t> order_id);
Result<int64_t> message_seller(AppState& state, int64_t listing_id, std::string body);
Result<std::vector<Conversation>> list_conversations(AppState& state);
Result<std::vector<MarketMessage>> get_thread(AppState& state, int64_t other_user_id);
Result<int64_t> unread_message_count(AppState& state);
Result<int64_t> seed_demo_marketplace(AppState& state);

void register_marketplace_commands(CommandTable& table);

}  // namespace tcg
