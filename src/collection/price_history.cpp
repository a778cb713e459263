#include "collection/price_history.hpp"

#include <algorithm>
#include <cmath>

#include "catalog/pricing.hpp"
#include "collection/money.hpp"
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
  j = Json::object();
  j["name"] = m.name;
  j["scryfall_id"] = m.scryfall_id;
  j["owned"] = m.owned;
  j["prev_usd"] = m.prev_usd;
  j["latest_usd"] = m.latest_usd;
  j["delta_usd"] = m.delta_usd;
  j["delta_total"] = m.delta_total;
}

void to_json(Json& j, const PricePoint& p) {
  j = Json::object();
  j["captured_at"] = p.captured_at;
  j["usd"] = p.usd;
  j["usd_foil"] = p.usd_foil;
}

void to_json(Json& j, const PortfolioPoint& p) {
  j = Json::object();
  j["captured_at"] = p.captured_at;
  j["value"] = p.value;
}

Result<std::vector<TopMover>> read_top_movers(db::Connection& conn, std::optional<uint32_t> limit) {
  std::vector<TopMover> movers;
  const auto latest = snapshot_before(conn, std::nullopt);
  if (!latest) return movers;
  const auto previous = snapshot_before(conn, latest);
  if (!previous) return movers;
  const std::string column = history_price_column(conn);
  // The owned printings are the outer loop (CROSS JOIN); each one's two prices are looked up by
  // printing and time. The time index alone would read a whole snapshot per printing; of two rows of
  // one printing and time the first written counts.
  const std::string price_at = "(SELECT " + column + " FROM price_history INDEXED BY idx_price_history_card_time "
                               "WHERE scryfall_id = ci.scryfall_id AND captured_at = ";
  TCG_ASSIGN(auto st, conn.prepare(
                          "SELECT p.name, ci.scryfall_id, SUM(ci.quantity), " + price_at + "?1 ORDER BY id LIMIT 1), " +
                          price_at + "?2 ORDER BY id LIMIT 1) "
                          "FROM collection_items ci CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
                          "WHERE p.game = " + active_game_sql(conn) + " GROUP BY ci.scryfall_id"));
  st.bind_all(*previous, *latest);
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) break;
    if (st.is_null(3) || st.is_null(4)) continue;
    const double prev = st.get_double(3);
    const double last = st.get_double(4);
    if (std::abs(last - prev) < 0.005) continue;
    TopMover m;
    TCG_ASSIGN(m.name, st.read_text(0));
    TCG_ASSIGN(m.scryfall_id, st.read_text(1));
    TCG_ASSIGN(m.owned, st.read_int(2));
    m.prev_usd = round_money(prev);
    m.latest_usd = round_money(last);
    m.delta_usd = round_money(last - prev);
    m.delta_total = round_money(static_cast<double>(m.owned) * (last - prev));
    movers.push_back(std::move(m));
  }
  std::stable_sort(movers.begin(), movers.end(), [](const TopMover& a, const TopMover& b) {
    return std::abs(a.delta_total) > std::abs(b.delta_total);
  });
  movers.resize(std::min<size_t>(movers.size(), limit.value_or(10)));
  return movers;
}

Result<std::vector<PricePoint>> read_price_history(db::Connection& conn, const std::string& scryfall_id) {
  TCG_ASSIGN(auto st, conn.prepare("SELECT captured_at, usd, usd_foil FROM price_history WHERE scryfall_id = ?1 "
                                   "ORDER BY captured_at ASC"));
  st.bind(1, scryfall_id);
  std::vector<PricePoint> points;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return points;
    PricePoint p;
    TCG_ASSIGN(p.captured_at, st.read_text(0));
    p.usd = st.get_opt_double(1);
    p.usd_foil = st.get_opt_double(2);
    points.push_back(std::move(p));
  }
}

// Read from the per-snapshot sums the triggers keep (portfolio_snapshots), one row per capture time.
Result<std::vector<PortfolioPoint>> read_portfolio_history(db::Connection& conn) {
  const std::string column = history_price_column(conn);
  TCG_ASSIGN(auto st, conn.prepare("SELECT captured_at, " + column + " FROM portfolio_snapshots WHERE game = " +
                                   active_game_sql(conn) + " AND pairs > 0 ORDER BY captured_at ASC"));
  std::vector<PortfolioPoint> points;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return points;
    PortfolioPoint p;
    TCG_ASSIGN(p.captured_at, st.read_text(0));
    p.value = round_money(st.get_double(1));
    points.push_back(std::move(p));
  }
}

}  // namespace tcg
