/*
 * Supplies what the rest of the marketplace leans on: the id of the local account, the row counts
 * for the overview, and an addition that cannot wrap. The functions keep no state of their own and
 * work on the connection the caller passes in.
 */
#include "market/accounts.hpp"

#include <limits>

namespace tcg {

void to_json(Json& j, const MarketplaceOverview& o) {
  write_record(j, "users", o.users, "sellers", o.sellers, "stores", o.stores, "listings", o.listings, "orders",
               o.orders, "messages", o.messages);
}

// OR IGNORE leaves an existing row as it is, so the first created_at survives later calls. The id
// is read back by username because an ignored insert sets no new last row id.
Result<int64_t> local_marketplace_user(db::Connection& conn, const std::string& now) {
  TCG_ASSIGN(db::Statement * insert,
             conn.cached("INSERT OR IGNORE INTO marketplace_users (username, display_name, created_at) "
                         "VALUES ('local', 'You', ?1)"));
  TCG_TRY(insert->execute(now));
  return db::query_int(conn, "SELECT id FROM marketplace_users WHERE username = 'local'");
}

Result<MarketplaceOverview> read_marketplace_overview(db::Connection& conn) {
  MarketplaceOverview o;
  TCG_ASSIGN(o.users, db::query_int(conn, "SELECT COUNT(*) FROM marketplace_users"));
  TCG_ASSIGN(o.sellers, db::query_int(conn, "SELECT COUNT(*) FROM seller_profiles"));
  TCG_ASSIGN(o.stores, db::query_int(conn, "SELECT COUNT(*) FROM stores"));
  TCG_ASSIGN(o.listings, db::query_int(conn, "SELECT COUNT(*) FROM marketplace_listings"));
  TCG_ASSIGN(o.orders, db::query_int(conn, "SELECT COUNT(*) FROM orders"));
  TCG_ASSIGN(o.messages, db::query_int(conn, "SELECT COUNT(*) FROM messages"));
  return o;
}

// An overflow needs both operands on the same side of zero, so the sign of b alone picks the
// bound: the maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum.
int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace tcg
