#include "collection/price_history.hpp"

#include <algorithm>
#include <cmath>

#include "catalog/pricing.hpp"
#include "base/money.hpp"
#include "core/games.hpp"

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
  // Each owned printing's two newest prices are read from its pair (printing_latest_prices): a printing
  // priced at both snapshots has exactly those two as its newest times, each with the first written row
  // of its time. The printings come in id order (the owned printings' groups), which the stable sort
  // keeps for equal changes; names are read for the movers kept.
  TCG_ASSIGN(auto st,
             conn.prepare("SELECT ci.scryfall_id, SUM(ci.quantity), pp.prev_" + column + ", pp.latest_" + column +
                          " FROM collection_items ci CROSS JOIN owned_printings o ON o.scryfall_id = ci.scryfall_id "
                          "JOIN printing_latest_prices pp ON pp.scryfall_id = ci.scryfall_id "
                          "AND pp.latest_at = ?2 AND pp.prev_at = ?1 WHERE o.game = ?3 GROUP BY ci.scryfall_id"));
  st.bind_all(*previous, *latest, active_game_id(conn));
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    if (row.is_null(2) || row.is_null(3)) return ok();
    const double prev = row.get_double(2);
    const double last = row.get_double(3);
    if (std::abs(last - prev) < 0.005) return ok();
    TopMover m;
    TCG_ASSIGN(m.scryfall_id, row.read_text(0));
    TCG_ASSIGN(m.owned, row.read_int(1));
    m.prev_usd = round_money(prev);
    m.latest_usd = round_money(last);
    m.delta_usd = round_money(last - prev);
    m.delta_total = round_money(static_cast<double>(m.owned) * (last - prev));
    movers.push_back(std::move(m));
    return ok();
  }));
  std::stable_sort(movers.begin(), movers.end(), [](const TopMover& a, const TopMover& b) {
    return std::abs(a.delta_total) > std::abs(b.delta_total);
  });
  movers.resize(std::min<size_t>(movers.size(), limit.value_or(10)));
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
