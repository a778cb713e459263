#include "collection/price_history.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "catalog/pricing.hpp"
#include "base/money.hpp"
#include "core/games.hpp"
#include "db/ordered_walk.hpp"

namespace tcg {
namespace {

// The newest snapshot time before `before` (or the newest of all); nothing when there is none or the
// query fails, which the movers read as "no movers".
std::optional<std::string> snapshot_before(db::Connection& conn, const std::optional<std::string>& before) {
  auto st = conn.prepare(before ? "SELECT MAX(captured_at) FROM price_history WHERE captured_at < ?1"
                                : "SELECT MAX(captured_at) FROM price_history");
  if (!st.ok()) return std::nullopt;
  if (before) st->bind(1, *before);
  auto row = st->step();
  if (!row.ok() || !*row || st->column_type(0) != db::ValueType::Text) return std::nullopt;
  return st->get_text(0);
}

// The column of the chosen currency's price in the history and in the portfolio's sums: usd (also for
// an unknown currency), eur or tix.
std::string history_price_column(db::Connection& conn) {
  const std::string currency = price_currency(conn);
  return currency == "eur" ? "eur" : currency == "tix" ? "tix" : "usd";
}

}  // namespace

void to_json(Json& j, const TopMover& m) {
  write_record(j, "name", m.name, "scryfall_id", m.scryfall_id, "owned", m.owned, "prev_usd", m.prev_usd, "latest_usd",
               m.latest_usd, "delta_usd", m.delta_usd, "delta_total", m.delta_total);
}

void to_json(Json& j, const PricePoint& p) {
  write_record(j, "captured_at", p.captured_at, "usd", p.usd, "usd_foil", p.usd_foil);
}

void to_json(Json& j, const PortfolioPoint& p) { write_record(j, "captured_at", p.captured_at, "value", p.value); }

Result<std::vector<TopMover>> read_top_movers(db::Connection& conn, std::optional<uint32_t> limit) {
  std::vector<TopMover> movers;
  const auto latest = snapshot_before(conn, std::nullopt);
  if (!latest) return movers;
  const auto previous = snapshot_before(conn, latest);
  if (!previous) return movers;
  const std::string column = history_price_column(conn);
  // The game's owned printings with their two newest prices from their pairs (printing_latest_prices:
  // a printing priced at both snapshots has exactly those two as its newest times, each with the first
  // written row of its time), in id order, and the entries in printing order through their (printing,
  // quantity) index, walked side by side: each printing's copies are added up as the entries go by (an
  // overflow failing as SQLite's SUM fails), where a join sought every entry's printing in both tables
  // and grouped the joined rows. An owned row without entries takes no part.
  TCG_ASSIGN(auto priced, conn.prepare("SELECT o.scryfall_id, pp.prev_" + column + ", pp.latest_" + column +
                                       " FROM owned_printings o CROSS JOIN printing_latest_prices pp ON "
                                       "pp.scryfall_id = o.scryfall_id WHERE o.game = ?3 AND pp.latest_at = ?2 AND "
                                       "pp.prev_at = ?1 ORDER BY o.scryfall_id"));
  priced.bind_all(*previous, *latest, active_game_id(conn));
  TCG_ASSIGN(auto entries,
             conn.prepare("SELECT scryfall_id, quantity FROM collection_items INDEXED BY idx_collection_card_quantity "
                          "ORDER BY scryfall_id"));
  db::OrderedCursor copies(entries, 0);
  TCG_TRY(copies.next());
  // Every mover in id order, its id kept in `ids`; only the movers listed become TopMovers.
  struct Moved {
    double prev = 0, last = 0, delta_total = 0;
    int64_t owned = 0;
    size_t id_at = 0, id_size = 0;
  };
  std::vector<Moved> moved;
  std::string ids;
  TCG_TRY(db::each_row(priced, [&](const db::Statement& row) -> Status {
    const db::RowKey key = db::key_of(row, 0);
    while (copies.more() && db::compare_keys(copies.key(), key) < 0) TCG_TRY(copies.next());
    int64_t owned = 0;
    bool any = false;
    while (copies.more() && db::compare_keys(copies.key(), key) == 0) {
      TCG_ASSIGN(int64_t quantity, copies.row().read_int(1));
      if (__builtin_add_overflow(owned, quantity, &owned)) return AppError::database("integer overflow");
      any = true;
      TCG_TRY(copies.next());
    }
    if (!any || row.is_null(1) || row.is_null(2)) return ok();
    const double prev = row.get_double(1);
    const double last = row.get_double(2);
    if (std::abs(last - prev) < 0.005) return ok();
    if (row.column_type(0) != db::ValueType::Text) return row.read_text(0).error();
    const std::string_view id = key.bytes;
    moved.push_back(
        {prev, last, round_money(static_cast<double>(owned) * (last - prev)), owned, ids.size(), id.size()});
    ids.append(id);
    return ok();
  }));
  // The largest changes first, equal changes in id order (as a stable sort of them all gave them).
  std::vector<size_t> order(moved.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t listed = std::min<size_t>(moved.size(), limit.value_or(10));
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(listed), order.end(),
                    [&](size_t a, size_t b) {
                      const double x = std::abs(moved[a].delta_total), y = std::abs(moved[b].delta_total);
                      return x != y ? x > y : a < b;
                    });
  movers.reserve(listed);
  for (size_t i = 0; i < listed; ++i) {
    const Moved& m = moved[order[i]];
    TopMover& t = movers.emplace_back();
    t.scryfall_id = ids.substr(m.id_at, m.id_size);
    t.owned = m.owned;
    t.prev_usd = round_money(m.prev);
    t.latest_usd = round_money(m.last);
    t.delta_usd = round_money(m.last - m.prev);
    t.delta_total = m.delta_total;
  }
  TCG_ASSIGN(auto name, conn.prepare("SELECT name FROM card_printings WHERE scryfall_id = ?1"));
  for (TopMover& m : movers) {
    name.reset();
    name.bind(1, m.scryfall_id);
    TCG_ASSIGN(bool found, name.step());
    if (!found) return AppError::database(db::no_rows_text());
    TCG_ASSIGN(m.name, name.read_text(0));
  }
  return movers;
}

Result<std::vector<PricePoint>> read_price_history(db::Connection& conn, const std::string& scryfall_id) {
  TCG_ASSIGN(auto st, conn.prepare("SELECT captured_at, usd, usd_foil FROM price_history WHERE scryfall_id = ?1 "
                                   "ORDER BY captured_at ASC"));
  st.bind(1, scryfall_id);
  return db::collect_rows(st, [](const db::Statement& row) -> Result<PricePoint> {
    PricePoint p;
    TCG_ASSIGN(p.captured_at, row.read_text(0));
    p.usd = row.get_opt_double(1);
    p.usd_foil = row.get_opt_double(2);
    return p;
  });
}

// Read from the per-snapshot sums the triggers keep (portfolio_snapshots), one row per capture time.
Result<std::vector<PortfolioPoint>> read_portfolio_history(db::Connection& conn) {
  const std::string column = history_price_column(conn);
  TCG_ASSIGN(auto st, conn.prepare("SELECT captured_at, " + column +
                                   " FROM portfolio_snapshots WHERE game = ?1 AND pairs > 0 ORDER BY captured_at ASC"));
  st.bind(1, active_game_id(conn));
  return db::collect_rows(st, [](const db::Statement& row) -> Result<PortfolioPoint> {
    PortfolioPoint p;
    TCG_ASSIGN(p.captured_at, row.read_text(0));
    p.value = round_money(row.get_double(1));
    return p;
  });
}

}  // namespace tcg
