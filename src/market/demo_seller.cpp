#include "market/demo_seller.hpp"

#include <algorithm>
#include <random>
#include <vector>

namespace tcg {

namespace {

struct DemoPick {
  std::string scryfall_id;
  double usd = 0;
};

// Printings are drawn by random row id, each kept when it is priced above 1 and not drawn before: every
// candidate is equally likely, and a large catalogue is not sorted for 12 rows. When the draws run out
// before 12 are found (few priced printings, or a catalogue of gaps), the candidates are read in random
// order to fill the rest, so that with fewer than 12 candidates every one of them is listed.
Result<std::vector<DemoPick>> pick_demo_printings(db::Connection& conn) {
  std::vector<DemoPick> picks;
  const auto taken = [&](const std::string& id) {
    return std::any_of(picks.begin(), picks.end(), [&](const DemoPick& p) { return p.scryfall_id == id; });
  };
  TCG_ASSIGN(db::Statement * range, conn.cached("SELECT MIN(rowid), MAX(rowid) FROM card_printings"));
  TCG_ASSIGN(bool any, range->step());
  if (!any || range->is_null(0)) return picks;
  const int64_t low = range->get_int(0), high = range->get_int(1);
  range->reset();

  TCG_ASSIGN(db::Statement * probe,
             conn.cached("SELECT scryfall_id, usd FROM effective_prices "
                         "WHERE scryfall_id = (SELECT scryfall_id FROM card_printings WHERE rowid = ?1) AND usd > 1"));
  std::mt19937_64 rng(std::random_device{}());
  std::uniform_int_distribution<int64_t> row(low, high);
  constexpr int kDrawsPerListing = 64;
  for (int draw = 0; draw < kDemoListings * kDrawsPerListing && picks.size() < kDemoListings; ++draw) {
    probe->reset();
    probe->bind(1, row(rng));
    TCG_ASSIGN(bool hit, probe->step());
    if (!hit) continue;
    TCG_ASSIGN(std::string id, probe->read_text(0));
    TCG_ASSIGN(double usd, probe->read_double(1));
    if (!taken(id)) picks.push_back({std::move(id), usd});
  }
  probe->reset();
  if (picks.size() == kDemoListings) return picks;

  TCG_ASSIGN(db::Statement * rest,
             conn.cached("SELECT scryfall_id, usd FROM effective_prices WHERE usd > 1 ORDER BY RANDOM() LIMIT ?1"));
  rest->bind(1, int64_t{kDemoListings});
  while (picks.size() < kDemoListings) {
    TCG_ASSIGN(bool row_left, rest->step());
    if (!row_left) break;
    TCG_ASSIGN(std::string id, rest->read_text(0));
    TCG_ASSIGN(double usd, rest->read_double(1));
    if (!taken(id)) picks.push_back({std::move(id), usd});
  }
  rest->reset();
  return picks;
}

// The id of the first row `select` yields for `key`, inserting `insert` (bound to key and now) only when
// there is none. A lookup that fails is its error: a second profile or store must never come of it.
Result<int64_t> find_or_insert(db::Connection& conn, const char* select, const char* insert, int64_t key,
                               const std::string& now) {
  TCG_ASSIGN(db::Statement * find, conn.cached(select));
  find->bind(1, key);
  TCG_ASSIGN(bool found, find->step());
  if (found) {
    TCG_ASSIGN(int64_t id, find->read_int(0));
    find->reset();
    return id;
  }
  TCG_ASSIGN(db::Statement * add, conn.cached(insert));
  TCG_TRY(add->execute(key, now));
  return conn.last_insert_rowid();
}

}  // namespace

Result<int64_t> seed_demo_listings(db::Connection& conn, const std::string& now) {
  TCG_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  TCG_ASSIGN(db::Statement * user,
             conn.cached("INSERT OR IGNORE INTO marketplace_users (username, display_name, created_at) "
                         "VALUES ('demo_seller', 'Demo Seller', ?1)"));
  TCG_TRY(user->execute(now));
  TCG_ASSIGN(int64_t user_id, db::query_int(conn, "SELECT id FROM marketplace_users WHERE username = 'demo_seller'"));
  TCG_ASSIGN(int64_t profile,
             find_or_insert(conn, "SELECT id FROM seller_profiles WHERE user_id = ?1 ORDER BY id LIMIT 1",
                            "INSERT INTO seller_profiles (user_id, business_name, rating, verified, created_at) "
                            "VALUES (?1, 'The Kilnworth Emporium', 4.8, 1, ?2)",
                            user_id, now));
  TCG_ASSIGN(int64_t store,
             find_or_insert(conn, "SELECT id FROM stores WHERE seller_id = ?1 ORDER BY id LIMIT 1",
                            "INSERT INTO stores (seller_id, name, slug, description, created_at) "
                            "VALUES (?1, 'The Kilnworth Emporium', 'kilnworth-emporium', 'Demo storefront', ?2)",
                            profile, now));
  TCG_ASSIGN(db::Statement * clear, conn.cached("DELETE FROM marketplace_listings WHERE seller_id = ?1"));
  TCG_TRY(clear->execute(profile));
  TCG_ASSIGN(std::vector<DemoPick> picks, pick_demo_printings(conn));
  TCG_ASSIGN(
      db::Statement * seed,
      conn.cached("INSERT INTO marketplace_listings (store_id, seller_id, scryfall_id, condition, foil, language, "
                  "price, quantity, status, created_at) "
                  "VALUES (?1, ?2, ?3, 'NM', 0, 'en', ?4, ABS(RANDOM() % 3) + 1, 'active', ?5)"));
  for (const DemoPick& pick : picks) TCG_TRY(seed->execute(store, profile, pick.scryfall_id, pick.usd, now));
  const int64_t inserted = static_cast<int64_t>(picks.size());
  TCG_TRY(tx.commit());
  return inserted;
}

}  // namespace tcg
