#pragma once
// The marketplace's accounts and what all of its parts share. The marketplace is a local, single-user
// simulation kept in nine tables of the database (marketplace_users, seller_profiles, stores,
// marketplace_listings, cart_items, orders, order_items, messages, transactions); nothing leaves the
// machine and no payment is taken. It is not scoped to the active game.
//
// Every party is a marketplace_users row; a seller is a user with a seller_profiles row. The user of
// this program is the row "local" ("You"), made on first need by local_marketplace_user. The user's own
// listings carry no seller: they show as "Local Seller" and cannot be messaged.
//
// Timestamps (created_at, added_at) are rfc3339_utc texts ("+00:00", never "Z") and are ordered as
// text. Refusals are InvalidInput with fixed details; every SQL failure is the Database error.
#include <cstdint>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// Row counts of six of the tables, for the page's overview.
struct MarketplaceOverview {
  int64_t users = 0;
  int64_t sellers = 0;
  int64_t stores = 0;
  int64_t listings = 0;  // every status
  int64_t orders = 0;
  int64_t messages = 0;
};
void to_json(Json& j, const MarketplaceOverview& o);

// The id of the "local" user, inserted first when missing (with `now` as its created_at); never
// duplicated however often it runs.
Result<int64_t> local_marketplace_user(db::Connection& conn, const std::string& now);

// Counts marketplace_users, seller_profiles, stores, marketplace_listings, orders and messages in that
// order; the first failing count is the error.
Result<MarketplaceOverview> read_marketplace_overview(db::Connection& conn);

// a + b held within the 64-bit range: a requested quantity too large to add saturates.
int64_t saturating_add(int64_t a, int64_t b);

}  // namespace tcg
