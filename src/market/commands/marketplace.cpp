/*
 * Binds the marketplace's database functions to named commands. A handler typically locks the
 * shared connection, reads the clock where a time is stored, finds the local user where the data
 * belongs to one, and passes the work to a function that takes the plain connection. The functions
 * below this layer therefore take no lock themselves, and the time and user reach them as
 * arguments. A failure at one step returns at once and skips the later ones.
 */
#include "market/commands/marketplace.hpp"

#include "base/clock.hpp"
#include "market/demo_seller.hpp"

namespace tcg {

Result<MarketplaceOverview> marketplace_overview(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_marketplace_overview(*db);
}

// The clock is read after the lock is held, so time spent waiting for the connection does not make
// created_at older than the moment of the insert.
Result<int64_t> create_listing(AppState& state, NewListing listing) {
  TCG_ASSIGN(auto db, state.db.lock());
  return insert_listing(*db, listing, rfc3339_utc(state.clock()));
}

Status delete_listing(AppState& state, int64_t id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return remove_listing(*db, id);
}

Status publish_listing(AppState& state, int64_t id, bool active) {
  TCG_ASSIGN(auto db, state.db.lock());
  return set_listing_published(*db, id, active);
}

Result<std::vector<Listing>> list_listings(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_listings(*db);
}

Result<std::vector<StorefrontListing>> storefront_listings(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_storefront(*db);
}

// One clock reading serves both the user row and the cart line, so on first use the two carry the
// same timestamp.
Status add_to_cart(AppState& state, int64_t listing_id, int64_t quantity) {
  TCG_ASSIGN(auto db, state.db.lock());
  const std::string now = rfc3339_utc(state.clock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, now));
  return add_cart_line(*db, user, listing_id, quantity, now);
}

// Although it reads, this may write: on first use the local user row is inserted, and the cart
// then comes back empty instead of failing for want of a user.
Result<Cart> get_cart(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, rfc3339_utc(state.clock())));
  return read_cart(*db, user);
}

// The line's own id finds the row, so the local user is neither looked up nor created here.
Status update_cart_item(AppState& state, int64_t id, int64_t quantity) {
  TCG_ASSIGN(auto db, state.db.lock());
  return set_cart_line_quantity(*db, id, quantity);
}

Status remove_cart_item(AppState& state, int64_t id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return remove_cart_line(*db, id);
}

Status clear_cart(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, rfc3339_utc(state.clock())));
  return clear_cart_lines(*db, user);
}

// The same time goes to the user row and to the checkout, so a first-use account is not dated
// apart from it.
Result<CheckoutResult> checkout(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  const std::string now = rfc3339_utc(state.clock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, now));
  return check_out_cart(*db, user, now);
}

// No user is passed on, unlike the cart and message commands, so this does not create the local
// user row.
Result<std::vector<Order>> list_orders(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_orders(*db);
}

// The body is checked first, so a refused text neither waits for the connection nor creates the
// local user. What is stored is the text message_body returned, not the argument.
Status send_message(AppState& state, int64_t recipient_id, std::string body, std::optional<int64_t> order_id) {
  TCG_ASSIGN(std::string text, message_body(body));
  TCG_ASSIGN(auto db, state.db.lock());
  const std::string now = rfc3339_utc(state.clock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, now));
  return store_message(*db, user, recipient_id, order_id, text, now);
}

Result<int64_t> message_seller(AppState& state, int64_t listing_id, std::string body) {
  // Declared outside the block because it must outlive the lock: it is both the recipient and the
  // result.
  int64_t seller = 0;
  {
    // The inner scope ends this lock before send_message asks for the same connection. Between the
    // two another command may run, so the listing can change or vanish, but the seller id found
    // here is still used.
    TCG_ASSIGN(auto db, state.db.lock());
    TCG_ASSIGN(seller, listing_seller_user(*db, listing_id));
  }
  TCG_TRY(send_message(state, seller, std::move(body), std::nullopt));
  // This is a user id, not a seller profile id, the kind send_message takes as its recipient and
  // get_thread as the other party.
  return seller;
}

Result<std::vector<Conversation>> list_conversations(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, rfc3339_utc(state.clock())));
  return read_conversations(*db, user);
}

Result<std::vector<MarketMessage>> get_thread(AppState& state, int64_t other_user_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, rfc3339_utc(state.clock())));
  return read_thread(*db, user, other_user_id);
}

Result<int64_t> unread_message_count(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(int64_t user, local_marketplace_user(*db, rfc3339_utc(state.clock())));
  return count_unread_messages(*db, user);
}

Result<int64_t> seed_demo_marketplace(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return seed_demo_listings(*db, rfc3339_utc(state.clock()));
}

// The argument names are the camelCase keys callers send, and they follow the order of the
// handler's parameters after the state. Where neighbours share a type, as in add_to_cart and
// update_cart_item, a swap would still fit the types and exchange the values, so keep the order in
// step with the signatures.
void register_marketplace_commands(CommandTable& t) {
  t.sync("marketplace_overview", &marketplace_overview);
  t.sync("create_listing", &create_listing, arg<NewListing>("listing"));
  t.sync("delete_listing", &delete_listing, arg<int64_t>("id"));
  t.sync("publish_listing", &publish_listing, arg<int64_t>("id"), arg<bool>("active"));
  t.sync("list_listings", &list_listings);
  t.sync("storefront_listings", &storefront_listings);
  t.sync("add_to_cart", &add_to_cart, arg<int64_t>("listingId"), arg<int64_t>("quantity"));
  t.sync("get_cart", &get_cart);
  t.sync("update_cart_item", &update_cart_item, arg<int64_t>("id"), arg<int64_t>("quantity"));
  t.sync("remove_cart_item", &remove_cart_item, arg<int64_t>("id"));
  t.sync("clear_cart", &clear_cart);
  t.sync("checkout", &checkout);
  t.sync("list_orders", &list_orders);
  // The optional type lets a message go out without an order, as message_seller does with nullopt.
  t.sync("send_message", &send_message, arg<int64_t>("recipientId"), arg<std::string>("body"),
         arg<std::optional<int64_t>>("orderId"));
  t.sync("message_seller", &message_seller, arg<int64_t>("listingId"), arg<std::string>("body"));
  t.sync("list_conversations", &list_conversations);
  t.sync("get_thread", &get_thread, arg<int64_t>("otherUserId"));
  t.sync("unread_message_count", &unread_message_count);
  t.sync("seed_demo_marketplace", &seed_demo_marketplace);
}

}  // namespace tcg
